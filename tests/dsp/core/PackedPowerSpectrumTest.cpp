#include "dsp/core/PackedPowerSpectrum.h"

#include "DirectTransform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace packedpowerspectrumtest
{
namespace
{
constexpr double twoPi = 6.283185307179586;
using Complex = std::complex<double>;
} // namespace

// Packing a real sequence, transforming half-length, taking the packed power
// spectrum and transforming back gives n times its circular autocorrelation,
// for dense sequences and for frames padded with zeros as the pitch detector
// uses them.
TEST (PackedPowerSpectrum, inverseGivesTheCircularAutocorrelation)
{
    std::mt19937 generator (5);
    std::uniform_real_distribution<double> uniform (-1.0, 1.0);

    struct Case
    {
        int n, nonZero;
    };
    for (const auto c : { Case { 4, 4 }, Case { 8, 8 }, Case { 16, 11 }, Case { 64, 64 }, Case { 256, 150 }, Case { 512, 301 } })
    {
        std::vector<double> x ((size_t) c.n, 0.0);
        for (int j = 0; j < c.nonZero; ++j)
            x[(size_t) j] = uniform (generator);

        const auto half = c.n / 2;
        std::vector<Complex> packed ((size_t) half), twiddles ((size_t) half / 2 + 1);
        for (int j = 0; j < half; ++j)
            packed[(size_t) j] = { x[(size_t) (2 * j)], x[(size_t) (2 * j + 1)] };
        for (size_t k = 0; k < twiddles.size(); ++k)
            twiddles[k] = std::polar (1.0, -twoPi * (double) k / c.n);

        auto spectrum = directTransform (packed, -1.0);
        dspcore::packedPowerSpectrum (spectrum.data(), half, twiddles.data());
        const auto back = directTransform (spectrum, 1.0);

        double scale = 0.0;
        for (const auto v : x)
            scale += v * v;
        for (int tau = 0; tau < c.n; ++tau)
        {
            double r = 0.0;
            for (int j = 0; j < c.n; ++j)
                r += x[(size_t) j] * x[(size_t) ((j + tau) % c.n)];
            const auto& pair = back[(size_t) (tau / 2)];
            const auto got = tau % 2 == 0 ? pair.real() : pair.imag();
            ASSERT_NEAR (got, c.n * r, 1e-12 * c.n * c.n * scale) << "n " << c.n << " lag " << tau;
        }
    }
}

// An alternating sequence has all its power in bin n/2, which the packed
// transform keeps in the imaginary part of bin 0: its autocorrelation
// n (-1)^tau must come back exactly in sign and size.
TEST (PackedPowerSpectrum, alternatingSequenceHasAlternatingAutocorrelation)
{
    constexpr int n = 32, half = n / 2;
    std::vector<Complex> packed ((size_t) half, Complex { 1.0, -1.0 }), twiddles ((size_t) half / 2 + 1);
    for (size_t k = 0; k < twiddles.size(); ++k)
        twiddles[k] = std::polar (1.0, -twoPi * (double) k / n);

    auto spectrum = directTransform (packed, -1.0);
    dspcore::packedPowerSpectrum (spectrum.data(), half, twiddles.data());
    const auto back = directTransform (spectrum, 1.0);
    for (int j = 0; j < half; ++j)
    {
        EXPECT_NEAR (back[(size_t) j].real(), (double) n * n, 1e-9) << j;
        EXPECT_NEAR (back[(size_t) j].imag(), -(double) n * n, 1e-9) << j;
    }
}
} // namespace packedpowerspectrumtest
