#include "dsp/AutoGainMatcher.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace autogainmatchertest
{
namespace
{
// Runs a stage that scales its input by stageGain through the matcher for
// a number of 512-sample blocks of a steady sine and returns the last gain.
float settle (AutoGainMatcher& matcher, float inputLevel, float stageGain, bool enabled, int blocks = 400, bool nanInOutput = false)
{
    juce::AudioBuffer<float> block (2, 512);
    for (int b = 0; b < blocks; ++b)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                block.setSample (ch, i, inputLevel * std::sin (0.05f * (float) (b * 512 + i)));

        matcher.measuredInput = meanSquare (block);
        block.applyGain (stageGain);
        if (nanInOutput)
            block.setSample (0, 7, std::numeric_limits<float>::quiet_NaN());
        matcher.process (block, enabled);
    }
    return matcher.gain;
}

float db (float gain) { return 20.0f * std::log10 (gain); }
} // namespace

TEST (AutoGainMatcher, matchesWithinItsLimits)
{
    struct Case
    {
        const char* name;
        float boost, cut, stageDb, expectedDb;
    };

    const Case cases[] {
        { "quieter stage is lifted", 9.0f, 9.0f, -6.0f, 6.0f },
        { "louder stage is cut", 9.0f, 24.0f, 6.0f, -6.0f },
        { "boost limit", 9.0f, 9.0f, -20.0f, 9.0f },
        { "cut limit", 9.0f, 24.0f, 30.0f, -24.0f },
        { "tape limits", 6.0f, 12.0f, -10.0f, 6.0f },
    };

    for (const auto& c : cases)
    {
        AutoGainMatcher matcher;
        matcher.reset (48000.0);
        matcher.setLimits (c.boost, c.cut);
        const auto gain = settle (matcher, 0.1f, std::pow (10.0f, c.stageDb / 20.0f), true);
        EXPECT_NEAR (db (gain), c.expectedDb, 0.1f) << c.name;
    }
}

TEST (AutoGainMatcher, silenceAndNaNHoldTheGainAndDisablingReturnsToUnity)
{
    AutoGainMatcher matcher;
    matcher.reset (48000.0);
    settle (matcher, 0.1f, 0.5f, true);
    const auto held = matcher.gain;
    ASSERT_GT (held, 1.5f);

    settle (matcher, 0.0f, 0.5f, true, 50);
    EXPECT_FLOAT_EQ (matcher.gain, held) << "silence freezes the gain";

    settle (matcher, 0.1f, 0.5f, true, 5, true);
    EXPECT_FLOAT_EQ (matcher.gain, held) << "a NaN block holds the gain";

    // 50 ms time constant back to 1: after 0.5 s it is there.
    settle (matcher, 0.1f, 0.5f, false, 47);
    EXPECT_NEAR (matcher.gain, 1.0f, 1.0e-3f);
    EXPECT_FALSE (matcher.primed);
}

TEST (AutoGainMatcher, meanSquareOfBadBlocksIsZero)
{
    juce::AudioBuffer<float> block (2, 4);
    block.clear();
    block.setSample (1, 3, 2.0f);
    EXPECT_DOUBLE_EQ (meanSquare (block), 0.5);
    block.setSample (0, 0, std::numeric_limits<float>::infinity());
    EXPECT_DOUBLE_EQ (meanSquare (block), 0.0);
    juce::AudioBuffer<float> empty;
    EXPECT_DOUBLE_EQ (meanSquare (empty), 0.0);
}
} // namespace autogainmatchertest
