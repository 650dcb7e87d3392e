/*
 * Compares the complex helpers on dspcore::Double2 with the same formulas written out on doubles.
 * Lane 0 holds the real part and lane 1 the imaginary part. Every result is compared with
 * EXPECT_EQ, so the two sides must round identically.
 */
#include "dsp/core/ComplexDouble2.h"

#include <gtest/gtest.h>

#include <array>

// Each operation against the plain complex arithmetic on doubles, compared
// exactly: FFT butterflies rely on these giving the scalar roundings.
TEST (ComplexDouble2, MatchesScalarComplexArithmeticExactly)
{
    using dspcore::Double2;
    const std::array<std::array<double, 2>, 4> values { { { 0.3, -1.7 }, { -2.5e-3, 4.1 }, { 1.0 / 3.0, 2.0 / 7.0 }, { 0.0, -0.0 } } };
    const std::array<std::array<double, 2>, 3> twiddles { { { 0.7071067811865476, -0.7071067811865475 }, { 0.1, 0.9 }, { -1.0, 0.0 } } };

    for (const auto& v : values)
    {
        const Double2 z (v[0], v[1]);
        const auto zr = v[0], zi = v[1];

        EXPECT_EQ (dspcore::swapParts (z).get (0), zi);
        EXPECT_EQ (dspcore::swapParts (z).get (1), zr);
        EXPECT_EQ (dspcore::conjugate (z).get (0), zr);
        EXPECT_EQ (dspcore::conjugate (z).get (1), -zi);
        // timesI<false> multiplies by i, turning (r, i) into (-i, r). timesI<true> multiplies by
        // -i, turning it into (i, -r).
        EXPECT_EQ (dspcore::timesI<false> (z).get (0), -zi);
        EXPECT_EQ (dspcore::timesI<false> (z).get (1), zr);
        EXPECT_EQ (dspcore::timesI<true> (z).get (0), zi);
        EXPECT_EQ (dspcore::timesI<true> (z).get (1), -zr);

        for (const auto& w : twiddles)
        {
            // The twiddle is passed as two scalars. The expected values use the same products and
            // sums in the same order, so exact equality requires the same rounding at each step.
            const auto product = dspcore::timesComplex (z, w[0], w[1]);
            EXPECT_EQ (product.get (0), w[0] * zr - w[1] * zi) << zr << " " << zi;
            EXPECT_EQ (product.get (1), w[0] * zi + w[1] * zr) << zr << " " << zi;
        }
    }
}
