/*
 * Tests key detection in TuningModule, either by setting its pitch-class histogram directly or by
 * feeding it notes. fillHistogram writes equal weight to chosen classes and sets histogramWeight
 * to their sum, after which detectKey picks a key and scale. addNoteToKeyHistogram takes one note
 * per chunk as a MIDI number with a confidence, and runs detection by itself. The tests cover the
 * evidence threshold, the stable-scan count behind isKeyEstablished, hysteresis against a small
 * lead, scale correction, held-note runs, and a find-key request that process takes once and that
 * softens all the evidence.
 */
#include "effects/TuningModule.h"

#include <gtest/gtest.h>

namespace tuningkeydetectiontest
{
namespace
{
// Indexed by pitch class with 0 = C; used only in failure messages.
constexpr const char* keyNames[] { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

// A module whose histogram holds equal weight on the given pitch classes.
void fillHistogram (TuningModule& module, std::initializer_list<int> classes, float weightEach)
{
    module.keyHistogram.fill (0.0f);
    for (auto c : classes)
        module.keyHistogram[(size_t) c] = weightEach;
    // The total weight is classes.size() times weightEach, e.g. 3·40 = 120.
    module.histogramWeight = weightEach * (float) classes.size();
}
} // namespace

TEST (TuningKeyDetection, triadsGiveTheirKeyAndScale)
{
    struct Case
    {
        const char* name;
        std::initializer_list<int> classes;
        int key, scale;
    };
    // detectedScale is expected to be 0 for C-E-G and G-B-D and 1 for A-C-E and D-F-A; the key is
    // the root's pitch class.
    const Case cases[] {
        { "C-E-G", { 0, 4, 7 }, 0, 0 },
        { "A-C-E", { 9, 0, 4 }, 9, 1 },
        { "G-B-D", { 7, 11, 2 }, 7, 0 },
        { "D-F-A", { 2, 5, 9 }, 2, 1 },
    };

    for (const auto& c : cases)
    {
        TuningModule module;
        fillHistogram (module, c.classes, 40.0f);
        module.detectKey();
        EXPECT_TRUE (module.keyValid) << c.name;
        EXPECT_EQ (module.detectedKey, c.key) << c.name << " gave " << keyNames[module.detectedKey];
        EXPECT_EQ (module.detectedScale, c.scale) << c.name;
    }
}

TEST (TuningKeyDetection, needsAHundredOfEvidenceBeforeAnyKey)
{
    TuningModule module;
    module.detectedKey = 5;
    // 3·33 = 99 is below 100, so no key is found and the earlier detectedKey of 5 is left as it
    // was.
    fillHistogram (module, { 9, 0, 4 }, 33.0f);
    module.detectKey();
    EXPECT_FALSE (module.keyValid);
    EXPECT_EQ (module.detectedKey, 5);

    // Notes added one per chunk: a scan every eighth, the first key once 100 is reached.
    TuningModule fed;
    int chunks = 0;
    while (! fed.keyValid && chunks < 1000)
    {
        // Rotates MIDI 60, 64, 67 (classes 0, 4, 7) at weight 1 until keyValid, capped at 1000
        // chunks; the key must appear no earlier than chunk 84 and on a multiple of eight.
        fed.addNoteToKeyHistogram (60.0f + 4.0f * (float) (chunks % 3 == 1) + 7.0f * (float) (chunks % 3 == 2), 1.0f);
        ++chunks;
    }
    EXPECT_GE (chunks, 84);
    EXPECT_EQ (chunks % 8, 0);
    EXPECT_EQ (fed.detectedKey, 0);
    EXPECT_EQ (fed.detectedScale, 0);
}

TEST (TuningKeyDetection, establishedOnlyAfterStableScansAndEnoughWeight)
{
    TuningModule module;
    int chunks = 0;
    while (! module.isKeyEstablished() && chunks < 5000)
    {
        // Rotates MIDI 57, 60, 64 (classes 9, 0, 4) at confidence 0.95 until the key is
        // established, capped at 5000 chunks.
        module.addNoteToKeyHistogram ((float) (57 + (chunks % 3 == 1 ? 3 : chunks % 3 == 2 ? 7 : 0)), 0.95f);
        ++chunks;
    }

    EXPECT_TRUE (module.isKeyEstablished());
    EXPECT_GT (module.histogramWeight, 220.0f);
    EXPECT_GT (module.keyStableCount, 4);
    EXPECT_EQ (module.detectedKey, 9);
    EXPECT_EQ (module.detectedScale, 1);

    // 2000 more single A notes must leave keyStableCount at 99 or less, so the count does not grow
    // without limit.
    for (int i = 0; i < 2000; ++i)
        module.addNoteToKeyHistogram (57.0f, 0.95f);
    EXPECT_LE (module.keyStableCount, 99);
}

TEST (TuningKeyDetection, hysteresisKeepsTheKeyAgainstASmallLead)
{
    // C major detected; then the evidence leans slightly toward G major.
    TuningModule module;
    fillHistogram (module, { 0, 4, 7 }, 40.0f);
    module.detectKey();
    ASSERT_EQ (module.detectedKey, 0);

    // G gets 44 against 40 for the other classes: a small lead that must not move the key off C.
    fillHistogram (module, { 0, 4, 7, 11, 2 }, 40.0f);
    module.keyHistogram[7] = 44.0f;
    module.detectKey();
    EXPECT_EQ (module.detectedKey, 0);

    // A clear lead replaces it and restarts the stable count.
    module.keyStableCount = 7;
    // Starting from a stable count of 7 shows that the key change resets it to 0.
    fillHistogram (module, { 7, 11, 2 }, 40.0f);
    module.detectKey();
    EXPECT_EQ (module.detectedKey, 7);
    EXPECT_EQ (module.keyStableCount, 0);
}

TEST (TuningKeyDetection, aScaleGuessedFromTheFirstNoteIsCorrected)
{
    // A lone A reads as A major; A-C-E then makes it A minor. The scale of the
    // detected key is not held by the hysteresis, which compares key notes.
    TuningModule module;
    // 120 on A alone is enough weight to pass the threshold.
    fillHistogram (module, { 9 }, 120.0f);
    module.detectKey();
    ASSERT_EQ (module.detectedKey, 9);
    ASSERT_EQ (module.detectedScale, 0);

    fillHistogram (module, { 9, 0, 4 }, 40.0f);
    module.detectKey();
    EXPECT_EQ (module.detectedKey, 9);
    EXPECT_EQ (module.detectedScale, 1);
    // Changing only the scale still restarts the stable count; the next scan with the same result
    // raises it to 1.
    EXPECT_EQ (module.keyStableCount, 0);

    module.detectKey();
    EXPECT_EQ (module.keyStableCount, 1);
}

TEST (TuningKeyDetection, heldNotesCountOnlyLongRuns)
{
    TuningModule module;
    // 21 notes at 64.2 (class 4) at confidence 0.9; closeNoteRun adds one held note of class 4 and
    // sets noteRunClass back to −1.
    for (int i = 0; i < 21; ++i)
        module.addNoteToKeyHistogram (64.2f, 0.9f);
    module.closeNoteRun();
    EXPECT_FLOAT_EQ (module.heldNoteHistogram[4], 1.0f);
    EXPECT_EQ (module.noteRunClass, -1);

    // A run that changes class restarts; twenty notes are not enough.
    for (int i = 0; i < 20; ++i)
        module.addNoteToKeyHistogram (67.0f, 0.9f);
    // Twenty notes at 67 close without adding to class 7, and heldNoteCount stays at about 1 from
    // the earlier run.
    module.closeNoteRun();
    EXPECT_FLOAT_EQ (module.heldNoteHistogram[7], 0.0f);
    EXPECT_NEAR (module.heldNoteCount, 1.0f, 1e-3f);
}

TEST (TuningKeyDetection, findKeySoftensTheEvidenceOnce)
{
    TuningModule module;
    module.prepare ({ 48000.0, 256, 2 });
    // Sets up a valid C key with held-note, run and scan state all nonzero, so the request's
    // effect on each can be seen.
    fillHistogram (module, { 0, 4, 7 }, 40.0f);
    module.heldNoteHistogram[0] = 8.0f;
    module.heldNoteCount = 8.0f;
    module.noteRunLength = 12;
    module.noteRunClass = 4;
    module.notesSinceKeyScan = 5;
    module.detectKey();
    module.keyStableCount = 9;
    ASSERT_TRUE (module.keyValid);

    module.findKeyRequest->store (true);
    juce::AudioBuffer<float> silence (2, 256);
    silence.clear();
    // One silent 2×256 buffer takes the request: the flag goes false, and key and held-note
    // evidence are divided by four (40 → 10, 120 → 30, 8 → 2). The run and scan counters go to
    // zero, and the key becomes invalid with a stable count of 0.
    module.process (silence);

    EXPECT_FALSE (module.findKeyRequest->load());
    EXPECT_FLOAT_EQ (module.keyHistogram[4], 10.0f);
    EXPECT_FLOAT_EQ (module.histogramWeight, 30.0f);
    EXPECT_FLOAT_EQ (module.heldNoteHistogram[0], 2.0f);
    EXPECT_FLOAT_EQ (module.heldNoteCount, 2.0f);
    EXPECT_EQ (module.noteRunLength, 0);
    EXPECT_EQ (module.noteRunClass, -1);
    EXPECT_EQ (module.notesSinceKeyScan, 0);
    EXPECT_FALSE (module.keyValid);
    EXPECT_EQ (module.keyStableCount, 0);

    EXPECT_EQ (module.findKeyRequestsTaken, 1u);

    // Taken once: the next chunk leaves the evidence alone.
    module.process (silence);
    // A second call finds no request and changes nothing, so findKeyRequestsTaken stays at 1.
    EXPECT_FLOAT_EQ (module.keyHistogram[4], 10.0f);
    EXPECT_EQ (module.findKeyRequestsTaken, 1u);
}
} // namespace tuningkeydetectiontest
