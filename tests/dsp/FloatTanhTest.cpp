#include "dsp/FloatTanh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

TEST (FloatTanh, WithinFourTenthsOfAMillionthOfTanhOverTheWholeRange)
{
    // Every 61st float from the tiny to far into saturation, both signs: the
    // shapers feed it anything from silence to heavily driven peaks.
    double worst = 0.0;
    const auto from = 1.0e-30f;
    std::int32_t bits;
    std::memcpy (&bits, &from, sizeof (from));
    for (auto x = from; x < 40.0f; bits += 61, std::memcpy (&x, &bits, sizeof (x)))
    {
        for (const auto v : { x, -x })
        {
            const auto exact = std::tanh ((double) v);
            worst = std::max (worst, std::abs (floatTanh (v) - exact) / std::abs (exact));
        }
    }
    EXPECT_LE (worst, 4.0e-7);
    EXPECT_EQ (floatTanh (0.0f), 0.0f);
    // Held at the limit, far arguments give the limit's tanh: 1 within a float unit.
    EXPECT_FLOAT_EQ (floatTanh (1.0e6f), 1.0f);
    EXPECT_FLOAT_EQ (floatTanh (-1.0e6f), -1.0f);
}

TEST (FloatTanh, BlockGivesTheScalarResultWhereverAValueSits)
{
    // A value's tanh must not depend on whether it lands in a group of four or
    // in the tail, or the shaper's output would depend on the block size; a
    // NaN stays NaN in both.
    const float pattern[] = { 0.3f, -2.0f, 7.5f, -0.01f, 1.0e-5f, 0.8f, -12.0f, 4.0f, 0.0f, -0.6f, std::nanf ("") };
    for (int length = 0; length <= 11; ++length)
    {
        for (int start = 0; start < 11; ++start)
        {
            float values[11];
            for (int i = 0; i < length; ++i)
                values[i] = pattern[(start + i) % 11];
            floatTanhBlock (values, length);
            for (int i = 0; i < length; ++i)
            {
                const auto expected = floatTanh (pattern[(start + i) % 11]);
                if (std::isnan (expected))
                    EXPECT_TRUE (std::isnan (values[i])) << length << " " << i;
                else
                    EXPECT_EQ (values[i], expected) << length << " " << i;
            }
        }
    }
}
