/*
 * Drives EditorAutoAnalyses through its gate, EQ, colour and cleanup listens against a real
 * parameter tree. Every outside dependency is a lambda in an Environment that writes into a
 * fixture field. Each test starts a listen and feeds ticks built from a scripted level or spectrum
 * until the listening flag drops, capped at 400 ticks. It then checks the parameters written, the
 * chip flags, the recorded comments and the Master AUTO flags. Time moves only through nowMs,
 * which each level tick advances by 33 ms and the cleanup tests move by hand.
 */
#include "gui/editor/EditorAutoAnalyses.h"
#include "gui/editor/EditorParameterWrites.h"
#include "gui/support/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace editorautoanalysestest
{
namespace
{
// Tick period in seconds, so 400 ticks cover 13.2 s of scripted time.
constexpr double tickSec = 0.033;

// Converts decibels to linear amplitude, e.g. -20 dB gives 0.1 and -60 dB gives 0.001.
float fromDb (float db) { return std::pow (10.0f, db / 20.0f); }

// The analyses on a real parameter tree with everything else scripted: a
// clock, a spectrum, comment and chip recorders and a cleanup learner.
struct AnalysesFixture
{
    guitest::GuiFixture fixture;
    MasterAutoState master;
    double nowMs = 1000.0;
    // Holds bins 0 to 2048, which setBands spreads from 0 to 24000 Hz, half the 48000 Hz rate that
    // env.spectrum reports.
    std::vector<float> spectrum = std::vector<float> (2049, 0.0f);
    juce::StringArray comments;
    bool gateChip = false, eqChip = false;
    int curveRefreshes = 0;

    bool learnerListening = false;
    CleanupAutoResult learnerResult;
    int learnerClears = 0;
    bool appliedToChains = false;

    // Declared after every field the environment lambdas touch, so those fields are constructed
    // before the analyses receives the environment.
    EditorAutoAnalyses analyses { fixture.parameters(), master, makeEnvironment() };

    EditorAutoAnalyses::Environment makeEnvironment()
    {
        EditorAutoAnalyses::Environment env;
        // Each callback records into a fixture field so tests can see its effect: comments keep
        // only their text, chips keep only their on flag, and curve refreshes are counted.
        env.comment = [this] (const juce::String& text, int) { comments.add (text); };
        env.hintOnce = [] (int, const juce::String&) {};
        env.setGateChip = [this] (bool on, float) { gateChip = on; };
        env.setEqChip = [this] (bool on, const juce::String&) { eqChip = on; };
        env.refreshEqCurve = [this] { ++curveRefreshes; };
        env.spectrum = [this] { return EditorAutoAnalyses::SpectrumView { spectrum.data(), (int) spectrum.size(), 48000.0 }; };
        env.nowMs = [this] { return nowMs; };
        // The cleanup learner is scripted. Starting it clears the previous result, and running it
        // returns whatever the test placed in learnerResult. Clearing it stops the listen and
        // counts the call, which the tests use to observe the time limit and EQ taking over.
        env.beginCleanupListen = [this] { learnerListening = true; learnerResult = {}; };
        env.runActiveCleanupAnalysis = [this] { return learnerResult; };
        env.isActiveLearnerListening = [this] { return learnerListening; };
        env.clearOfflineAnalysis = [this] { learnerListening = false; ++learnerClears; };
        env.applyCleanupResult = [this] (float, float, float) { appliedToChains = true; };
        return env;
    }

    float plain (const char* id) { return editorwrites::readPlain (fixture.parameters(), id, -1.0f); }

    // Fills the spectrum by frequency: below 300 Hz, to 1500 Hz, to 6000 Hz, above.
    void setBands (float lowDb, float midDb, float presenceDb, float airDb)
    {
        for (size_t i = 0; i < spectrum.size(); ++i)
        {
            // Bin i lies at i × 24000 / 2048 Hz: bin 25 is about 293 Hz and still counts as low,
            // while bin 26 is about 305 Hz and counts as mid.
            const auto hz = (double) i * 24000.0 / 2048.0;
            spectrum[i] = fromDb (hz < 300.0 ? lowDb : hz < 1500.0 ? midDb : hz < 6000.0 ? presenceDb : airDb);
        }
    }

    // One tick of speech-like level: syllables alternating -20/-26 dB with
    // 10 dB crest, and every fifth tick a pause at -60 dB.
    EditorAutoAnalyses::LevelFeed speechTick (int i)
    {
        nowMs += tickSec * 1000.0;
        // Ticks 4, 9, 14 and so on are pauses. The others alternate -20 dB on even and -26 dB on
        // odd indices, with the second value 10 dB (about 3.16 times) above the first.
        if (i % 5 == 4)
            return { fromDb (-60.0f), fromDb (-57.0f), nowMs / 1000.0 };
        const auto db = i % 2 == 0 ? -20.0f : -26.0f;
        return { fromDb (db), fromDb (db + 10.0f), nowMs / 1000.0 };
    }

    EditorAutoAnalyses::LevelFeed silenceTick()
    {
        nowMs += tickSec * 1000.0;
        // Both levels are zero, but the clock still advances, so a listen's time limit can run
        // out.
        return { 0.0f, 0.0f, nowMs / 1000.0 };
    }
};
} // namespace

TEST (EditorAutoAnalyses, GateSetsTheThresholdOnlyWhenTheListenEnds)
{
    AnalysesFixture f;
    // The amount starts at zero, so any write made during the listen would show up as a nonzero
    // value.
    f.fixture.setParameter ("cleanGateAmount", 0.0f);
    f.analyses.startGateAuto();
    EXPECT_FLOAT_EQ (f.plain ("cleanOn"), 1.0f);
    EXPECT_FLOAT_EQ (f.plain ("cleanGateAuto"), 1.0f);
    EXPECT_TRUE (f.gateChip);

    int ticks = 0;
    // Ticks until the analyses ends its own listen; the 400-tick cap only bounds the loop.
    while (f.analyses.getGateAuto().listening && ticks < 400)
    {
        EXPECT_FLOAT_EQ (f.plain ("cleanGateAmount"), 0.0f) << "nothing is applied while the listen runs";
        f.analyses.tickGate (f.speechTick (ticks++));
    }

    ASSERT_FALSE (f.analyses.getGateAuto().listening);
    EXPECT_FALSE (f.gateChip);
    // Voice at -26/-20 dB over -60 dB pauses: the threshold lands 14 dB under
    // the voice's median, -40 dB (-41 when the last frames tip the ratio).
    EXPECT_GE (f.plain ("cleanGateAmount"), 29.0f / 45.0f - 1e-4f);
    EXPECT_LE (f.plain ("cleanGateAmount"), 30.0f / 45.0f + 1e-4f);
    EXPECT_FLOAT_EQ (f.plain ("cleanGateAttackMs"), 2.0f);
    EXPECT_FLOAT_EQ (f.plain ("cleanGateReleaseMs"), 220.0f);
    EXPECT_EQ (f.comments.joinIntoString ("|"),
               "Gate AUTO is listening. Speak normally for a few seconds so it can set a safe threshold.|"
               "Gate AUTO set a speech-safe threshold with longer hold, so sentence tails stay open.");
}

TEST (EditorAutoAnalyses, GateWithoutVoiceLeavesSettingsOrReportsToMasterAuto)
{
    AnalysesFixture f;
    // A nonzero starting amount lets the test see that a failed listen leaves it untouched.
    f.fixture.setParameter ("cleanGateAmount", 0.3f);
    f.analyses.startGateAuto();
    for (int i = 0; i < 400 && f.analyses.getGateAuto().listening; ++i)
        f.analyses.tickGate (f.silenceTick());
    EXPECT_NEAR (f.plain ("cleanGateAmount"), 0.3f, 1e-4f);
    // Index 1 is the failure line; index 0 holds the start announcement.
    EXPECT_EQ (f.comments[1], "Gate AUTO needs a few seconds of normal speech. Existing gate settings were left alone.");

    // The second run, under Master AUTO, adds no comment, so the count stays at the two from the
    // first run.
    f.master.active = true;
    f.analyses.startGateAuto();
    for (int i = 0; i < 400 && f.analyses.getGateAuto().listening; ++i)
        f.analyses.tickGate (f.silenceTick());
    EXPECT_TRUE (f.master.gateDone) << "a failed gate counts as done under Master AUTO";
    EXPECT_FLOAT_EQ (f.plain ("cleanGateAuto"), 0.0f) << "and switches the gate's AUTO off";
    EXPECT_EQ (f.comments.size(), 2) << "silently";
}

TEST (EditorAutoAnalyses, EqReadsTheSpectrumAndWritesBodyClarityAir)
{
    AnalysesFixture f;
    // The voice's mid band sits 5 dB above body and presence, with air 15 dB below mid.
    f.setBands (-30.0f, -25.0f, -30.0f, -40.0f);
    // eqMode starts at 2 so the final check can show that the result switches it to 0.
    f.fixture.setParameter ("eqMode", 2.0f);
    f.analyses.startEqAuto();
    EXPECT_TRUE (f.eqChip);

    int ticks = 0;
    while (f.analyses.getEqAuto().listening && ticks < 400)
    {
        EXPECT_FLOAT_EQ (f.plain ("body"), 0.0f) << "nothing is applied while the listen runs";
        f.analyses.tickEq (f.speechTick (ticks++));
    }

    EXPECT_GT (f.analyses.getEqAuto().frames, 15);
    EXPECT_FALSE (f.eqChip);
    EXPECT_NEAR (f.plain ("body") * 12.0f, 1.25f, 1e-3f);
    EXPECT_NEAR (f.plain ("clarity") * 12.0f, 0.75f, 1e-3f);
    EXPECT_NEAR (f.plain ("air") * 12.0f, 1.0f, 1e-3f);
    EXPECT_FLOAT_EQ (f.plain ("eqOn"), 1.0f);
    EXPECT_FLOAT_EQ (f.plain ("eqMode"), 0.0f);
    // The curve is refreshed once, when the result is applied, not on every tick.
    EXPECT_EQ (f.curveRefreshes, 1);
    EXPECT_EQ (f.comments.joinIntoString ("|"), "EQ AUTO set a conservative Body, Clarity, and Air starting point.");
}

TEST (EditorAutoAnalyses, EqRejectsFramesWithTooWideASpread)
{
    AnalysesFixture f;
    f.setBands (-30.0f, -25.0f, -30.0f, -67.0f); // 42 dB from mid... and air 42 below the highest
    f.analyses.startEqAuto();
    for (int i = 0; i < 400 && f.analyses.getEqAuto().listening; ++i)
        f.analyses.tickEq (f.speechTick (i));
    // Every frame is rejected, so no frame is counted and the listen ends as a failure without
    // writing body.
    EXPECT_EQ (f.analyses.getEqAuto().frames, 0);
    EXPECT_FLOAT_EQ (f.plain ("body"), 0.0f);
    EXPECT_EQ (f.comments.joinIntoString ("|"), "EQ AUTO needs a few seconds of clear voice. Existing EQ settings were left alone.");
}

TEST (EditorAutoAnalyses, EqUnderMasterAutoStartsTheCleanupFollowUp)
{
    AnalysesFixture f;
    f.master.active = true;
    f.setBands (-30.0f, -25.0f, -30.0f, -40.0f);
    f.analyses.startEqAuto();
    for (int i = 0; i < 400 && f.analyses.getEqAuto().listening; ++i)
        f.analyses.tickEq (f.speechTick (i));

    // Under Master AUTO the EQ result is marked ok, but eqDone waits for the cleanup listen it
    // starts, and no comment is posted along this chain.
    EXPECT_TRUE (f.master.eqOk);
    EXPECT_FALSE (f.master.eqDone) << "EQ is settled only with the cleanup follow-up";
    EXPECT_TRUE (f.master.cleanupStarted);
    EXPECT_TRUE (f.analyses.getCleanupAuto().listening);
    EXPECT_TRUE (f.comments.isEmpty());

    // Ending the learner's listen with a valid result lets a single tickCleanup finish the
    // follow-up and mark both cleanup and EQ done.
    f.learnerListening = false;
    f.learnerResult.valid = true; // ready, nothing prominent
    f.analyses.tickCleanup();
    EXPECT_TRUE (f.master.cleanupDone);
    EXPECT_TRUE (f.master.eqDone);
}

TEST (EditorAutoAnalyses, ColourWritesAmountsAndCharacter)
{
    AnalysesFixture f;
    f.setBands (-30.0f, -25.0f, -30.0f, -40.0f);
    f.analyses.startColourAuto();
    for (int i = 0; i < 400 && f.analyses.getColourAuto().listening; ++i)
        f.analyses.tickColour (f.speechTick (i));

    // The expected amounts come from the same formula, fed the analyses' recorded colour state, so
    // the test checks the parameter writes rather than the formula's numbers.
    const auto expected = autoformulas::decideColour (f.analyses.getColourAuto(), false);
    EXPECT_GE (f.analyses.getColourAuto().frames, 5);
    EXPECT_NEAR (f.plain ("eqColourWarmth"), expected.warmth, 1e-4f);
    EXPECT_NEAR (f.plain ("eqColourSilk"), expected.silk, 1e-4f);
    // Colour leaves eqMode at 2, while EQ AUTO writes 0 and cleanup writes 1.
    EXPECT_FLOAT_EQ (f.plain ("eqMode"), 2.0f);
    EXPECT_EQ (f.comments.joinIntoString ("|"),
               "Colour AUTO set a voice-specific dynamic sweetening curve with guarded Warm, Honey, Bite, and Silk.");
}

TEST (EditorAutoAnalyses, CleanupWeakEvidenceOnlyComments)
{
    AnalysesFixture f;
    f.fixture.setParameter ("mud", 0.3f);
    f.analyses.startCleanupAuto();
    // While the learner still reports listening, a tick keeps the cleanup listen running.
    f.analyses.tickCleanup();
    EXPECT_TRUE (f.analyses.getCleanupAuto().listening) << "still listening";

    f.learnerListening = false;
    // The fields are positional, with valid last; these values count as weak evidence, so mud
    // keeps 0.3, nothing reaches the chains and only a comment is made.
    f.learnerResult = { 250.0f, 800.0f, 2.4f, 2.7f, 1.0f, true };
    f.analyses.tickCleanup();
    EXPECT_FALSE (f.analyses.getCleanupAuto().listening);
    EXPECT_NEAR (f.plain ("mud"), 0.3f, 1e-4f);
    EXPECT_FALSE (f.appliedToChains);
    EXPECT_EQ (f.comments.joinIntoString ("|"), "EQ AUTO did not hear enough usable audio. Existing EQ settings were left alone.");
}

TEST (EditorAutoAnalyses, CleanupResultWritesAmountsTuneAndQ)
{
    AnalysesFixture f;
    f.fixture.setParameter ("voiceRange", 0.0f);
    f.analyses.startCleanupAuto();
    f.learnerListening = false;
    // These values are strong enough to apply: the test expects mud 0.05, box 0.01, Q 1.5 and a
    // positive tune to be written, and the chains to be updated.
    f.learnerResult = { 200.0f, 900.0f, 7.25f, 4.0f, 1.5f, true };
    f.analyses.tickCleanup();

    EXPECT_TRUE (f.appliedToChains);
    EXPECT_NEAR (f.plain ("mud"), 0.05f, 1e-4f);
    EXPECT_NEAR (f.plain ("box"), 0.01f, 1e-4f);
    EXPECT_NEAR (f.plain ("cleanupQ"), 1.5f, 1e-4f);
    EXPECT_GT (f.plain ("cleanupTune"), 0.0f);
    EXPECT_FLOAT_EQ (f.plain ("eqMode"), 1.0f);
    EXPECT_FLOAT_EQ (f.plain ("eqOn"), 1.0f);
}

TEST (EditorAutoAnalyses, CleanupStopsTheLearnerAfterTwentySeconds)
{
    AnalysesFixture f;
    f.learnerResult.valid = false;
    f.analyses.startCleanupAuto();
    // The limit is strict: at exactly 20000 ms the learner keeps running, and one more millisecond
    // stops it.
    f.nowMs += 20000.0;
    f.analyses.tickCleanup();
    EXPECT_EQ (f.learnerClears, 0) << "20000 ms is not yet over the limit";
    f.nowMs += 1.0;
    f.analyses.tickCleanup();
    EXPECT_EQ (f.learnerClears, 1);
    EXPECT_FALSE (f.analyses.getCleanupAuto().listening);
    EXPECT_EQ (f.comments.joinIntoString ("|"),
               "EQ AUTO stopped before it heard enough usable audio. Existing EQ settings were left alone.");
}

TEST (EditorAutoAnalyses, EqStartStopsACleanupCaptureAndStoppedListensApplyNothing)
{
    AnalysesFixture f;
    f.analyses.startCleanupAuto();
    f.analyses.startEqAuto();
    f.analyses.startEqAuto(); // a second start keeps the one run
    // Starting EQ clears the cleanup learner once, and the second start does not clear it again.
    EXPECT_EQ (f.learnerClears, 1);
    EXPECT_FALSE (f.analyses.getCleanupAuto().listening);
    EXPECT_TRUE (f.analyses.getEqAuto().listening);

    f.setBands (-30.0f, -25.0f, -30.0f, -40.0f);
    for (int i = 0; i < 50; ++i)
        f.analyses.tickEq (f.speechTick (i));
    // Ticks that arrive after stopAllListens must neither finish nor apply the stopped EQ listen.
    f.analyses.stopAllListens();
    for (int i = 50; i < 400; ++i)
        f.analyses.tickEq (f.speechTick (i));
    EXPECT_FLOAT_EQ (f.plain ("body"), 0.0f) << "a stopped listen never applies a result";
    EXPECT_TRUE (f.comments.isEmpty());
}
} // namespace editorautoanalysestest
