/*
 * Checks the vocoder FFT plans against a long-double direct DFT and against spectra known in
 * closed form. Each plan binds its input and output buffers when it is made; executePlan then
 * transforms whatever those buffers hold at that moment, any number of times, and destroyPlan
 * frees the plan. The tests pin down the conventions callers rely on: the real forward transform
 * fills n / 2 + 1 bins, the complex-to-real inverse returns n times the signal, and complex plans
 * transform the conjugate of their input.
 */
#include "vocoder/VocoderFft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace vocoderffttest
{
using namespace vocoder;

namespace
{
std::complex<double> directDft (const std::vector<double>& x, int k)
{
    // Taking j * k modulo n before scaling keeps each angle within one turn, which limits
    // rounding; int64_t holds products up to 16383 * 8192 without overflow.
    const auto n = (int64_t) x.size();
    std::complex<long double> sum = 0.0L;

    for (int64_t j = 0; j < n; ++j)
        sum += (long double) x[(size_t) j] * std::polar (1.0L, -2.0L * 3.14159265358979323846L * (long double) ((j * k) % n) / (long double) n);

    return { (double) sum.real(), (double) sum.imag() };
}

std::vector<double> testSignal (int n)
{
    std::vector<double> x ((size_t) n);

    for (int j = 0; j < n; ++j)
        x[(size_t) j] = std::sin (0.3 * j) + 0.5 * std::cos (1.7 * j) + 0.25 * ((j * 7919) % 13) / 13.0;

    return x;
}
} // namespace

// Real transforms against the direct sum at every size class of the core (the fixed
// small stages, the radix-2 leftover stage, and the cache-blocked recursion above 4096).
TEST (VocoderFft, RealTransformsMatchTheDirectSum)
{
    for (int n : { 4, 8, 16, 32, 64, 512, 2048, 8192, 16384 })
    {
        SCOPED_TRACE (n);
        auto x = testSignal (n);
        const auto original = x;
        std::vector<ComplexValue> spectrum ((size_t) n);
        std::vector<double> back ((size_t) n);
        // Both plans are made before either runs; forward fills spectrum, which inverse then
        // reads.
        auto forward = makeRealToComplexPlan (n, x.data(), spectrum.data(), estimateFlag);
        auto inverse = makeComplexToRealPlan (n, spectrum.data(), back.data(), estimateFlag);
        executePlan (forward);

        // The input is compared bit for bit with its copy.
        EXPECT_EQ (x, original); // the caller's input is left alone
        EXPECT_EQ (spectrum[0].im, 0.0);
        EXPECT_EQ (spectrum[(size_t) n / 2].im, 0.0);

        for (int k : { 0, 1, 3, n / 4, n / 2 - 1, n / 2 })
        {
            if (k > n / 2)
                continue;

            const auto expected = directDft (original, k);
            // The tolerance grows with n: at 16384 it is about 1.6e-8.
            EXPECT_NEAR (spectrum[(size_t) k].re, expected.real(), 1.0e-12 * n) << "bin " << k;
            EXPECT_NEAR (spectrum[(size_t) k].im, expected.imag(), 1.0e-12 * n) << "bin " << k;
        }

        executePlan (inverse);

        for (int j = 0; j < n; ++j)
            ASSERT_NEAR (back[(size_t) j], n * original[(size_t) j], 1.0e-12 * n * n) << "sample " << j;

        destroyPlan (forward);
        destroyPlan (inverse);
    }
}

TEST (VocoderFft, RealEdgeSpectra)
{
    const int n = 64;
    std::vector<double> x ((size_t) n, 0.0);
    std::vector<ComplexValue> spectrum ((size_t) n);
    // The plan is made while x is all zeros; the three executions below show that it reads the
    // buffer's contents at each call.
    auto plan = makeRealToComplexPlan (n, x.data(), spectrum.data(), estimateFlag);

    x[0] = 1.0; // unit impulse: 1 + 0i everywhere
    executePlan (plan);

    for (int k = 0; k <= n / 2; ++k)
    {
        EXPECT_NEAR (spectrum[(size_t) k].re, 1.0, 1.0e-15);
        EXPECT_NEAR (spectrum[(size_t) k].im, 0.0, 1.0e-15);
    }

    std::fill (x.begin(), x.end(), 1.0); // constant: n in bin 0 only
    executePlan (plan);
    EXPECT_NEAR (spectrum[0].re, n, 1.0e-12);

    for (int k = 1; k <= n / 2; ++k)
        EXPECT_NEAR (std::abs (std::complex<double> (spectrum[(size_t) k].re, spectrum[(size_t) k].im)), 0.0, 1.0e-12);

    for (int j = 0; j < n; ++j) // alternating: n in the Nyquist bin
        x[(size_t) j] = j % 2 == 0 ? 1.0 : -1.0;

    executePlan (plan);
    EXPECT_NEAR (spectrum[(size_t) n / 2].re, n, 1.0e-12);
    EXPECT_NEAR (spectrum[0].re, 0.0, 1.0e-12);
    destroyPlan (plan);
}

TEST (VocoderFft, HalfSpectrumToRealIsUnnormalisedAndIgnoresEdgeImaginaryParts)
{
    const int n = 32;
    std::vector<ComplexValue> spectrum ((size_t) n);
    std::vector<double> out ((size_t) n);
    auto plan = makeComplexToRealPlan (n, spectrum.data(), out.data(), estimateFlag);

    // The imaginary parts of bins 0 and n / 2 are set nonzero yet do not appear in the output: a
    // real 1 in bin 0 alone gives 1 at every sample, with no 1/n factor.
    spectrum[0] = { 1.0, 5.0 };
    spectrum[(size_t) n / 2] = { 0.0, -3.0 };
    executePlan (plan);

    for (double v : out)
        EXPECT_NEAR (v, 1.0, 1.0e-15);

    destroyPlan (plan);
}

TEST (VocoderFft, ComplexTransformsConjugateTheirOutput)
{
    const int n = 16;
    std::vector<ComplexValue> in ((size_t) n), out ((size_t) n);
    // Both plans share one pair of buffers, so each execution overwrites out.
    auto forward = makeComplexPlan (n, in.data(), out.data(), forwardSign, estimateFlag);
    auto backward = makeComplexPlan (n, in.data(), out.data(), backwardSign, estimateFlag);

    // A real impulse at index 1 gives exp(-2 pi i k / n) in bin k, the ordinary forward kernel.
    in[1] = { 1.0, 0.0 };
    executePlan (forward);

    for (int k = 0; k < n; ++k)
    {
        EXPECT_NEAR (out[(size_t) k].re, std::cos (2.0 * M_PI * k / n), 1.0e-15);
        EXPECT_NEAR (out[(size_t) k].im, -std::sin (2.0 * M_PI * k / n), 1.0e-15);
    }

    in[1] = {};
    // An impulse of i at index 0 comes out as -i in every bin, where an ordinary DFT would give
    // +i; real input alone cannot show the conjugation.
    in[0] = { 0.0, 1.0 };
    executePlan (forward);

    for (const auto& bin : out)
    {
        EXPECT_NEAR (bin.re, 0.0, 1.0e-15);
        EXPECT_NEAR (bin.im, -1.0, 1.0e-15);
    }

    // backward: conj(sum x exp(-i...)); for the impulse i at 0 that is -i as well, and for
    // a real impulse at 1 it is exp(+2 pi i k / n).
    executePlan (backward);

    for (const auto& bin : out)
        EXPECT_NEAR (bin.im, -1.0, 1.0e-15);

    in[0] = {};
    in[1] = { 1.0, 0.0 };
    executePlan (backward);
    EXPECT_NEAR (out[1].im, std::sin (2.0 * M_PI / n), 1.0e-15);

    destroyPlan (forward);
    destroyPlan (backward);
}

TEST (VocoderFft, ComplexTransformInPlaceMatchesOutOfPlace)
{
    // 8192 is above the 4096 at which the blocked recursion starts.
    const int n = 8192; // large enough for the blocked recursion
    std::vector<ComplexValue> data ((size_t) n), copy ((size_t) n), separate ((size_t) n);

    for (int j = 0; j < n; ++j)
        data[(size_t) j] = { std::sin (0.01 * j), std::cos (0.37 * j) };

    copy = data;
    // Passing the same pointer as input and output makes this plan run in place.
    auto inPlace = makeComplexPlan (n, data.data(), data.data(), forwardSign, estimateFlag);
    auto outOfPlace = makeComplexPlan (n, copy.data(), separate.data(), forwardSign, estimateFlag);
    executePlan (inPlace);
    executePlan (outOfPlace);

    for (int k = 0; k < n; ++k)
    {
        // In-place and out-of-place results must agree bit for bit.
        ASSERT_EQ (data[(size_t) k].re, separate[(size_t) k].re);
        ASSERT_EQ (data[(size_t) k].im, separate[(size_t) k].im);
    }

    // Spot check against the direct sum of conj(x) exp(-2 pi i j k / n).
    for (int k : { 0, 1, 1234, n - 1 })
    {
        std::complex<long double> sum = 0.0L;

        for (int64_t j = 0; j < n; ++j)
            sum += std::conj (std::complex<long double> (copy[(size_t) j].re, copy[(size_t) j].im))
                   * std::polar (1.0L, -2.0L * 3.14159265358979323846L * (long double) ((j * k) % n) / n);

        // The tolerance is an absolute 1e-9 at n = 8192.
        EXPECT_NEAR (separate[(size_t) k].re, (double) sum.real(), 1.0e-9);
        EXPECT_NEAR (separate[(size_t) k].im, (double) sum.imag(), 1.0e-9);
    }

    destroyPlan (inPlace);
    destroyPlan (outOfPlace);
}
} // namespace vocoderffttest
