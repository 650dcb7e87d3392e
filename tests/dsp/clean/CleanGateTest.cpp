/*
 * Tests the gate as CleanModule sets it up from its amount, and a bare gate: in manual mode
 * threshold and range follow the amount, in automatic mode the tracked threshold stays bounded for
 * any noise level, POST adds a 3 ms delay and LIVE none, and empty blocks leave its state alone.
 * runGate feeds one signal to both channels in blocks and reads gain, reduction and threshold
 * after the last block.
 */
#include "dsp/clean/CleanGate.h"
#include "dsp/clean/CleanModule.h"
#include "dsp/clean/CleanTestSignals.h"

#include <gtest/gtest.h>

#include <cmath>

namespace cleangatetest
{
namespace
{
constexpr double rate = 48000.0;

// Settings of the gate as CleanModule derives them from the amount.
void setAmount (CleanModule& module, float amount, bool automatic)
{
    // Only the amount and the automatic flag vary between tests; every other argument stays fixed,
    // so the gate's settings depend on these two alone.
    module.setCleanParameters (amount, 1.5f, 120.0f, automatic, 0, 120, 0, 0, 40, 0, 0, 20, 0, 0.5f);
}

struct GateRun
{
    float gain = 0.0f;
    float reductionDb = 0.0f;
    float threshold = 0.0f;
    // Starting far outside any real threshold lets the first tracked value replace both extremes;
    // if no block starts past 30 ms, they keep these values.
    float lowestThreshold = 1000.0f;
    float highestThreshold = -1000.0f;
};

// Thresholds are tracked once the 30 ms parameter ramps from prepare are over.
GateRun runGate (CleanGate& gate, const std::vector<float>& input, int blockSize = 32)
{
    GateRun run;
    cleantest::runBlocks ({ input, input }, blockSize, [&] (juce::AudioBuffer<float>& buffer, int start)
    {
        juce::dsp::AudioBlock<float> block (buffer);
        gate.process (block);
        // At 48 kHz, 0.03 s is 1440 samples, so with 32-sample blocks tracking starts with the
        // block whose first sample is 1440.
        if (start < (int) (0.03 * rate))
            return;
        run.lowestThreshold = std::min (run.lowestThreshold, gate.getCurrentThresholdDb());
        run.highestThreshold = std::max (run.highestThreshold, gate.getCurrentThresholdDb());
    });
    // Read after the last block, so these are the run's final values.
    run.gain = gate.getGain();
    run.reductionDb = gate.getReductionDb();
    run.threshold = gate.getCurrentThresholdDb();
    return run;
}

std::vector<float> toneAtDb (float dbfs, int length)
{
    return cleantest::sine (length, rate, 1000.0, std::pow (10.0f, dbfs / 20.0f));
}
} // namespace

TEST (CleanGate, thresholdAndRangeFollowTheAmountInManualMode)
{
    struct Case
    {
        float amount;
        float thresholdDb;   // a * 45 - 70
        float rangeDb;       // -40 - a * 40
        float openToneDb;    // a tone this loud holds the gate open
        float closedToneDb;  // a tone this quiet leaves it at the range floor
    };

    // The open tone is 10 dB above the threshold and the closed tone 20 dB below it, e.g. amount
    // 1: threshold -25, tones -15 and -45.
    for (const auto& c : { Case { 0.0f, -70.0f, -40.0f, -60.0f, -90.0f }, Case { 1.0f, -25.0f, -80.0f, -15.0f, -45.0f } })
    {
        SCOPED_TRACE (c.amount);
        CleanModule module;
        module.prepare ({ rate, 512, 2 });
        setAmount (module, c.amount, false);
        auto& gate = module.getGate();

        // The same gate runs silence, then the open tone, then the closed tone without being
        // prepared again, so each run starts from the state the previous one left.
        const auto silent = runGate (gate, std::vector<float> (48000, 0.0f));
        EXPECT_FLOAT_EQ (silent.threshold, c.thresholdDb);
        EXPECT_NEAR (silent.reductionDb, c.rangeDb, 0.1f);

        const auto open = runGate (gate, toneAtDb (c.openToneDb, 48000));
        EXPECT_NEAR (open.gain, 1.0f, 1.0e-3f);

        const auto closed = runGate (gate, toneAtDb (c.closedToneDb, 96000));
        EXPECT_NEAR (closed.reductionDb, c.rangeDb, 0.1f);
    }
}

TEST (CleanGate, automaticThresholdStaysInItsBounds)
{
    for (const float amount : { 0.0f, 0.5f, 1.0f })
    {
        for (const float noiseDb : { -120.0f, -80.0f, -50.0f, -30.0f, -10.0f })
        {
            SCOPED_TRACE (testing::Message() << "amount " << amount << ", noise " << noiseDb << " dB");
            CleanModule module;
            module.prepare ({ rate, 512, 2 });
            setAmount (module, amount, true);

            auto noise = cleantest::speechLikeNoise (96000, rate, std::pow (10.0f, noiseDb / 20.0f));
            const auto run = runGate (module.getGate(), noise);
            // For amount 0.5 this is -47.5 dB.
            const float amountThreshold = amount * 45.0f - 70.0f;

            EXPECT_GE (run.lowestThreshold, -70.0f);
            // The -28 dB ceiling binds at amount 1 (its own bound would be -21); at amount 0 the
            // bound of -66 dB binds.
            EXPECT_LE (run.highestThreshold, -28.0f);
            EXPECT_LE (run.highestThreshold, amountThreshold + 4.0f + 1.0e-4f);
        }
    }
}

TEST (CleanGate, delaysByThreeMillisecondsInPostAndNotAtAllInLive)
{
    for (const double sampleRate : { 44100.0, 48000.0 })
    {
        for (const bool live : { false, true })
        {
            SCOPED_TRACE (testing::Message() << sampleRate << (live ? " LIVE" : " POST"));
            CleanGate gate;
            gate.prepare ({ sampleRate, 256, 1 });
            gate.setTargets (-70.0f, -40.0f, 1.5f, 120.0f, 100.0f, false);
            gate.setLive (live);

            // 0.003 × 44100 = 132.3 truncates to 132; at 48 kHz it is 144.
            const int expected = live ? 0 : (int) (0.003 * sampleRate);
            EXPECT_EQ (gate.getLatencySamples(), expected);

            const auto input = cleantest::sine ((int) sampleRate, sampleRate, 300.0, 0.3f);
            const auto out = cleantest::runBlocks ({ input }, 256, [&] (juce::AudioBuffer<float>& buffer, int)
            {
                juce::dsp::AudioBlock<float> block (buffer);
                gate.process (block);
            })[0];

            // Right after prepare the gate is closed: the first output is silent.
            EXPECT_EQ (out[0], 0.0f);

            // Only the second half is checked, once the gate has opened; there output equals input
            // shifted by the latency.
            for (int n = (int) sampleRate / 2; n < (int) sampleRate; ++n)
                ASSERT_NEAR (out[(size_t) n], input[(size_t) (n - expected)], 1.0e-4f) << n;
        }
    }
}

TEST (CleanGate, emptyBlocksChangeNothing)
{
    CleanGate gate;
    gate.prepare ({ rate, 64, 2 });
    juce::AudioBuffer<float> empty (2, 0);
    juce::dsp::AudioBlock<float> block (empty);
    gate.process (block);
    // An empty block must not move the gain or reduction from the values prepare leaves.
    EXPECT_EQ (gate.getGain(), 0.0f);
    EXPECT_EQ (gate.getReductionDb(), 0.0f);
}
} // namespace cleangatetest
