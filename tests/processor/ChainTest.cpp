/*
 * Tests ProcessingChain on its own, without the processor around it. Each fixture prepares a chain
 * at 48 kHz with stereo 480-sample blocks, not live, and runs a 1 kHz sine through it one block at
 * a time. The tests check three things: the dynamics measure the level before the EQ while the
 * EQ's boost still appears after them, a stage switched off ramps to zero and then passes audio
 * unchanged, and the cleanup delta ends the chain after the EQ so later stages do not run.
 */
#include "processor/ProcessingChain.h"

#include <gtest/gtest.h>

#include <cmath>

namespace chaintest
{
namespace
{
struct ChainFixture
{
    ProcessingChain chain;
    static constexpr double rate = 48000.0;
    static constexpr int block = 480;

    ChainFixture()
    {
        const juce::dsp::ProcessSpec spec { rate, (juce::uint32) block, 2 };
        chain.prepare (spec, spec);
        chain.setLive (false);
    }

    // Runs a 1 kHz sine for the given seconds and returns the last block's peak.
    float run (float amplitude, double seconds)
    {
        juce::AudioBuffer<float> buffer (2, block);
        float peak = 0.0f;
        // Blocks per second are 48000 / 480 = 100, so 0.05 s is 5 blocks. The sine's phase counts
        // from b * block + i so it runs on unbroken across blocks.
        for (int b = 0; b < (int) (seconds * rate / block); ++b)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block; ++i)
                    buffer.setSample (ch, i, amplitude * (float) std::sin (2.0 * M_PI * 1000.0 * (b * block + i) / rate));
            chain.process (buffer);
            peak = buffer.getMagnitude (0, block);
        }
        return peak;
    }

    void boostOneKilohertz (float gainDb)
    {
        chain.setEqSwitches (true, false);
        // Band 0 is centred on the test tone's 1 kHz, so the tone receives the band's whole gain.
        chain.getEq().setEqBand (0, true, 1000.0f, gainDb, 1.0f, 0);
    }

    void compress()
    {
        chain.setDynamicsParameters (true, false, 1, 0.5f, 0.5f, 1.0f, 8.0f, 3.5f, 0.08f, 120.0f, 10.0f, 1500.0f, true);
    }
};

float db (float x) { return 20.0f * std::log10 (x); }
} // namespace

TEST (ProcessingChain, dynamicsHearThePreEqLevelAndTheBoostReturnsAfterThem)
{
    ChainFixture flat, boosted;
    flat.compress();
    boosted.compress();
    flat.boostOneKilohertz (0.0f);
    boosted.boostOneKilohertz (6.0f);

    const auto flatPeak = flat.run (0.5f, 3.0);
    const auto boostedPeak = boosted.run (0.5f, 3.0);

    // The compressor meets the same level either way ...
    EXPECT_NEAR (boosted.chain.getDynamicsMeters()[2], flat.chain.getDynamicsMeters()[2], 0.5f);
    EXPECT_NEAR (boosted.chain.getDynamicsMeters()[3], flat.chain.getDynamicsMeters()[3], 0.5f);
    // ... and the EQ's 6 dB are still there after it.
    EXPECT_NEAR (db (boostedPeak) - db (flatPeak), 6.0f, 0.3f);
}

TEST (ProcessingChain, switchedOffStageFadesOutThenPassesAudioUntouched)
{
    ChainFixture f;
    f.boostOneKilohertz (6.0f);
    f.run (0.25f, 0.5);
    ASSERT_EQ (f.chain.getStageRamp (ProcessingChain::Stage::eq), 1.0f);

    f.chain.setEqSwitches (false, false);
    f.run (0.25f, 0.05);
    // 50 ms is 5 blocks of 480 samples.
    EXPECT_GT (f.chain.getStageRamp (ProcessingChain::Stage::eq), 0.0f) << "still fading after 50 ms";
    f.run (0.25f, 0.05);
    // After 10 blocks (100 ms) the ramp must have reached exactly 0.
    EXPECT_EQ (f.chain.getStageRamp (ProcessingChain::Stage::eq), 0.0f) << "gone after about 74 ms";

    // With the EQ faded out, the 1 kHz tone leaves at its input amplitude of 0.25.
    EXPECT_NEAR (f.run (0.25f, 0.5), 0.25f, 0.01f);
}

TEST (ProcessingChain, cleanupDeltaEndsTheChainAfterTheEq)
{
    ChainFixture f;
    f.chain.setTapeParameters (true, 2, true, 1.0f, 18.0f, 0.0f, 0.0f, 0.45f, 0.0f, 0.0f);
    f.chain.setEqSwitches (true, true);
    f.chain.getEq().cleanupMode = true;
    f.chain.setEqCleanupDelta (true);

    // Nothing is cut at cleanup amounts 0, so the delta is silence: tape, which
    // would add distortion, does not run.
    EXPECT_LT (f.run (0.25f, 0.3), 1.0e-6f);
}
} // namespace chaintest
