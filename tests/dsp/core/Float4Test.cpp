/*
 * Checks Float4 and Double2 lane by lane against plain scalar values. It covers arithmetic with
 * scalar broadcast, aligned and unaligned loads and stores, and lane shuffles. It also covers
 * comparison masks read through bits(), NaN and infinity in min, max and clamp, exponent splitting
 * and floor. expectLanes compares each lane exactly, lane 0 first, in the order the constructors
 * take their arguments.
 */
#include "dsp/core/Double2.h"
#include "dsp/core/Float4.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

using dspcore::Float4;

namespace
{
// Exact comparison per lane; l0 is lane 0, the first constructor argument.
void expectLanes (Float4 x, float l0, float l1, float l2, float l3)
{
    EXPECT_EQ (x.get (0), l0);
    EXPECT_EQ (x.get (1), l1);
    EXPECT_EQ (x.get (2), l2);
    EXPECT_EQ (x.get (3), l3);
}
} // namespace

TEST (Float4, ArithmeticWorksLaneByLaneAndBroadcastsScalars)
{
    const Float4 a (1.0f, -2.0f, 3.0f, 8.0f), b (4.0f, 0.5f, -6.0f, 2.0f);
    expectLanes (a + b, 5.0f, -1.5f, -3.0f, 10.0f);
    expectLanes (a - b, -3.0f, -2.5f, 9.0f, 6.0f);
    expectLanes (a * b, 4.0f, -1.0f, -18.0f, 16.0f);
    expectLanes (a / b, 0.25f, -4.0f, -0.5f, 4.0f);
    expectLanes (-a, -1.0f, 2.0f, -3.0f, -8.0f);
    expectLanes (a * 2.0f, 2.0f, -4.0f, 6.0f, 16.0f);
    expectLanes (dspcore::min (a, b), 1.0f, -2.0f, -6.0f, 2.0f);
    expectLanes (dspcore::max (a, b), 4.0f, 0.5f, 3.0f, 8.0f);
    expectLanes (dspcore::abs (a), 1.0f, 2.0f, 3.0f, 8.0f);
    expectLanes (dspcore::sqrt (Float4 (4.0f, 9.0f, 0.25f, 0.0f)), 2.0f, 3.0f, 0.5f, 0.0f);
    // 1 - 2 + 3 + 8 is 10 in any order of addition, so exact equality holds however the lanes are
    // summed.
    EXPECT_EQ (dspcore::sumOfLanes (a), 10.0f);
}

TEST (Float4, LoadsAndStoresKeepLaneOrder)
{
    alignas (16) float aligned[4] = { 1.0f, 2.0f, 3.0f, 4.0f };
    // The four lanes sit one float into the array, and the zeros at indices 0 and 5 catch any
    // store that writes past them.
    float unaligned[6] = { 0.0f, 5.0f, 6.0f, 7.0f, 8.0f, 0.0f };
    expectLanes (Float4::load (aligned), 1.0f, 2.0f, 3.0f, 4.0f);
    expectLanes (Float4::loadUnaligned (unaligned + 1), 5.0f, 6.0f, 7.0f, 8.0f);

    Float4 (9.0f, 10.0f, 11.0f, 12.0f).storeUnaligned (unaligned + 1);
    EXPECT_EQ (unaligned[0], 0.0f);
    EXPECT_EQ (unaligned[4], 12.0f);
    EXPECT_EQ (unaligned[5], 0.0f);
    // Float4(-1.0f) broadcasts one value to every lane, and the last element confirms the store
    // reached all four.
    Float4 (-1.0f).store (aligned);
    EXPECT_EQ (aligned[3], -1.0f);

    auto x = Float4 (0.0f);
    x.set (2, 7.0f);
    expectLanes (x, 0.0f, 0.0f, 7.0f, 0.0f);
    // rotateLanes moves each lane down by one and wraps lane 0 to lane 3: (1, 2, 3, 4) becomes (2,
    // 3, 4, 1).
    expectLanes (dspcore::rotateLanes (Float4 (1.0f, 2.0f, 3.0f, 4.0f)), 2.0f, 3.0f, 4.0f, 1.0f);
    const Float4 a (1.0f, 2.0f, 3.0f, 4.0f), b (5.0f, 6.0f, 7.0f, 8.0f);
    expectLanes (dspcore::swapHalves (a), 3.0f, 4.0f, 1.0f, 2.0f);
    expectLanes (dspcore::reverseLanes (a), 4.0f, 3.0f, 2.0f, 1.0f);
    // interleaveLow alternates lanes 0 and 1 of a and b. joinLowHalves places a's lanes 0 and 1
    // before b's.
    expectLanes (dspcore::interleaveLow (a, b), 1.0f, 5.0f, 2.0f, 6.0f);
    expectLanes (dspcore::interleaveHigh (a, b), 3.0f, 7.0f, 4.0f, 8.0f);
    expectLanes (dspcore::joinLowHalves (a, b), 1.0f, 2.0f, 5.0f, 6.0f);
    expectLanes (dspcore::joinHighHalves (a, b), 3.0f, 4.0f, 7.0f, 8.0f);
}

TEST (Float4, ComparisonsSelectPerLane)
{
    const Float4 a (1.0f, 2.0f, 3.0f, 4.0f), b (2.0f, 2.0f, 2.0f, 2.0f);
    // bits() packs the mask with lane 0 as the lowest bit. a < b holds only in lane 0, where 1 <
    // 2, giving 0b0001. a >= b holds in lanes 1 to 3, giving 0b1110.
    EXPECT_EQ ((a < b).bits(), 0b0001);
    EXPECT_EQ ((a <= b).bits(), 0b0011);
    EXPECT_EQ ((a > b).bits(), 0b1100);
    EXPECT_EQ ((a >= b).bits(), 0b1110);
    EXPECT_EQ ((a == b).bits(), 0b0010);
    EXPECT_EQ ((a != b).bits(), 0b1101);
    EXPECT_EQ (((a > b) | (a < b)).bits(), 0b1101);
    EXPECT_EQ (((a >= b) & (a <= b)).bits(), 0b0010);
    EXPECT_EQ ((! (a < b)).bits(), 0b1110);
    // XOR of <= and >= is set where exactly one holds, which is wherever a differs from b.
    EXPECT_EQ (((a <= b) ^ (a >= b)).bits(), 0b1101);
    EXPECT_TRUE ((a > b).any());
    EXPECT_FALSE ((a > b).all());
    EXPECT_TRUE ((a > 0.0f).all());

    // select takes a where the mask is set and b elsewhere. keepWhere zeroes the unset lanes.
    expectLanes (dspcore::select (a > b, a, b), 2.0f, 2.0f, 3.0f, 4.0f);
    expectLanes (dspcore::keepWhere (a > b, a), 0.0f, 0.0f, 3.0f, 4.0f);
}

TEST (Float4, NanAndInfinityFollowOneRuleInBothForms)
{
    // min and max return the second operand when either is NaN, in the SSE2
    // register and the scalar twin alike, so holding a value with
    // max (low, min (high, x)) passes a NaN on rather than hiding it.
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();
    const Float4 x (nan, inf, -inf, 1.0f);
    // Lanes (NaN, inf, -inf, 1) clamped to [-2, 2]: the infinities become 2 and -2, 1 passes, and
    // NaN comes through as NaN.
    const auto held = dspcore::clamp (x, Float4 (-2.0f), Float4 (2.0f));
    EXPECT_TRUE (std::isnan (held.get (0)));
    EXPECT_EQ (held.get (1), 2.0f);
    EXPECT_EQ (held.get (2), -2.0f);
    EXPECT_EQ (held.get (3), 1.0f);
    EXPECT_EQ (dspcore::isFinite (x).bits(), 0b1000);
    // NaN compares unequal to itself, so only lane 0 is clear in x == x.
    EXPECT_EQ ((x == x).bits(), 0b1110);
    EXPECT_TRUE (std::isnan (dspcore::min (Float4 (1.0f), x).get (0)));
    // The operand order decides: max(1, NaN) gives NaN and max(NaN, 1) gives 1.
    EXPECT_TRUE (std::isnan (dspcore::max (1.0f, nan)));
    EXPECT_EQ (dspcore::max (nan, 1.0f), 1.0f);
}

TEST (Float4, ExponentBitsMatchTheScalarForm)
{
    const Float4 k (-126.0f, -1.0f, 0.0f, 127.0f);
    // The exponents run from -126, the smallest normal, to 127, the largest finite one.
    expectLanes (dspcore::powerOfTwo (k), std::ldexp (1.0f, -126), 0.5f, 1.0f, std::ldexp (1.0f, 127));

    Float4 exponent, mantissa;
    // Mantissas lie in [1, 2): 3 is 1.5 times 2^1 and 0.375 is 1.5 times 2^-2. 1e20 lies between
    // 2^66 and 2^67, giving exponent 66. Each lane must equal the scalar overload.
    dspcore::splitExponent (Float4 (1.0f, 3.0f, 0.375f, 1.0e20f), exponent, mantissa);
    for (int lane = 0; lane < 4; ++lane)
    {
        float e, m;
        dspcore::splitExponent (Float4 (1.0f, 3.0f, 0.375f, 1.0e20f).get (lane), e, m);
        EXPECT_EQ (exponent.get (lane), e);
        EXPECT_EQ (mantissa.get (lane), m);
        EXPECT_GE (m, 1.0f);
        EXPECT_LT (m, 2.0f);
    }
    expectLanes (exponent, 0.0f, 1.0f, -2.0f, 66.0f);

    // Rounding is toward minus infinity: -2.5 gives -3 and -1e-7 gives -1. 1e6 + 0.5 is exact in
    // float, where the spacing there is 1/16, so its floor is exactly 1e6.
    expectLanes (dspcore::floorLanes (Float4 (2.5f, -2.5f, -3.0f, 1.0e6f + 0.5f)), 2.0f, -3.0f, -3.0f, 1.0e6f);
    expectLanes (dspcore::floorLanes (Float4 (-0.25f, 0.0f, 0.999f, -1.0e-7f)), -1.0f, 0.0f, 0.0f, -1.0f);
}

TEST (Double2, ArithmeticAndWideningKeepLanesApart)
{
    using dspcore::Double2;
    const Double2 a (1.5, -4.0), b (0.5, 2.0);
    EXPECT_EQ ((a + b).get (0), 2.0);
    EXPECT_EQ ((a - b).get (1), -6.0);
    EXPECT_EQ ((a * b).get (1), -8.0);
    EXPECT_EQ ((a / b).get (0), 3.0);
    EXPECT_EQ (dspcore::min (a, b).get (0), 0.5);
    EXPECT_EQ (dspcore::max (a, b).get (1), 2.0);
    EXPECT_EQ (dspcore::abs (a).get (1), 4.0);
    EXPECT_EQ (dspcore::sumOfLanes (a), -2.5);
    EXPECT_EQ (dspcore::select (a > b, a, b).get (0), 1.5);
    EXPECT_EQ (dspcore::select (a > b, a, b).get (1), 2.0);
    EXPECT_EQ (dspcore::keepWhere (a < b, a).get (0), 0.0);

    // Widening is exact, and narrowing puts the halves back in order.
    const Float4 x (0.1f, 0.2f, 0.3f, 0.4f);
    // lowHalfToDouble takes lanes 0 and 1 and highHalfToDouble lanes 2 and 3. float to double is
    // exact, so equality with (double) 0.2f holds.
    EXPECT_EQ (dspcore::lowHalfToDouble (x).get (1), (double) 0.2f);
    EXPECT_EQ (dspcore::highHalfToDouble (x).get (0), (double) 0.3f);
    expectLanes (dspcore::toFloat4 (dspcore::lowHalfToDouble (x), dspcore::highHalfToDouble (x)), 0.1f, 0.2f, 0.3f, 0.4f);
    double stored[2];
    // Loads from a temporary array and stores to a plain array, neither with any alignment
    // requested.
    Double2::loadUnaligned (std::array<double, 2> { 7.0, 9.0 }.data()).storeUnaligned (stored);
    EXPECT_EQ (stored[1], 9.0);
}
