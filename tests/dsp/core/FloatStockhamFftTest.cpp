#include "dsp/core/FloatStockhamFft.h"

#include "DirectTransform.h"

#include <gtest/gtest.h>

#include <complex>
#include <random>
#include <vector>

namespace floatstockhamffttest
{
// Every power of two up to 4096 (each pass kind: four butterflies across the
// stride or across neighbours, one at a time for the small sizes, the
// closing radix-2 pass of odd powers) against the defining sums, within
// float rounding of the largest value. The output pair starts filled with
// garbage, which must not leak in.
TEST (FloatStockhamFft, matchesTheDefiningSums)
{
    std::mt19937 generator (5);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);

    for (int n = 1; n <= 4096; n *= 2)
    {
        dspcore::FloatStockhamFft fft;
        fft.setSize (n);
        ASSERT_EQ (fft.getSize(), n);

        std::vector<float> re ((size_t) n), im ((size_t) n);
        std::vector<std::complex<double>> input ((size_t) n);
        for (int j = 0; j < n; ++j)
        {
            re[(size_t) j] = uniform (generator);
            im[(size_t) j] = uniform (generator);
            input[(size_t) j] = { re[(size_t) j], im[(size_t) j] };
        }

        std::vector<float> outRe ((size_t) n, 1.0e6f), outIm ((size_t) n, -1.0e6f);
        fft.forward (re.data(), im.data(), outRe.data(), outIm.data());
        const auto expected = directTransform (input, -1.0);
        // Rounding grows with the passes: a few float epsilons per pass, on values up to about sqrt(n).
        const auto tolerance = 4.0e-7 * std::sqrt ((double) n) * (1.0 + std::log2 ((double) n));
        for (int k = 0; k < n; ++k)
            ASSERT_NEAR (std::abs (std::complex<double> (outRe[(size_t) k], outIm[(size_t) k]) - expected[(size_t) k]), 0.0, tolerance)
                << "n " << n << " bin " << k;
    }
}
} // namespace floatstockhamffttest
