/*
 * Checks OutputStage on stereo 48 kHz audio: a trim gain module that ramps to each new target over
 * 10 ms, an output level that glides over 20 ms and is held between 0.01 and 100, a clamp to full
 * scale, an off switch that only zeroes non-finite samples, and a limiter whose reduction and
 * lookahead delay the stage reports. The fixture prepares the stage once and switches the limiter
 * off, so level and clamp can be measured without it. run() feeds one constant chunk at a time,
 * and each chunk carries the trim and level state on from the last.
 */
#include "dsp/output/OutputStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace outputstagetest
{
namespace
{
constexpr double rate = 48000.0;

struct OutputStageFixture : public ::testing::Test
{
    OutputStageFixture()
    {
        // The limiter is off here so the trim, level and clamp can be read directly; the tests
        // that need it switch it back on.
        stage.prepare ({ rate, 512, 2 });
        stage.getLimiter().setOn (false);
    }

    // Fills both channels with a constant and runs one chunk.
    juce::AudioBuffer<float> run (float value, int numSamples)
    {
        juce::AudioBuffer<float> buffer (2, numSamples);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), value, numSamples);

        juce::dsp::AudioBlock<float> block (buffer);
        stage.process (block);
        return buffer;
    }

    OutputStage stage;
};
} // namespace

TEST (GainModule, isNamedGainAndRampsToItsTargetIn10Ms)
{
    GainModule module;
    EXPECT_STREQ (module.getName(), "gain");
    EXPECT_EQ (module.getLatencySamples(), 0);

    module.prepare ({ rate, 1024, 1 });
    EXPECT_FALSE (module.isGliding());
    module.setGainLinear (0.5f);
    EXPECT_TRUE (module.isGliding());

    juce::AudioBuffer<float> buffer (1, 1024);
    juce::FloatVectorOperations::fill (buffer.getWritePointer (0), 1.0f, 1024);
    juce::dsp::AudioBlock<float> block (buffer);
    module.process (juce::dsp::ProcessContextReplacing<float> (block));

    EXPECT_GT (buffer.getSample (0, 0), 0.99f) << "starts at the prepared unity gain";
    // At 48 kHz the 10 ms ramp spans 480 samples, so sample 240 sits half-way from 1.0 to 0.5, at
    // 0.75, and sample 480 is on the target.
    EXPECT_NEAR (buffer.getSample (0, 240), 0.75f, 0.01f) << "half-way after 5 ms";
    EXPECT_FLOAT_EQ (buffer.getSample (0, 480), 0.5f);
    EXPECT_FLOAT_EQ (buffer.getSample (0, 1023), 0.5f);
    EXPECT_FALSE (module.isGliding());

    module.setGainLinear (0.25f);
    // reset() after setting 0.25 skips the ramp, so the next unbypassed chunk starts on 0.25 at
    // its first sample.
    module.reset();
    module.setBypassed (true);
    juce::FloatVectorOperations::fill (buffer.getWritePointer (0), 1.0f, 1024);
    module.process (juce::dsp::ProcessContextReplacing<float> (block));
    EXPECT_EQ (buffer.getSample (0, 0), 1.0f) << "bypassed";

    module.setBypassed (false);
    module.process (juce::dsp::ProcessContextReplacing<float> (block));
    EXPECT_FLOAT_EQ (buffer.getSample (0, 0), 0.25f) << "reset snapped the gain to its target";
}

TEST_F (OutputStageFixture, appliesTrimAndLevelRampThenClampsToFullScale)
{
    stage.getGainModule().setGainLinear (2.0f);
    // With trim 2.0 on 0.4, the first sample is still near 0.4 because the trim starts at unity,
    // and by sample 959 (20 ms) it is 0.8.
    auto first = run (0.4f, 960);
    EXPECT_NEAR (first.getSample (0, 0), 0.4f, 0.01f);
    EXPECT_FLOAT_EQ (first.getSample (1, 959), 0.8f) << "the trim ramp ends after 10 ms";

    // 0.6 times trim 2.0 gives 1.2, which the stage clamps to 1.0.
    auto clamped = run (0.6f, 64);
    EXPECT_FLOAT_EQ (clamped.getSample (0, 10), 1.0f) << "1.2 is clamped to full scale";

    // A change of level glides over 20 ms whatever the chunk.
    stage.setOutputLevelDb (-6.0f);
    // With a 20 ms glide this is 960 samples, so each half-glide chunk is 480.
    const auto glide = (int) (OutputStage::levelGlideSeconds * rate);
    auto ramp = run (0.25f, glide / 2);
    // Input 0.25 through trim 2.0 gives 0.5 at 0 dB; -6 dB multiplies that by about 0.501, to
    // about 0.251.
    const auto target = 0.5f * std::pow (10.0f, -6.0f / 20.0f);
    EXPECT_NEAR (ramp.getSample (0, 0), 0.5f, 1.0e-3f) << "the level glide starts at the previous factor";
    // Sample 479 is half-way, so 480 of the 960 steps have been taken there: the first sample
    // already moves one step.
    EXPECT_NEAR (ramp.getSample (0, glide / 2 - 1), 0.5f + (target - 0.5f) * 0.5f, 1.0e-5f) << "and moves linearly";
    EXPECT_NEAR (run (0.25f, glide / 2).getSample (1, glide / 2 - 1), target, 1.0e-6f) << "to the new factor";
    EXPECT_NEAR (run (0.25f, 10).getSample (1, 0), target, 1.0e-6f) << "then holds it";

    // -200 dB comes out as a factor of 0.01 (-40 dB) and +60 dB as 100 (+40 dB), so the level is
    // held within plus or minus 40 dB.
    stage.setOutputLevelDb (-200.0f);
    EXPECT_FLOAT_EQ (stage.getOutputLevelFactor(), 0.01f);
    stage.setOutputLevelDb (60.0f);
    EXPECT_FLOAT_EQ (stage.getOutputLevelFactor(), 100.0f);
}

// A host that automates the level from the first chunk on: the first setting
// comes in over that chunk, and the next move glides instead of ramping over
// a chunk of 32 samples.
TEST_F (OutputStageFixture, levelAutomatedFromTheFirstChunkGlides)
{
    stage.setOutputLevelDb (-12.0f);
    const auto start = run (1.0f, 32);
    // -12 dB is a factor of about 0.251; over a 32-sample chunk, sample 31 is 31/32 of the way
    // down from 1.0, about 0.274.
    const auto first = std::pow (10.0f, -12.0f / 20.0f);
    EXPECT_NEAR (start.getSample (0, 31), 1.0f + (first - 1.0f) * 31.0f / 32.0f, 1.0e-5f)
        << "the first setting ramps in over the chunk";

    stage.setOutputLevelDb (0.0f);
    const auto moved = run (1.0f, 32);
    const auto glide = (float) (OutputStage::levelGlideSeconds * rate);
    // The move back to 0 dB covers 32 of the 960 glide samples, so sample 31 is about 0.251 +
    // 0.749 × 32/960, roughly 0.276.
    EXPECT_NEAR (moved.getSample (0, 31), first + (1.0f - first) * 32.0f / glide, 1.0e-3f)
        << "the move glides over 20 ms";
}

TEST_F (OutputStageFixture, bypassedTrimLeavesTheLevel)
{
    stage.getGainModule().setGainLinear (0.1f);
    stage.getGainModule().setBypassed (true);
    // Bypassing ignores the 0.1 trim; the level is still 0 dB, so 0.5 comes out unchanged.
    EXPECT_FLOAT_EQ (run (0.5f, 600).getSample (0, 599), 0.5f);
}

TEST_F (OutputStageFixture, outputOffOnlyRemovesNonFiniteSamples)
{
    // With the output off, trim, limiter and clamp are all skipped: 3.0 and -2.0 pass as they are,
    // NaN and infinity become 0, and neither reduction nor latency is reported, even with the
    // limiter on.
    stage.setOutputOn (false);
    stage.getGainModule().setGainLinear (0.1f);
    stage.getLimiter().setOn (true);

    juce::AudioBuffer<float> buffer (2, 4);
    buffer.setSample (0, 0, 3.0f);
    buffer.setSample (0, 1, std::numeric_limits<float>::quiet_NaN());
    buffer.setSample (0, 2, std::numeric_limits<float>::infinity());
    buffer.setSample (0, 3, -2.0f);
    buffer.copyFrom (1, 0, buffer, 0, 0, 4);
    juce::dsp::AudioBlock<float> block (buffer);
    stage.process (block);

    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_EQ (buffer.getSample (ch, 0), 3.0f);
        EXPECT_EQ (buffer.getSample (ch, 1), 0.0f);
        EXPECT_EQ (buffer.getSample (ch, 2), 0.0f);
        EXPECT_EQ (buffer.getSample (ch, 3), -2.0f);
    }

    EXPECT_EQ (stage.getReportedReductionDb(), 0.0f);
    EXPECT_EQ (stage.getLatencySamples(), 0);
}

TEST_F (OutputStageFixture, reportsTheLimiterReductionAndDelay)
{
    auto& limiter = stage.getLimiter();
    limiter.setOn (true);
    limiter.setLookaheadMs (2.0f);
    // 2 ms of lookahead at 48 kHz is 96 samples of reported latency.
    EXPECT_EQ (stage.getLatencySamples(), 96);

    juce::AudioBuffer<float> buffer (2, 4800);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 4800; ++i)
            buffer.setSample (ch, i, 2.0f * (float) std::sin (0.13 * i));

    juce::dsp::AudioBlock<float> block (buffer);
    stage.process (block);
    // A 2.0 peak is about +6 dB, so holding it under -1 dB takes about 7 dB of reduction.
    EXPECT_NEAR (stage.getReportedReductionDb(), -7.0f, 0.2f) << "a 2.0 peak under a -1 dB ceiling";
    EXPECT_LE (buffer.getMagnitude (0, 4800), juce::Decibels::decibelsToGain (-1.0f) * 1.000001f);

    // In live mode the stage reports no delay, even with the limiter still on.
    limiter.setLive (true);
    EXPECT_EQ (stage.getLatencySamples(), 0);
}
} // namespace outputstagetest
