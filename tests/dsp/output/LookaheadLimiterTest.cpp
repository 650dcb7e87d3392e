#include "dsp/output/LookaheadLimiter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <utility>
#include <vector>

namespace lookaheadlimitertest
{
namespace
{
constexpr double pi = juce::MathConstants<double>::pi;

juce::dsp::ProcessSpec makeSpec (double rate, int channels = 2, int block = 512)
{
    return { rate, (juce::uint32) block, (juce::uint32) channels };
}

// Runs the whole buffer through the limiter in chunks whose lengths cycle
// through awkward sizes (1 sample included).
void processInChunks (LookaheadLimiter& limiter, juce::AudioBuffer<float>& buffer)
{
    static constexpr int chunkSizes[] = { 1, 7, 64, 480, 33, 512, 2 };
    juce::dsp::AudioBlock<float> whole (buffer);
    size_t start = 0;

    for (int k = 0; start < (size_t) buffer.getNumSamples(); ++k)
    {
        const auto length = juce::jmin ((size_t) chunkSizes[k % 7], (size_t) buffer.getNumSamples() - start);
        limiter.process (whole.getSubBlock (start, length));
        start += length;
    }
}

using Generator = std::function<float (int channel, int index, double rate)>;

juce::AudioBuffer<float> makeSignal (const Generator& generator, double rate, int numSamples, int channels = 2)
{
    juce::AudioBuffer<float> buffer (channels, numSamples);

    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (ch, i, generator (ch, i, rate));

    return buffer;
}

struct HotSignal
{
    const char* name;
    Generator generator; // peak 1.0; the test scales it
};

std::vector<HotSignal> hotSignals()
{
    return {
        { "sine 997 Hz", [] (int ch, int i, double rate) { return (float) std::sin (2.0 * pi * 997.0 * i / rate + ch * 0.3); } },
        { "square 110 Hz", [] (int, int i, double rate) { return std::fmod (i * 110.0 / rate, 1.0) < 0.5 ? 1.0f : -1.0f; } },
        { "drum hits",
          [] (int ch, int i, double rate)
          {
              // A hit every 150 ms: a click-sharp onset, a decaying 60 Hz body and noise.
              const auto period = (int) (0.15 * rate);
              const auto t = (double) (i % period) / rate;
              juce::Random random ((juce::int64) i * 31 + ch);
              const auto body = std::sin (2.0 * pi * 60.0 * t) * std::exp (-t / 0.04);
              const auto noise = (random.nextFloat() * 2.0 - 1.0) * std::exp (-t / 0.01);
              return (float) juce::jlimit (-1.0, 1.0, 0.7 * body + 0.5 * noise + (i % period == 0 ? 1.0 : 0.0));
          } },
        { "sine at fs/4", [] (int, int i, double) { return (float) std::sin (0.5 * pi * i + 0.25 * pi); } },
    };
}
} // namespace

// Inputs up to 24 dB above full scale never leave the limiter above the
// ceiling, at every look-ahead the parameter allows (0..5 ms in 0.1 ms steps).
TEST (LookaheadLimiter, holdsTheCeilingForHotInputsAtEveryLookahead)
{
    for (const double rate : { 44100.0, 48000.0 })
    {
        for (const auto& signal : hotSignals())
        {
            for (const float ceilingDb : { -1.0f, -6.0f })
            {
                for (int tenths = 0; tenths <= 50; ++tenths)
                {
                    LookaheadLimiter limiter;
                    limiter.prepare (makeSpec (rate));
                    limiter.setLookaheadMs ((float) tenths * 0.1f);
                    limiter.setCeilingDb (ceilingDb);
                    limiter.process (juce::dsp::AudioBlock<float>()); // the ceiling ramp starts from -1 dB

                    auto buffer = makeSignal (signal.generator, rate, (int) (0.35 * rate));
                    buffer.applyGain (juce::Decibels::decibelsToGain (24.0f));

                    // Let the ceiling ramp (15 ms) settle before judging.
                    juce::AudioBuffer<float> settle (2, (int) (0.02 * rate));
                    settle.clear();
                    juce::dsp::AudioBlock<float> settleBlock (settle);
                    limiter.process (settleBlock);

                    processInChunks (limiter, buffer);

                    const auto ceiling = juce::Decibels::decibelsToGain (ceilingDb);
                    const auto peak = juce::jmax (buffer.getMagnitude (0, 0, buffer.getNumSamples()),
                                                  buffer.getMagnitude (1, 0, buffer.getNumSamples()));
                    ASSERT_LE (peak, ceiling * (1.0f + 1.0e-6f))
                        << signal.name << " at " << rate << " Hz, ceiling " << ceilingDb << " dB, look-ahead "
                        << tenths * 0.1 << " ms";
                }
            }
        }
    }
}

// The peak is brought down by gain reduction, not by the final clamp: the
// sample of a sudden spike and the sample just before it leave the delay with
// the same gain, so the waveform keeps its shape instead of being flattened.
TEST (LookaheadLimiter, lowersTheGainBeforeASpikeLeavesTheDelay)
{
    const double rate = 48000.0;
    const int spikeAt = 2400;

    for (const float lookaheadMs : { 0.1f, 0.5f, 2.0f, 5.0f })
    {
        LookaheadLimiter limiter;
        limiter.prepare (makeSpec (rate, 1));
        limiter.setLookaheadMs (lookaheadMs);
        const auto lookahead = limiter.getLatencySamples();

        auto input = makeSignal ([] (int, int i, double r) { return 0.3f * (float) std::sin (2.0 * pi * 200.0 * i / r + 0.5); },
                                 rate, 6000, 1);
        input.setSample (0, spikeAt, 8.0f);
        input.setSample (0, spikeAt - 1, 0.3f);
        auto output = input;
        processInChunks (limiter, output);

        const auto ceiling = juce::Decibels::decibelsToGain (-1.0f);
        const auto spikeOut = output.getSample (0, spikeAt + lookahead);
        const auto gainAtSpike = spikeOut / 8.0f;
        const auto gainBefore = output.getSample (0, spikeAt - 1 + lookahead) / 0.3f;

        EXPECT_LE (std::abs (spikeOut), ceiling * (1.0f + 1.0e-6f)) << lookaheadMs << " ms";
        EXPECT_NEAR (gainAtSpike, gainBefore, 1.0e-4f) << lookaheadMs << " ms: the spike was clamped, not limited";
    }
}

// A sustained hot sine comes out as a sine at the ceiling, not a clipped one.
TEST (LookaheadLimiter, sustainedHotSineKeepsItsShape)
{
    const double rate = 48000.0;
    LookaheadLimiter limiter;
    limiter.prepare (makeSpec (rate, 1));
    const auto lookahead = limiter.getLatencySamples();

    auto input = makeSignal ([] (int, int i, double r) { return 8.0f * (float) std::sin (2.0 * pi * 1000.0 * i / r); }, rate, 9600, 1);
    auto output = input;
    processInChunks (limiter, output);

    float lowest = 1.0e9f, highest = 0.0f;

    for (int i = 4800; i < 9600; ++i)
    {
        const auto x = input.getSample (0, i - lookahead);

        if (std::abs (x) > 1.0f)
        {
            const auto impliedGain = output.getSample (0, i) / x;
            lowest = juce::jmin (lowest, impliedGain);
            highest = juce::jmax (highest, impliedGain);
        }
    }

    EXPECT_LT (highest / lowest, 1.002f);
    EXPECT_NEAR (limiter.getReportedReductionDb(), -1.0f - 18.06f, 0.1f);
}

// The delay equals the reported look-ahead; LIVE and a look-ahead of 0 add none.
TEST (LookaheadLimiter, delayEqualsTheReportedLookahead)
{
    struct Case
    {
        double rate;
        float lookaheadMs;
        bool live;
        int expected;
    };

    const Case cases[] = {
        { 44100.0, 5.0f, false, 221 },  // round(220.5) rounds half away from zero
        { 48000.0, 2.0f, false, 96 },
        { 48000.0, 0.1f, false, 5 },
        { 48000.0, 0.0f, false, 0 },
        { 48000.0, 5.0f, true, 0 },
        { 22050.0, 5.0f, false, 110 },
        { 192000.0, 5.0f, false, 960 },
        { 96000.0, 3.3f, false, 317 },
    };

    for (const auto& c : cases)
    {
        LookaheadLimiter limiter;
        limiter.prepare (makeSpec (c.rate));
        limiter.setLookaheadMs (c.lookaheadMs);
        limiter.setLive (c.live);
        EXPECT_EQ (limiter.getLatencySamples(), c.expected) << c.rate << " Hz, " << c.lookaheadMs << " ms";
        EXPECT_LE (limiter.getLatencySamples(), limiter.getMaximumLookaheadSamples());

        juce::AudioBuffer<float> buffer (2, 2000);
        buffer.clear();
        buffer.setSample (0, 10, 0.5f);
        buffer.setSample (1, 10, -0.25f);
        processInChunks (limiter, buffer);

        EXPECT_FLOAT_EQ (buffer.getSample (0, 10 + c.expected), 0.5f) << c.rate << " Hz, " << c.lookaheadMs << " ms";
        EXPECT_FLOAT_EQ (buffer.getSample (1, 10 + c.expected), -0.25f);
        EXPECT_FLOAT_EQ (buffer.getMagnitude (0, 0, 2000), 0.5f) << "nothing else comes out";
    }
}

// A change of look-ahead moves the output in time: it crossfades from the old
// alignment to the new over at least 10 ms, without a step, and a change
// asked for while a fade runs follows once it has ended. Below the ceiling the
// output is the input delayed, so each alignment can be checked exactly.
TEST (LookaheadLimiter, lookaheadChangesCrossfadeBetweenAlignments)
{
    const double rate = 48000.0;
    const auto input = [rate] (int i) { return 0.5f * (float) std::sin (2.0 * pi * 220.0 * i / rate); };

    LookaheadLimiter limiter;
    limiter.prepare (makeSpec (rate, 1));
    limiter.setLookaheadMs (0.0f);

    constexpr int block = 64, total = 9600, firstChange = 1024, secondChange = 1280;
    juce::AudioBuffer<float> buffer (1, total);
    for (int i = 0; i < total; ++i)
        buffer.setSample (0, i, input (i));

    juce::dsp::AudioBlock<float> whole (buffer);
    for (int start = 0; start < total; start += block)
    {
        if (start == firstChange)
            limiter.setLookaheadMs (5.0f);
        if (start == secondChange)
            limiter.setLookaheadMs (2.0f);
        limiter.process (whole.getSubBlock ((size_t) start, (size_t) block));
    }

    const auto fadeLength = (int) std::lround (LookaheadLimiter::alignmentFadeSeconds * rate);
    ASSERT_GE (fadeLength, (int) (0.01 * rate));
    const auto delayedBy = [&] (int i, int delay) { return i >= delay ? input (i - delay) : 0.0f; };

    for (int i = 0; i < firstChange; ++i)
        ASSERT_EQ (buffer.getSample (0, i), input (i)) << i;

    // The first fade runs whole to 5 ms (240 samples); the 2 ms (96 samples)
    // follows it from the next block on.
    const auto firstEnd = firstChange + fadeLength;
    const auto secondStart = (firstEnd + block - 1) / block * block;
    ASSERT_LT (firstEnd, secondStart);
    for (int i = firstEnd; i < secondStart; ++i)
        ASSERT_NEAR (buffer.getSample (0, i), delayedBy (i, 240), 1.0e-6f) << i;
    for (int i = secondStart + fadeLength; i < total; ++i)
        ASSERT_NEAR (buffer.getSample (0, i), delayedBy (i, 96), 1.0e-6f) << i;

    // No sample steps further than the input itself moves in a sample, plus the
    // change the fade's weights make (the two alignments differ by at most 1).
    const auto inputStep = (float) (0.5 * 2.0 * pi * 220.0 / rate);
    const auto weightStep = (float) (pi / fadeLength);
    for (int i = 1; i < total; ++i)
        ASSERT_LE (std::abs (buffer.getSample (0, i) - buffer.getSample (0, i - 1)), inputStep + weightStep) << i;

    EXPECT_EQ (limiter.getLatencySamples(), 96) << "the reported delay is the one asked for";
}

TEST (LookaheadLimiter, offPassesTheSignalUntouchedAndReportsNothing)
{
    LookaheadLimiter limiter;
    limiter.prepare (makeSpec (48000.0));
    limiter.setOn (false);
    EXPECT_EQ (limiter.getLatencySamples(), 0);

    auto input = makeSignal ([] (int, int i, double) { return 3.0f * (float) std::sin (0.01 * i); }, 48000.0, 1000);
    auto output = input;
    processInChunks (limiter, output);

    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ (output.getSample (0, i), input.getSample (0, i));

    EXPECT_EQ (limiter.getReportedReductionDb(), 0.0f);
}

// Audio held in the delay while the limiter was off is stale: switching it on
// again starts from silence instead of replaying it.
TEST (LookaheadLimiter, switchingOnAgainDoesNotReplayOldAudio)
{
    LookaheadLimiter limiter;
    limiter.prepare (makeSpec (48000.0));
    limiter.setLookaheadMs (5.0f);

    auto loud = makeSignal ([] (int, int i, double) { return 0.5f * (float) std::sin (0.05 * i); }, 48000.0, 1000);
    processInChunks (limiter, loud);
    limiter.setOn (false);
    processInChunks (limiter, loud);
    limiter.setOn (true);

    juce::AudioBuffer<float> silence (2, 1000);
    silence.clear();
    processInChunks (limiter, silence);
    EXPECT_EQ (silence.getMagnitude (0, 1000), 0.0f);
}

// A full-scale sine at a quarter of the rate has samples at -3 dB but peaks at
// 0 dB between them; the detector sees the peak between the samples.
TEST (LookaheadLimiter, detectsPeaksBetweenSamples)
{
    LookaheadLimiter limiter;
    limiter.prepare (makeSpec (48000.0));
    auto buffer = makeSignal (hotSignals()[3].generator, 48000.0, 4800);
    processInChunks (limiter, buffer);

    EXPECT_LT (limiter.getReportedReductionDb(), -0.2f) << "samples alone (-3 dB) sit below the knee";
}

// After a long stretch of limiting the gain comes back at three times the
// release time instead of at half of it (until the limiting time has run down).
TEST (LookaheadLimiter, releaseSlowsAfterLongLimiting)
{
    const double rate = 48000.0;

    auto recoveryMs = [rate] (double burstSeconds)
    {
        LookaheadLimiter limiter;
        limiter.prepare (makeSpec (rate, 1));
        limiter.setReleaseMs (100.0f);

        auto burst = makeSignal ([] (int, int i, double r) { return 4.0f * (float) std::sin (2.0 * pi * 1000.0 * i / r); },
                                 rate, (int) (burstSeconds * rate), 1);
        processInChunks (limiter, burst);

        juce::AudioBuffer<float> quiet (1, 48);
        for (int block = 0; block < 3000; ++block)
        {
            for (int i = 0; i < 48; ++i)
                quiet.setSample (0, i, 0.01f * (float) std::sin (0.1 * (block * 48 + i)));

            juce::dsp::AudioBlock<float> b (quiet);
            limiter.process (b);

            if (limiter.getReportedReductionDb() > -1.0f)
                return block; // 1 ms per block
        }

        return 3000;
    };

    const auto afterShortBurst = recoveryMs (0.004);
    const auto afterLongBurst = recoveryMs (0.2);
    EXPECT_GT (afterLongBurst, afterShortBurst * 3 / 2);
    EXPECT_LT (afterLongBurst, 3000);
}

// Gain never falls below -24 dB; a block without samples or channels is harmless.
TEST (LookaheadLimiter, reductionIsBoundedAndEmptyBlocksAreHarmless)
{
    LookaheadLimiter limiter;
    limiter.prepare (makeSpec (48000.0));
    juce::dsp::AudioBlock<float> empty;
    limiter.process (empty);

    auto buffer = makeSignal ([] (int, int i, double) { return 1000.0f * (float) std::sin (0.2 * i); }, 48000.0, 4800);
    processInChunks (limiter, buffer);
    EXPECT_FLOAT_EQ (limiter.getReportedReductionDb(), 20.0f * std::log10 (LookaheadLimiter::minimumGain));
    EXPECT_LE (buffer.getMagnitude (0, 4800), juce::Decibels::decibelsToGain (-1.0f) * 1.000001f);

    // NaN input does not poison the running gain.
    buffer.setSample (0, 0, std::numeric_limits<float>::quiet_NaN());
    processInChunks (limiter, buffer);
    auto quiet = makeSignal ([] (int, int i, double) { return 0.1f * (float) std::sin (0.2 * i); }, 48000.0, 48000);
    processInChunks (limiter, quiet);
    EXPECT_NEAR (quiet.getMagnitude (0, 24000, 24000), 0.1f, 0.002f);
}

// A steady level settles at the gain curve: unity below the 3 dB knee, the
// quadratic knee inside it and exactly the ceiling above it. Levels step
// through and just around both ends of the knee, for two ceilings (reached
// through the ceiling ramp).
TEST (LookaheadLimiter, steadyLevelsSettleOnTheKneeCurve)
{
    for (const float ceilingDb : { -1.0f, -6.0f })
    {
        for (float offsetDb = -2.0f; offsetDb <= 2.01f; offsetDb += 0.125f)
        {
            for (const float nudgeDb : { -0.001f, 0.0f, 0.001f })
            {
                const auto levelDb = ceilingDb + offsetDb + nudgeDb;
                LookaheadLimiter limiter;
                limiter.prepare (makeSpec (48000.0, 1));
                limiter.setCeilingDb (ceilingDb);
                const auto level = std::pow (10.0f, levelDb / 20.0f);
                auto buffer = makeSignal ([level] (int, int, double) { return level; }, 48000.0, 9600, 1);
                processInChunks (limiter, buffer);

                const auto over = juce::jlimit (0.0f, 3.0f, offsetDb + nudgeDb + 1.5f);
                const auto expectedDb = offsetDb + nudgeDb >= 1.5f ? ceilingDb : levelDb - over * over / 6.0f;
                const auto outputDb = 20.0f * std::log10 (buffer.getSample (0, 9599));
                EXPECT_NEAR (outputDb, expectedDb, 2.0e-3f) << ceilingDb << " " << levelDb;
            }
        }
    }
}

// The block is taken in stretches and the peak estimate runs several samples
// (or, past four channels, one sample) at a time: the output must be the same
// sample for sample whatever the chunking, and a fifth silent channel must not
// change the other four. Hot drum hits make the gain move all the time.
TEST (LookaheadLimiter, outputDoesNotDependOnChunkingOrChannelCount)
{
    const auto rate = 48000.0;
    const auto drums = hotSignals()[2].generator;
    const auto hot = [&drums] (int ch, int i, double r) { return ch < 4 ? 4.0f * drums (ch, i, r) : 0.0f; };

    const auto run = [&] (float lookaheadMs, int channels, bool chunked)
    {
        LookaheadLimiter limiter;
        limiter.prepare (makeSpec (rate, channels));
        limiter.setCeilingDb (-1.0f);
        limiter.setLookaheadMs (lookaheadMs);
        auto buffer = makeSignal (hot, rate, 9000, channels);

        if (chunked)
        {
            processInChunks (limiter, buffer);
        }
        else
        {
            juce::dsp::AudioBlock<float> whole (buffer);
            for (size_t start = 0; start < 9000; start += 3000)
                limiter.process (whole.getSubBlock (start, 3000));
        }

        return buffer;
    };

    for (const float lookaheadMs : { 0.0f, 0.1f, 2.0f, 5.0f })
    {
        const auto reference = run (lookaheadMs, 4, false);

        for (const auto& [channels, chunked] : { std::pair { 4, true }, std::pair { 5, false }, std::pair { 5, true } })
        {
            const auto other = run (lookaheadMs, channels, chunked);

            for (int ch = 0; ch < 4; ++ch)
                for (int i = 0; i < 9000; ++i)
                    ASSERT_EQ (other.getSample (ch, i), reference.getSample (ch, i))
                        << lookaheadMs << " ms, " << channels << " channels, chunked " << chunked << ", channel " << ch << ", sample " << i;
        }
    }
}
} // namespace lookaheadlimitertest
