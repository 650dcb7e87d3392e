#include "dsp/core/StockhamFft.h"

#include "DirectTransform.h"

#include <gtest/gtest.h>

#include <complex>
#include <random>
#include <vector>

namespace stockhamffttest
{
namespace
{
constexpr double twoPi = 6.283185307179586;
using Complex = std::complex<double>;
} // namespace

// Forward and inverse against the defining sums at every size up to 2048
// (odd and even powers of two, and three times one), on dense input, on input whose tail is taken
// as zero (garbage left there must not leak in), and with an inverse asked
// for its first few outputs only.
TEST (StockhamFft, matchesTheDefiningSums)
{
    std::mt19937 generator (3);
    std::uniform_real_distribution<double> uniform (-1.0, 1.0);

    std::vector<int> sizes;
    for (int n = 1; n <= 2048; n *= 2)
        sizes.insert (sizes.end(), { n, 3 * n / 2 > n ? 3 * n / 2 : 3 });
    for (const auto n : sizes)
    {
        dspcore::StockhamFft fft;
        fft.setSize (n);
        ASSERT_EQ (fft.getSize(), n);

        for (const auto nonZero : { n, n / 2 + n / 8, n / 2, n / 3, 1 })
        {
            std::vector<Complex> input ((size_t) n), given ((size_t) n);
            for (int j = 0; j < n; ++j)
            {
                given[(size_t) j] = { uniform (generator), uniform (generator) };
                input[(size_t) j] = j < nonZero ? given[(size_t) j] : Complex {};
            }

            std::vector<Complex> output ((size_t) n), back ((size_t) n);
            fft.forward (given.data(), output.data(), nonZero);
            const auto expected = directTransform (input, -1.0);
            for (int k = 0; k < n; ++k)
                ASSERT_NEAR (std::abs (output[(size_t) k] - expected[(size_t) k]), 0.0, 1e-12 * n)
                    << "n " << n << " non-zero " << nonZero << " bin " << k;

            const auto inverse = directTransform (input, 1.0);
            for (const auto needed : { n, n / 3 + 1, n / 8 + 1, 1 })
            {
                fft.inverse (input.data(), back.data(), needed);
                for (int j = 0; j < needed; ++j)
                    ASSERT_NEAR (std::abs (back[(size_t) j] - inverse[(size_t) j]), 0.0, 1e-12 * n)
                        << "n " << n << " needed " << needed << " value " << j;
            }
        }
    }
}

// The table for real sequences packed two to a value: e^(-2 pi i k / 2n).
TEST (StockhamFft, realTwiddlesAreTheRootsOfTwiceTheSize)
{
    dspcore::StockhamFft fft;
    fft.setSize (64);
    for (int k = 0; k <= 32; ++k)
        EXPECT_NEAR (std::abs (fft.realTwiddles()[k] - std::polar (1.0, -twoPi * k / 128.0)), 0.0, 1e-15) << k;
}
} // namespace stockhamffttest
