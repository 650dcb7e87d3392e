/*
 * Drives GrainPitchShifter directly, writing the period hint before every block, and checks
 * several things: the sizes prepare derives from the sample rate, that a three-harmonic tone's
 * fundamental moves by the ratio, that ratio 1 returns the input exactly getLatency samples late,
 * that silence stays silent, and that reset followed by one long call reproduces the output of
 * many short calls. Helpers build the test tone, run a fresh shifter block by block, and find
 * spectral peaks with a Hann-windowed 8192-point FFT taken one second into the output, well past
 * the latency.
 */
#include "effects/GrainPitchShifter.h"
#include "support/AllocationCounter.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace grainpitchshiftertest
{
// The pitch-synchronous grain shifter, driven directly with a known period hint.

namespace
{
// A periodic tone whose fundamental at 0.3 outweighs its phase-offset second and third harmonics
// at 0.12 and 0.06, so peaks() has several partials to choose between.
std::vector<float> voice (double rate, double hz, int length)
{
    std::vector<float> out ((size_t) length);
    for (int i = 0; i < length; ++i)
    {
        const auto phase = 6.283185307179586 * hz * i / rate;
        out[(size_t) i] = (float) (0.3 * std::sin (phase) + 0.12 * std::sin (2.0 * phase + 0.4) + 0.06 * std::sin (3.0 * phase + 1.1));
    }
    return out;
}

// Runs a fresh shifter over a copy of the input in blocks of `block` samples, with a shorter last
// block when the length is not a multiple, and writes periodHint before each block; with the
// default of 256, 96000 samples make 375 full blocks.
std::vector<float> shift (double rate, const std::vector<float>& input, float ratio, float hint, int block = 256)
{
    GrainPitchShifter shifter;
    shifter.prepare (rate);
    shifter.ratio = ratio;
    auto out = input;
    for (int start = 0; start < (int) out.size(); start += block)
    {
        shifter.periodHint = hint;
        shifter.process (out.data() + start, std::min (block, (int) out.size() - start));
    }
    return out;
}

// At 48 kHz each of the 8192 bins spans 48000/8192 ≈ 5.86 Hz, so the 1.5-bin tolerances below are
// about 8.8 Hz; x must hold start + 8192 samples, and the tests pass start = rate on two seconds
// of audio.
constexpr int fftOrder = 13, fftSize = 1 << fftOrder;

// Magnitudes of the Hann-windowed FFT of fftSize samples from `start`.
std::vector<float> spectrum (const std::vector<float>& x, int start)
{
    // performFrequencyOnlyForwardTransform works in place on 2·fftSize floats and leaves
    // magnitudes in the first half; for real input the upper bins mirror the lower ones, so the
    // resize keeps bins from 0 up to just under Nyquist.
    juce::dsp::FFT fft (fftOrder);
    std::vector<float> data (2 * fftSize, 0.0f);
    for (int i = 0; i < fftSize; ++i)
        data[(size_t) i] = x[(size_t) (start + i)] * (0.5f - 0.5f * (float) std::cos (6.283185307179586 * i / fftSize));
    fft.performFrequencyOnlyForwardTransform (data.data());
    data.resize (fftSize / 2);
    return data;
}

struct Peaks
{
    double strongestHz, lowestHz;  // lowest: the first peak above a tenth of the strongest
};

Peaks peaks (const std::vector<float>& x, int start, double rate)
{
    const auto m = spectrum (x, start);
    // Bin 0 (DC) is never chosen, and ties keep the lower bin.
    int best = 1;
    for (int k = 2; k < (int) m.size(); ++k)
        if (m[(size_t) k] > m[(size_t) best])
            best = k;
    int lowest = best;
    // Scans upward for the first local maximum above a tenth of the strongest; k stays below best,
    // so k + 1 is always in range, and when no bin qualifies lowest stays at best. Example: a 100
    // Hz fundamental at 48 kHz sits near bin 17 (100 / 5.86).
    for (int k = 2; k < best; ++k)
        if (m[(size_t) k] > 0.1f * m[(size_t) best] && m[(size_t) k] >= m[(size_t) (k - 1)] && m[(size_t) k] >= m[(size_t) (k + 1)])
        {
            lowest = k;
            break;
        }
    // Bin index times rate/fftSize gives Hz.
    return { best * rate / fftSize, lowest * rate / fftSize };
}

struct Sizes
{
    double rate;
    int maxPeriod, minPeriod, latency, ring;
};
} // namespace

TEST (GrainPitchShifter, SizesFollowTheRate)
{
    // In every row latency is five times maxPeriod (2940 = 5·588, 535 = 5·107, 20 = 5·4). The rate
    // −1 gets the same sizes as 44100, and at 300 Hz the minimum and maximum periods meet at 4.
    for (const auto& s : { Sizes { 44100.0, 588, 40, 2940, 16384 }, Sizes { 48000.0, 640, 43, 3200, 32768 },
                           Sizes { -1.0, 588, 40, 2940, 16384 }, Sizes { 8000.0, 107, 7, 535, 16384 },
                           Sizes { 300.0, 4, 4, 20, 16384 } })
    {
        GrainPitchShifter shifter;
        shifter.prepare (s.rate);
        EXPECT_EQ (shifter.getMaxPeriod(), s.maxPeriod) << s.rate;
        EXPECT_EQ (shifter.getMinPeriod(), s.minPeriod) << s.rate;
        EXPECT_EQ (shifter.getLatency(), s.latency) << s.rate;
        EXPECT_EQ (shifter.getRingSize(), s.ring) << s.rate;

        // Any rate runs: a few seconds of noise at ratio 2 stay finite.
        shifter.ratio = 2.0f;
        // Uniform noise in [−0.5, 0.5): seed >> 8 keeps 24 bits, which are divided by 2^24. All
        // 20000 samples go through in a single call.
        std::vector<float> noise (20000);
        uint32_t seed = 1;
        for (auto& x : noise)
        {
            seed = seed * 1664525u + 1013904223u;
            x = (float) (seed >> 8) / 16777216.0f - 0.5f;
        }
        shifter.process (noise.data(), (int) noise.size());
        for (const auto x : noise)
            ASSERT_TRUE (std::isfinite (x)) << s.rate;
    }
}

struct ShiftCase
{
    double rate;
    float ratio;
    double fundamentalHz;
    double strongestHz;  // grains keep the spectral envelope, so going down the strongest stays put
};

TEST (GrainPitchShifter, MovesTheFundamentalByTheRatio)
{
    // The input is a 200 Hz tone and the hint is its period, rate/200 samples (240 at 48 kHz).
    // Going down an octave puts the harmonics at 100, 200, 300 Hz, and the strongest stays at 200
    // Hz. The last case is seven semitones up: 200·2^(7/12) ≈ 299.66 Hz.
    for (const auto& c : { ShiftCase { 48000.0, 2.0f, 400.0, 400.0 }, ShiftCase { 44100.0, 2.0f, 400.0, 400.0 },
                           ShiftCase { 48000.0, 0.5f, 100.0, 200.0 },
                           ShiftCase { 48000.0, std::pow (2.0f, 7.0f / 12.0f), 299.66, 299.66 } })
    {
        const auto in = voice (c.rate, 200.0, (int) c.rate * 2);
        const auto out = shift (c.rate, in, c.ratio, (float) (c.rate / 200.0));
        const auto binHz = c.rate / fftSize;
        // Analysis starts one second in, long after the latency has passed.
        const auto found = peaks (out, (int) c.rate, c.rate);
        EXPECT_NEAR (found.lowestHz, c.fundamentalHz, 1.5 * binHz) << c.rate << " Hz, ratio " << c.ratio;
        EXPECT_NEAR (found.strongestHz, c.strongestHz, 1.5 * binHz) << c.rate << " Hz, ratio " << c.ratio;
    }
}

// Ratio 1 gives the input back, exactly `latency` samples late: the delay with
// the least error against the input is the reported one. The voice's period is
// a whole number of samples, so every grain lands on its own mark.
TEST (GrainPitchShifter, RatioOneIsTheInputDelayedByTheLatency)
{
    for (const double rate : { 44100.0, 48000.0 })
    {
        // A tone of rate/200 Hz has a period of exactly 200 samples, which is also the hint;
        // blocks of 160 deliberately do not line up with that period.
        const auto in = voice (rate, rate / 200.0, (int) rate * 2);
        const auto out = shift (rate, in, 1.0f, 200.0f, 160);
        // A fresh shifter prepared at the same rate supplies the latency to compare against.
        GrainPitchShifter probe;
        probe.prepare (rate);
        const auto latency = probe.getLatency();

        // Squared error between the output and the input shifted by lag, over 9600 samples
        // starting one second in; i − lag stays non-negative because lag is at most latency + 30
        // and i starts at rate.
        const auto errorAt = [&] (int lag) {
            double e = 0.0;
            for (int i = (int) rate; i < (int) rate + 9600; ++i)
                e += std::pow ((double) out[(size_t) i] - (double) in[(size_t) (i - lag)], 2.0);
            return e;
        };

        // Searches ±30 samples around the latency; the strict < keeps the earliest lag among equal
        // errors.
        int bestLag = latency - 30;
        for (int lag = latency - 30; lag <= latency + 30; ++lag)
            if (errorAt (lag) < errorAt (bestLag))
                bestLag = lag;
        EXPECT_EQ (bestLag, latency) << rate;

        double power = 0.0;
        for (int i = (int) rate; i < (int) rate + 9600; ++i)
            power += (double) in[(size_t) i] * in[(size_t) i];
        // Besides being the best lag, the error there must be under 1% of the input's power in the
        // same window.
        EXPECT_LT (errorAt (latency), 0.01 * power) << rate;

        // Every sample before the latency must be exactly zero, not merely small.
        for (int i = 0; i < latency; ++i)
            ASSERT_EQ (out[(size_t) i], 0.0f) << "sample " << i << " before the latency, " << rate;
    }
}

TEST (GrainPitchShifter, SilenceInSilenceOut)
{
    for (const float ratio : { 0.5f, 1.0f, 2.0f })
    {
        // Two seconds of zeros at 48 kHz must come out exactly zero when shifting down, at unity
        // and up.
        const auto out = shift (48000.0, std::vector<float> (96000, 0.0f), ratio, 240.0f);
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ (out[i], 0.0f) << "sample " << i << ", ratio " << ratio;
    }
}

// After reset the shifter starts over: its output matches a fresh one's.
TEST (GrainPitchShifter, ResetForgetsThePastAndProcessDoesNotAllocate)
{
    // One second of a 180 Hz tone at 48 kHz.
    const auto in = voice (48000.0, 180.0, 48000);
    GrainPitchShifter shifter;
    shifter.prepare (48000.0);
    shifter.ratio = 1.5f;
    auto first = in;
    {
        // Allocations are counted only while the counter is in scope, and the count is checked
        // only when allocationCounting is on.
        testsupport::ScopedAllocationCounter counter;
        for (int start = 0; start < (int) first.size(); start += 512)
            shifter.process (first.data() + start, 512 < (int) first.size() - start ? 512 : (int) first.size() - start);
        if (testsupport::allocationCounting)
        {
            EXPECT_EQ (counter.count(), 0);
        }
    }

    // reset must leave ratio alone. Neither run sets periodHint, and the second run is a single
    // 48000-sample call, so the exact match also shows that block size does not change the output.
    shifter.reset();
    EXPECT_EQ (shifter.ratio, 1.5f);
    auto second = in;
    shifter.process (second.data(), (int) second.size());
    EXPECT_EQ (second, first);
}
} // namespace grainpitchshiftertest
