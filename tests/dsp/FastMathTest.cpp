#include "dsp/FastSine.h"
#include "dsp/core/Tanh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace fastmathtest
{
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
            worst = std::max (worst, ulpDistance (dspcore::exactTanh (v), (float) std::tanh ((double) v)));
    });
    EXPECT_LE (worst, 1);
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
} // namespace fastmathtest
