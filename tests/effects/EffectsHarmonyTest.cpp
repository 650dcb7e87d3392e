#include "effects/EffectsCore.h"

#include <gtest/gtest.h>

#include <cmath>

// The harmony's interval choice, driven directly with a pitch context.

namespace
{
struct IntervalCase
{
    const char* name;
    float sungMidi;
    int voice;
    int key, scale;
    bool keyValid, scaleAware;
    float confidence;
    float semitones;
};
} // namespace

TEST (EffectsHarmony, IntervalLandsOnTheScaleNoteOrFallsBackToTheFixedOne)
{
    const IntervalCase cases[] {
        { "E a little sharp in C major, 3rd Up lands on G", 64.3f, 4, 0, 0, true, true, 0.9f, 2.7f },
        { "E a little sharp in C major, 5th Down lands on A", 64.3f, 2, 0, 0, true, true, 0.9f, -7.3f },
        { "A flat in G major, 3rd Down lands on F sharp", 68.8f, 3, 7, 0, true, true, 0.9f, -2.8f },
        { "C in A minor, 5th Up lands on G", 72.0f, 5, 9, 1, true, true, 0.9f, 7.0f },
        { "Oct Up is fixed even in key", 64.3f, 6, 0, 0, true, true, 0.9f, 12.0f },
        { "Oct Down is fixed even in key", 64.3f, 1, 0, 0, true, true, 0.9f, -12.0f },
        { "weak pitch: fixed, the third from Minor", 64.3f, 4, 0, 1, true, true, 0.1f, 3.0f },
        { "no valid key: fixed, the third from Min Penta", 64.3f, 4, 0, 9, false, true, 0.9f, 5.0f },
        { "IN KEY off: a major third", 64.3f, 3, 0, 1, true, false, 0.9f, -4.0f },
        { "Chromatic: a major third", 64.3f, 4, 0, 10, true, true, 0.9f, 4.0f },
        { "Off", 64.3f, 0, 0, 0, true, true, 0.9f, 0.0f },
        { "Double", 64.3f, 7, 0, 0, true, true, 0.9f, 0.0f },
    };

    for (const auto& c : cases)
    {
        EffectsCore core;
        core.detectedPitchHz = 440.0f * std::exp2 ((c.sungMidi - 69.0f) / 12.0f);
        core.pitchConfidence = c.confidence;
        core.key = c.key;
        core.scale = c.scale;
        core.keyValid = c.keyValid;
        core.harmony.scaleAware = c.scaleAware;
        EXPECT_NEAR (core.harmonyInterval (c.voice), c.semitones, 1.0e-3f) << c.name;
    }
}
