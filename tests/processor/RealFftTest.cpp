/*
 * Checks the real-input transform against a direct summation in double for many lengths, and
 * checks that its inverse returns the input scaled by the length. Further tests cover the step
 * count, a length-two case, an exact bin hit, and running the transform one step at a time. The
 * transform is shifted by half a bin: bin k sits at k + 0.5 cycles per length. A length-a input
 * therefore gives a/2 complex bins, with no separate DC or Nyquist bin.
 */
#include "processor/RealFft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <string>
#include <vector>

namespace realffttest
{
namespace
{
constexpr double twoPi = 6.283185307179586;

// Produces uniform noise in [-1, 1) from a fixed seed, so every run sees the same input for a
// given length.
std::vector<float> noise (size_t n, unsigned seed)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    std::vector<float> x (n);
    for (auto& v : x)
        v = uniform (generator);
    return x;
}

// The half-bin transform summed directly in double.
std::vector<std::complex<double>> directTransform (const std::vector<float>& x)
{
    const auto a = x.size();
    std::vector<std::complex<double>> bins (a / 2);
    for (size_t k = 0; k < bins.size(); ++k)
        for (size_t n = 0; n < a; ++n)
            bins[k] += (double) x[n] * std::polar (1.0, -twoPi * ((double) k + 0.5) * (double) n / (double) a);
    return bins;
}

class RealFftLength : public ::testing::TestWithParam<unsigned>
{
};
} // namespace

// Lengths cover the stretcher's blocks (3072, 6144, 12288), pure powers of
// two, odd halves (inner size 1) and outer sizes 3, 5, 7, 9 and 15.
TEST_P (RealFftLength, forwardMatchesDirectSumAndInverseReturnsLengthTimesInput)
{
    const auto a = GetParam();
    RealFft fft;
    fft.setSize (a);
    const auto x = noise (a, a);

    std::vector<std::complex<float>> spectrum (a / 2);
    fft.forward (x.data(), spectrum.data());

    const auto expected = directTransform (x);
    // The error bound grows with sqrt(a), the typical bin size for noise, and with log2(a+1), the
    // rounding across stages. For a = 3072 it is about 2e-5 × 55.4 × 11.6 ≈ 0.013.
    const auto scale = std::sqrt ((double) a);
    for (size_t k = 0; k < spectrum.size(); ++k)
        ASSERT_LT (std::abs (std::complex<double> (spectrum[k]) - expected[k]), 2.0e-5 * scale * std::log2 ((double) a + 1.0))
            << "bin " << k;

    std::vector<float> back (a);
    // The inverse is unnormalised and returns a times the input, hence the division by a below.
    fft.inverse (spectrum.data(), back.data());
    for (size_t n = 0; n < a; ++n)
        ASSERT_NEAR (back[n] / (double) a, x[n], 2.0e-5 * std::log2 ((double) a + 1.0)) << "sample " << n;
}

INSTANTIATE_TEST_SUITE_P (Lengths, RealFftLength, ::testing::Values (2u, 6u, 8u, 14u, 18u, 20u, 30u, 64u, 96u, 3072u, 6144u, 12288u),
                          [] (const auto& lengthInfo) { return "length" + std::to_string (lengthInfo.param); });

TEST (RealFft, stepCountFollowsThePlan)
{
    RealFft powerOfTwo, stretcherBlock;
    powerOfTwo.setSize (1024);
    stretcherBlock.setSize (3072);
    // These are the step counts the plan produces for each length: 3 steps for 1024 and 8 for
    // 3072.
    EXPECT_EQ (powerOfTwo.stepCount(), 3u);
    EXPECT_EQ (stretcherBlock.stepCount(), 8u);
}

TEST (RealFft, lengthTwoGivesOneBin)
{
    RealFft fft;
    fft.setSize (2);
    // With a = 2 the single bin is x0 + x1·e^(−iπ/2) = 0.75 + (−0.5)(−i) = 0.75 + 0.5i.
    const float x[] = { 0.75f, -0.5f };
    std::complex<float> bin;
    fft.forward (x, &bin);
    EXPECT_NEAR (bin.real(), 0.75f, 1.0e-6f);
    EXPECT_NEAR (bin.imag(), 0.5f, 1.0e-6f);
}

TEST (RealFft, cosineOnABinCentrePutsAllItsEnergyInThatBin)
{
    constexpr unsigned a = 3072;
    constexpr size_t bin = 37;
    RealFft fft;
    fft.setSize (a);
    std::vector<float> x (a);
    for (size_t n = 0; n < a; ++n)
        x[n] = (float) std::cos (twoPi * ((double) bin + 0.5) * (double) n / a);

    std::vector<std::complex<float>> spectrum (a / 2);
    fft.forward (x.data(), spectrum.data());
    for (size_t k = 0; k < spectrum.size(); ++k)
        ASSERT_NEAR (std::abs (spectrum[k]), k == bin ? a / 2.0 : 0.0, 0.05) << "bin " << k;
}

// A caller may spread a transform's steps over several calls; interleaving
// them with reading other data changes nothing.
TEST (RealFft, stepsRunOneAtATimeMatchTheLoop)
{
    RealFft fft;
    fft.setSize (3072);
    const auto x = noise (3072, 5);
    std::vector<std::complex<float>> whole (1536), stepped (1536);
    fft.forward (x.data(), whole.data());
    // Running three steps past stepCount shows that the extra steps change nothing. The stepped
    // output must match forward bit for bit.
    for (uint64_t step = 0; step < fft.stepCount() + 3; ++step)
        fft.forwardStep (step, x.data(), stepped.data());
    EXPECT_EQ (whole, stepped);
}
} // namespace realffttest
