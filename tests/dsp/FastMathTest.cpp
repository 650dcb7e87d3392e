#include "dsp/FastSine.h"
#include "dsp/FastTanh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace
{
// Distance in float steps between two finite floats of the same sign.
int ulpDistance (float a, float b)
{
    std::int32_t ia, ib;
    std::memcpy (&ia, &a, sizeof (a));
    std::memcpy (&ib, &b, sizeof (b));
    return std::abs (ia - ib);
}

// Every k-th float of [from, to), both non-negative: spans all exponents
// without visiting every value.
template <typename Check>
void forFloats (float from, float to, int k, Check&& check)
{
    std::int32_t bits;
    std::memcpy (&bits, &from, sizeof (from));
    for (auto x = from; x < to; bits += k, std::memcpy (&x, &bits, sizeof (x)))
        check (x);
}
} // namespace

TEST (FastMath, TanhIsTheRoundedDoubleTanhOverTheWholeRange)
{
    int worst = 0;
    forFloats (1.0e-7f, 12.0f, 61, [&] (float x)
    {
        for (const auto v : { x, -x })
            worst = std::max (worst, ulpDistance (fastTanh (v), (float) std::tanh ((double) v)));
    });
    EXPECT_LE (worst, 1);
}

TEST (FastMath, TanhPairMatchesTanhOnBothLanes)
{
    int worst = 0, differing = 0, total = 0;
    forFloats (1.0e-7f, 12.0f, 61, [&] (float x)
    {
        // Lanes of different size and sign, and one lane on the series or saturated branch.
        for (const auto& [a0, b0] : { std::pair { x, -0.7f * x }, { -x, 3.0f }, { 5.0e-5f, x } })
        {
            auto a = a0, b = b0;
            fastTanhPair (a, b);
            for (const auto& [got, arg] : { std::pair { a, a0 }, { b, b0 } })
            {
                const auto distance = ulpDistance (got, fastTanh (arg));
                worst = std::max (worst, distance);
                differing += distance != 0 ? 1 : 0;
                ++total;
            }
        }
    });
    EXPECT_LE (worst, 1);
    EXPECT_LT (differing, total / 100000);
}

TEST (FastMath, TanhBlockGroupsAreWithinAUnitOfTheDoubleTanh)
{
    // Whole groups of four go through the rational form: lanes of different
    // size and sign.
    int worst = 0;
    forFloats (1.0e-30f, 12.0f, 17, [&] (float x)
    {
        const float args[4] { x, -0.37f * x, 0.5f * x, -x };
        float values[4] { args[0], args[1], args[2], args[3] };
        fastTanhBlock (values, 4);
        for (int k = 0; k < 4; ++k)
            worst = std::max (worst, ulpDistance (values[k], (float) std::tanh ((double) args[k])));
    });
    EXPECT_LE (worst, 1);

    // Held at +-1 beyond the fitted range, and exact at zero.
    float edges[4] { std::numeric_limits<float>::infinity(), -20.0f, 0.0f, -0.0f };
    fastTanhBlock (edges, 4);
    EXPECT_EQ (edges[0], 1.0f);
    EXPECT_EQ (edges[1], -1.0f);
    EXPECT_EQ (edges[2], 0.0f);
    EXPECT_EQ (edges[3], 0.0f);
}

TEST (FastMath, TanhBlockMatchesTanhForEveryLengthAndMix)
{
    // Groups of four where every value is in the exp range, and groups with a
    // tiny, a saturated or a non-finite value, at every length up to 11.
    const float pattern[] = { 0.3f, -2.0f, 7.5f, -0.01f, 1.0e-5f, 0.8f, -12.0f, 4.0f, 0.0f, -0.6f, 1.5f };
    for (int length = 0; length <= 11; ++length)
    {
        for (int start = 0; start < 11; ++start)
        {
            float values[11];
            for (int i = 0; i < length; ++i)
                values[i] = pattern[(start + i) % 11];
            fastTanhBlock (values, length);
            for (int i = 0; i < length; ++i)
                EXPECT_LE (ulpDistance (values[i], fastTanh (pattern[(start + i) % 11])), 1) << length << " " << i;
        }
    }

    float special[4] = { std::numeric_limits<float>::quiet_NaN(), 0.5f, std::numeric_limits<float>::infinity(), -0.5f };
    fastTanhBlock (special, 4);
    EXPECT_TRUE (std::isnan (special[0]));
    EXPECT_EQ (special[2], 1.0f);
    EXPECT_EQ (special[1], fastTanh (0.5f));
}

TEST (FastMath, LfoSineStaysWithinItsErrorBound)
{
    double worst = 0.0;
    forFloats (0.0f, 5000.0f, 499, [&] (float phase)
    {
        for (const auto v : { phase, -phase })
            worst = std::max (worst, std::abs ((double) lfoSine (v) - std::sin ((double) v)));
    });
    EXPECT_LT (worst, 3.0e-7);
}
