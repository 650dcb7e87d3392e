/*
 * Checks extractBreathFeatures, which turns a window of samples at 44.1 kHz into 22 values
 * addressed by BreathFeatures::Index. The values are level and envelope figures, RMS per quarter,
 * zero crossing rate, and spectral shape. The cases pin down the floors on silence, which input is
 * refused, how windows split into quarters, and how crossings and envelope times are counted. They
 * also check that the spectral values match a direct transform.
 */
#include "analysis/BreathFeatures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>

namespace breathfeaturestest
{
namespace
{
using F = BreathFeatures::Index;
// Features are only produced at this rate.
constexpr double rate = 44100.0;

std::vector<float> featuresOf (const std::vector<float>& x, double sampleRate = rate)
{
    return extractBreathFeatures (x.data(), static_cast<int32_t> (x.size()), sampleRate);
}

// A sine at hz sampled at 44100, with amplitude 0.5 by default.
std::vector<float> sine (double hz, int n, float amplitude = 0.5f)
{
    std::vector<float> x (static_cast<size_t> (n));
    for (int i = 0; i < n; ++i)
        x[static_cast<size_t> (i)] = amplitude * static_cast<float> (std::sin (2.0 * M_PI * hz * i / rate));
    return x;
}
} // namespace

TEST (BreathFeatures, silentWindowGivesTheFloorValues)
{
    // Silence sits on the floors. The peak is 1e-12, and the RMS is 1e-6, the square root of 1e-12
    // added to a zero mean square. The level sits within 1e-4 above -120, which is 20·log10 of
    // 1e-6.
    const auto f = featuresOf (std::vector<float> (1000, 0.0f));
    ASSERT_EQ (f.size(), 22u);
    EXPECT_FLOAT_EQ (f[F::duration], 1000.0f / 44100.0f);
    EXPECT_FLOAT_EQ (f[F::peak], 1e-12f);
    EXPECT_FLOAT_EQ (f[F::rms], 1e-6f);
    EXPECT_NEAR (f[F::level], -119.99999f, 1e-4f);
    EXPECT_GT (f[F::level], -120.0f);
    for (auto i : { F::onset, F::release, F::activeTime, F::centroid, F::rolloff85, F::rolloff95, F::lowShare,
                    F::lowMidShare, F::midShare, F::highShare, F::zeroCrossingRate })
        EXPECT_EQ (f[i], 0.0f) << "feature " << i;
    // With no sample reaching half the peak, the attack time spans the whole window.
    EXPECT_FLOAT_EQ (f[F::attackTime], f[F::duration]);
    EXPECT_NEAR (f[F::flatness], 1.0f, 1e-5f);
}

TEST (BreathFeatures, refusesNullEmptyAndOtherRates)
{
    const std::vector<float> x (64, 0.1f);
    EXPECT_TRUE (extractBreathFeatures (nullptr, 64, rate).empty());
    EXPECT_TRUE (extractBreathFeatures (x.data(), 0, rate).empty());
    EXPECT_TRUE (extractBreathFeatures (x.data(), -1, rate).empty());
    // A rate is accepted only when it rounds to 44100: 44100.4 and 44099.5 pass, while 44100.6 and
    // 48000 do not.
    EXPECT_TRUE (featuresOf (x, 48000.0).empty());
    EXPECT_TRUE (featuresOf (x, 44100.6).empty());
    EXPECT_EQ (featuresOf (x, 44100.4).size(), 22u);
    EXPECT_EQ (featuresOf (x, 44099.5).size(), 22u);
}

TEST (BreathFeatures, singleSampleHasOneBinAndOnlyALastQuarter)
{
    // One sample at 0.5 has no step to cross. Split by integer division, only the fourth quarter
    // is non-empty, with RMS sqrt (0.25 + 1e-12). Its attack is 0 because the first sample is the
    // peak, and its active time is one sample.
    const auto f = featuresOf ({ 0.5f });
    ASSERT_EQ (f.size(), 22u);
    EXPECT_EQ (f[F::zeroCrossingRate], 0.0f);
    EXPECT_EQ (f[F::centroid], 0.0f);
    EXPECT_EQ (f[F::rmsQuarter1], 0.0f);
    EXPECT_EQ (f[F::rmsQuarter2], 0.0f);
    EXPECT_EQ (f[F::rmsQuarter3], 0.0f);
    EXPECT_FLOAT_EQ (f[F::rmsQuarter4], std::sqrt (0.25f + 1e-12f));
    EXPECT_FLOAT_EQ (f[F::attackTime], 0.0f);
    EXPECT_FLOAT_EQ (f[F::activeTime], 1.0f / 44100.0f);
}

TEST (BreathFeatures, quartersSplitByIntegerDivision)
{
    std::vector<float> x (10);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = static_cast<float> (i + 1);
    const auto f = featuresOf (x);
    // Reference RMS over [b, e) with the same 1e-12 term. Quarter bounds 10·k/4 give 0, 2, 5, 7,
    // 10.
    const auto rms = [&] (int b, int e) {
        double s = 0;
        for (int i = b; i < e; ++i)
            s += x[static_cast<size_t> (i)] * x[static_cast<size_t> (i)];
        return static_cast<float> (std::sqrt (s / (e - b) + 1e-12));
    };
    EXPECT_FLOAT_EQ (f[F::rmsQuarter1], rms (0, 2));
    EXPECT_FLOAT_EQ (f[F::rmsQuarter2], rms (2, 5));
    EXPECT_FLOAT_EQ (f[F::rmsQuarter3], rms (5, 7));
    EXPECT_FLOAT_EQ (f[F::rmsQuarter4], rms (7, 10));
}

TEST (BreathFeatures, zeroCrossingRateCountsHalfStepsThroughZero)
{
    // A sign change counts 1 and a step onto or off zero counts ½, divided by the n - 1 steps: 3/3
    // = 1, (½ + ½)/2 = 0.5, and 0/2 = 0.
    const struct { std::vector<float> x; float rate; } cases[] = {
        { { 1.0f, -1.0f, 1.0f, -1.0f }, 1.0f },
        { { 1.0f, 0.0f, -1.0f }, 0.5f },
        { { 1.0f, 2.0f, 3.0f }, 0.0f },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (featuresOf (c.x)[F::zeroCrossingRate], c.rate);
}

TEST (BreathFeatures, envelopeTimesFollowTheTenthAndHalfPeakCrossings)
{
    // The peak is 1 at 30, so a tenth is 0.1. The first and last samples over that, by magnitude,
    // are 20 and 70, giving onset 0.2, release 0.7 (as fractions of 100 samples) and 51 active
    // samples. The attack runs 30 samples, from the window start to the first sample at half the
    // peak.
    std::vector<float> x (100, 0.0f);
    x[20] = 0.2f; // above a tenth of the peak, below half
    x[30] = 1.0f;
    x[70] = -0.15f;
    const auto f = featuresOf (x);
    EXPECT_FLOAT_EQ (f[F::peak], 1.0f);
    EXPECT_FLOAT_EQ (f[F::onset], 0.2f);
    EXPECT_FLOAT_EQ (f[F::release], 0.7f);
    EXPECT_FLOAT_EQ (f[F::activeTime], 51.0f / 44100.0f);
    EXPECT_FLOAT_EQ (f[F::attackTime], 30.0f / 44100.0f);
}

TEST (BreathFeatures, sineConcentratesAtItsFrequency)
{
    const auto f = featuresOf (sine (1000.0, 4096));
    EXPECT_NEAR (f[F::centroid], 1000.0f, 40.0f);
    EXPECT_NEAR (f[F::rolloff85], 1000.0f, 30.0f);
    EXPECT_GT (f[F::lowMidShare] + f[F::midShare], 0.85f); // 1 kHz lies on the band edge
    EXPECT_GT (featuresOf (sine (2500.0, 4096))[F::midShare], 0.85f);
    EXPECT_LT (f[F::flatness], 0.1f);
    // A sine's RMS is amplitude/√2, so its crest (peak over RMS) is √2.
    EXPECT_NEAR (f[F::rms], 0.5f / std::sqrt (2.0f), 1e-3f);
    EXPECT_NEAR (f[F::crest], std::sqrt (2.0f), 1e-2f);
}

// The FFT path against a direct DFT of the same Hann-windowed, zero-padded window.
TEST (BreathFeatures, spectralFeaturesMatchADirectTransform)
{
    std::mt19937 rng (7);
    std::normal_distribution<float> noise (0.0f, 0.3f);
    std::vector<float> x (100);
    for (auto& v : x)
        v = noise (rng);

    // 100 samples zero-padded to 128 give bins 0..64, about 344.5 Hz apart. This Hann window
    // divides by n - 1.
    const int n = 100, size = 128;
    std::vector<double> mag (size / 2 + 1);
    for (int k = 0; k <= size / 2; ++k)
    {
        std::complex<double> sum;
        for (int i = 0; i < n; ++i)
        {
            const double w = 0.5 - 0.5 * std::cos (2.0 * M_PI * i / (n - 1));
            sum += x[static_cast<size_t> (i)] * w * std::polar (1.0, -2.0 * M_PI * k * i / size);
        }
        mag[static_cast<size_t> (k)] = std::abs (sum);
    }
    // The centroid is the magnitude-weighted mean frequency, and the flatness is the geometric
    // over the arithmetic mean of the magnitudes. The high share is the magnitude from 5 kHz up to
    // 16 kHz over the total.
    double total = 0, weighted = 0, logSum = 0, high = 0;
    for (int k = 0; k <= size / 2; ++k)
    {
        const auto m = mag[static_cast<size_t> (k)], hz = k * rate / size;
        total += m;
        weighted += hz * m;
        logSum += std::log (m + 1e-12);
        if (hz >= 5000 && hz < 16000)
            high += m;
    }
    const double bins = size / 2 + 1;

    const auto f = featuresOf (x);
    EXPECT_NEAR (f[F::centroid], weighted / total, 1e-3 * weighted / total);
    EXPECT_NEAR (f[F::flatness], std::exp (logSum / bins) / (total / bins), 1e-4);
    EXPECT_NEAR (f[F::highShare], high / total, 1e-4);
}
} // namespace breathfeaturestest
