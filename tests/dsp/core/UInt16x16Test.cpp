#include "dsp/core/UInt16x16.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <random>

namespace uint16x16test
{
#if KD_UINT16X16_AVX2
namespace
{
using dspcore::UInt16x16;
using dspcore::UInt16x8;
using Bytes = std::array<std::uint8_t, 32>;

// Each operation as eight pixels in and eight out, run through the wide
// lanes (compiled for AVX2: only plain memory crosses into it) and through
// UInt16x8, four pixels at a time.
KD_AVX2_FUNCTION void wideRoundTrip (const Bytes& in, Bytes& out)
{
    UInt16x16 low, high;
    UInt16x16::widenThirtyTwoBytes (in.data(), low, high);
    UInt16x16::narrowThirtyTwoBytesSaturated (out.data(), low, high);
}

// A pixel's channels scaled by factor laid over another's, as the
// framework's blend does it. (A lambda would not be compiled for AVX2.)
KD_AVX2_FUNCTION UInt16x16 wideLayOver (UInt16x16 under, UInt16x16 top, UInt16x16 factor)
{
    const auto scaled = UInt16x16::multiplyShift8 (top, factor);
    return scaled + UInt16x16::multiplyShift8 (under, UInt16x16::splat (0x100) - scaled.spreadFourthLanes());
}

KD_AVX2_FUNCTION void wideBlend (const Bytes& under, const Bytes& top, std::uint16_t extra, Bytes& out)
{
    UInt16x16 underLow, underHigh, topLow, topHigh;
    UInt16x16::widenThirtyTwoBytes (under.data(), underLow, underHigh);
    UInt16x16::widenThirtyTwoBytes (top.data(), topLow, topHigh);
    const auto factor = UInt16x16::splat (extra);
    UInt16x16::narrowThirtyTwoBytesSaturated (out.data(), wideLayOver (underLow, topLow, factor), wideLayOver (underHigh, topHigh, factor));
}

KD_AVX2_FUNCTION void wideColour (const Bytes& under, std::uint32_t pixel, Bytes& out)
{
    UInt16x16 low, high;
    UInt16x16::widenThirtyTwoBytes (under.data(), low, high);
    const auto colour = UInt16x16::widenRepeatedPixel (pixel);
    const auto keep = UInt16x16::splat ((std::uint16_t) (0x100 - (pixel >> 24)));
    UInt16x16::narrowThirtyTwoBytesSaturated (out.data(), colour + UInt16x16::multiplyShift8 (low, keep),
                                              colour + UInt16x16::multiplyShift8 (high, keep));
}

KD_AVX2_FUNCTION std::uint16_t wideLane (const Bytes& in, bool high, int lane)
{
    UInt16x16 low, upper;
    UInt16x16::widenThirtyTwoBytes (in.data(), low, upper);
    return (high ? upper : low).get (lane);
}

KD_AVX2_FUNCTION bool wideZero (const Bytes& in) { return UInt16x16::thirtyTwoBytesAreZero (in.data()); }

void narrowBlend (const Bytes& under, const Bytes& top, std::uint16_t extra, Bytes& out)
{
    for (int i = 0; i < 32; i += 16)
    {
        UInt16x8 underLow, underHigh, topLow, topHigh;
        UInt16x8::widenSixteenBytes (under.data() + i, underLow, underHigh);
        UInt16x8::widenSixteenBytes (top.data() + i, topLow, topHigh);
        const auto factor = UInt16x8::splat (extra);
        auto layOver = [&factor] (UInt16x8 u, UInt16x8 t) {
            const auto scaled = UInt16x8::multiplyShift8 (t, factor);
            return scaled + UInt16x8::multiplyShift8 (u, UInt16x8::splat (0x100) - scaled.spreadFourthLanes());
        };
        UInt16x8::narrowSixteenBytesSaturated (out.data() + i, layOver (underLow, topLow), layOver (underHigh, topHigh));
    }
}

// Premultiplied pixels: no channel above its alpha.
Bytes randomPixels (std::mt19937& random)
{
    Bytes b {};
    for (int p = 0; p < 8; ++p)
    {
        const auto alpha = (int) (random() % 4 == 0 ? 255 : random() % 256);
        for (int c = 0; c < 3; ++c)
            b[(size_t) (4 * p + c)] = (std::uint8_t) (random() % (unsigned) (alpha + 1));
        b[(size_t) (4 * p + 3)] = (std::uint8_t) alpha;
    }
    return b;
}
} // namespace

// Pixels 0, 1, 4, 5 widen into the low lanes and 2, 3, 6, 7 into the high,
// and narrow back in order; thirty-two zero bytes are told from any other.
TEST (UInt16x16, WidensAndNarrowsEightPixelsInOrder)
{
    if (! UInt16x16::available())
        GTEST_SKIP() << "no AVX2 on this processor";
    Bytes bytes {}, back {};
    for (int i = 0; i < 32; ++i)
        bytes[(size_t) i] = (std::uint8_t) (i * 7 + 3);
    wideRoundTrip (bytes, back);
    EXPECT_EQ (bytes, back);

    const int lowPixels[4] { 0, 1, 4, 5 }, highPixels[4] { 2, 3, 6, 7 };
    for (int lane = 0; lane < 16; ++lane)
    {
        EXPECT_EQ (wideLane (bytes, false, lane), bytes[(size_t) (4 * lowPixels[lane / 4] + lane % 4)]) << "low lane " << lane;
        EXPECT_EQ (wideLane (bytes, true, lane), bytes[(size_t) (4 * highPixels[lane / 4] + lane % 4)]) << "high lane " << lane;
    }

    Bytes zero {};
    EXPECT_TRUE (wideZero (zero));
    zero[31] = 1;
    EXPECT_FALSE (wideZero (zero));
}

// The blend of eight pixels over eight, and of one colour over eight, comes
// out as UInt16x8's four at a time, for every extra factor the fills use.
TEST (UInt16x16, BlendsAsItsNarrowTwin)
{
    if (! UInt16x16::available())
        GTEST_SKIP() << "no AVX2 on this processor";
    std::mt19937 random (3);
    for (int round = 0; round < 2000; ++round)
    {
        const auto under = randomPixels (random), top = randomPixels (random);
        for (std::uint16_t extra : { 1, 77, 128, 255, 256 })
        {
            Bytes wide {}, narrow {};
            wideBlend (under, top, extra, wide);
            narrowBlend (under, top, extra, narrow);
            ASSERT_EQ (wide, narrow) << "round " << round << " extra " << extra;
        }

        std::uint32_t pixel;
        std::memcpy (&pixel, top.data(), 4);
        Bytes colourOver {}, repeated {}, expected {};
        for (int p = 0; p < 8; ++p)
            std::memcpy (repeated.data() + 4 * p, &pixel, 4);
        wideColour (under, pixel, colourOver);
        narrowBlend (under, repeated, 256, expected);
        ASSERT_EQ (colourOver, expected) << "round " << round;
    }
}
#else
TEST (UInt16x16, WidensAndNarrowsEightPixelsInOrder)
{
    GTEST_SKIP() << "the wide lanes are not built with KD_SIMD off";
}
#endif
} // namespace uint16x16test
