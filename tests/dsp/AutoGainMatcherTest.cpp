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

namespace
{
// A voice-like test signal: a sine whose level steps between phrases and
// pauses (0.3 s on, 0.2 s at -40 dB).
float phrased (int i)
{
    const bool inPhrase = (i % 24000) < 14400;
    return (inPhrase ? 0.2f : 0.002f) * std::sin (0.05f * (float) i);
}

// Runs a stage that delays its input by `latency` samples and scales it by
// stageGain, with the matcher measuring the input `measuredLatency` samples
// late; returns the largest distance of the gain from unity after the first
// second, in dB.
float worstGainDb (int latency, int measuredLatency, float stageGain, float& lastGain)
{
    constexpr int blockSize = 512;
    AutoGainMatcher matcher;
    matcher.reset (48000.0);
    matcher.prepareInputDelay (2, 8192, blockSize);

    std::vector<float> line ((size_t) latency + blockSize, 0.0f);
    juce::AudioBuffer<float> block (2, blockSize);
    float worst = 0.0f;
    for (int b = 0; b < 400; ++b)
    {
        for (int i = 0; i < blockSize; ++i)
            for (int ch = 0; ch < 2; ++ch)
                block.setSample (ch, i, phrased (b * blockSize + i));

        matcher.measureInput (block, true, measuredLatency);
        for (int i = 0; i < blockSize; ++i)
        {
            const auto n = b * blockSize + i;
            const auto late = n >= latency ? phrased (n - latency) : 0.0f;
            for (int ch = 0; ch < 2; ++ch)
                block.setSample (ch, i, stageGain * late);
        }
        matcher.process (block, true);
        if (b * blockSize > 48000)
            worst = std::max (worst, std::abs (db (matcher.gain)));
    }
    lastGain = matcher.gain;
    return worst;
}
} // namespace

// A stage with a latency is compared with the input that made its output: a
// pure delay keeps unity gain exactly through the phrases, and a stage that
// delays and attenuates is lifted by what it takes away. Measured on the
// block that just went in, the gain pumps at every phrase edge.
TEST (AutoGainMatcher, stageWithALatencyIsMeasuredAgainstItsDelayedInput)
{
    float last = 0.0f;
    EXPECT_EQ (worstGainDb (3200, 3200, 1.0f, last), 0.0f);
    EXPECT_EQ (last, 1.0f);

    worstGainDb (3200, 3200, 0.5f, last);
    EXPECT_NEAR (db (last), 6.02f, 0.1f);

    EXPECT_GT (worstGainDb (3200, 0, 1.0f, last), 0.25f) << "measured on the block that went in, the gain pumps";
}

// Switched off, the input delay is not fed; switched on again it starts from
// silence, so the first output is not compared with input from before.
TEST (AutoGainMatcher, inputDelayRestartsFromSilenceWhenTheSwitchComesBack)
{
    AutoGainMatcher matcher;
    matcher.reset (48000.0);
    matcher.prepareInputDelay (1, 1024, 256);
    juce::AudioBuffer<float> loud (1, 256);
    for (int i = 0; i < 256; ++i)
        loud.setSample (0, i, 0.5f);

    for (int b = 0; b < 8; ++b)
        matcher.measureInput (loud, true, 1024);
    EXPECT_DOUBLE_EQ (matcher.measuredInput, 0.25) << "the delay carries the input 1024 samples on";

    matcher.measureInput (loud, false, 1024);
    EXPECT_EQ (matcher.measuredInput, 0.0);
    matcher.measureInput (loud, true, 1024);
    EXPECT_EQ (matcher.measuredInput, 0.0) << "the input from before the switch went off is gone";
    matcher.measureInput (loud, true, 0);
    EXPECT_DOUBLE_EQ (matcher.measuredInput, 0.25);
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
