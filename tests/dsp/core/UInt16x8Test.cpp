#include "dsp/core/UInt16x8.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace uint16x8test
{
namespace
{
using dspcore::UInt16x8;

UInt16x8 lanesOf (const std::array<std::uint8_t, 8>& values)
{
    // Lanes below 256 are eight widened bytes.
    std::uint8_t bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = (std::uint8_t) values[(size_t) i];
    return UInt16x8::widenBytes (bytes);
}
} // namespace

// Bytes widen to lanes and narrow back unchanged; lanes above 255 narrow to
// 255 however large, including those a signed packing would read as negative.
TEST (UInt16x8, WidensBytesAndNarrowsThemSaturated)
{
    const std::uint8_t bytes[8] { 0, 1, 127, 128, 200, 254, 255, 9 };
    std::uint8_t back[8] {};
    UInt16x8::widenBytes (bytes).narrowBytesSaturated (back);
    EXPECT_TRUE (std::equal (bytes, bytes + 8, back));

    const std::pair<std::uint16_t, std::uint8_t> cases[] { { 255, 255 }, { 256, 255 }, { 510, 255 }, { 0x7fff, 255 },
                                                           { 0x8000, 255 }, { 0xffff, 255 }, { 0, 0 }, { 77, 77 } };
    for (const auto& [lane, expected] : cases)
    {
        std::uint8_t out[8] {};
        UInt16x8::splat (lane).narrowBytesSaturated (out);
        for (auto b : out)
            EXPECT_EQ (b, expected) << "lane " << lane;
        // Lanes below 0x8000 narrow the same way without the wide clamp.
        if (lane < 0x8000)
        {
            std::uint8_t small[8] {};
            UInt16x8::splat (lane).narrowSmallLanesSaturated (small);
            for (auto b : small)
                EXPECT_EQ (b, expected) << "small lane " << lane;
        }
    }
    std::uint8_t back2[8] {};
    UInt16x8::widenBytes (bytes).narrowSmallLanesSaturated (back2);
    EXPECT_TRUE (std::equal (bytes, bytes + 8, back2));
}

// Four pixels at once: the first eight bytes in the low lanes, the last
// eight in the high, and back; lanes up to 0x7fff narrow to 255.
TEST (UInt16x8, WidensAndNarrowsSixteenBytes)
{
    std::uint8_t bytes[16];
    for (int i = 0; i < 16; ++i)
        bytes[i] = (std::uint8_t) (i * 17);
    UInt16x8 low, high;
    UInt16x8::widenSixteenBytes (bytes, low, high);
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ (low.get (i), bytes[i]);
        EXPECT_EQ (high.get (i), bytes[i + 8]);
    }
    std::uint8_t back[16] {};
    UInt16x8::narrowSixteenBytesSaturated (back, low, high);
    EXPECT_TRUE (std::equal (bytes, bytes + 16, back));

    UInt16x8::narrowSixteenBytesSaturated (back, UInt16x8::splat (256), UInt16x8::splat (0x7fff));
    for (auto b : back)
        EXPECT_EQ (b, 255);
}

// (a * b) >> 8 per lane, alpha lanes spread over their pixel, and the
// wrap-around sums the blend relies on never exceeding 16 bits.
TEST (UInt16x8, MultipliesShiftsSpreadsAndAdds)
{
    const auto a = lanesOf ({ 0, 1, 255, 128, 255, 17, 200, 3 });
    const auto product = UInt16x8::multiplyShift8 (a, UInt16x8::splat (256));
    const auto scaled = UInt16x8::multiplyShift8 (a, UInt16x8::splat (200));
    const std::uint16_t expectedScaled[8] { 0, 0, 199, 100, 199, 13, 156, 2 };
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ (product.get (i), a.get (i)) << "times 256, shifted by 8, is the lane itself";
        EXPECT_EQ (scaled.get (i), expectedScaled[i]) << "lane " << i;
    }

    const auto spread = a.spreadFourthLanes();
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (spread.get (i), i < 4 ? 128 : 3) << "lane " << i;

    const auto keep = UInt16x8::splat (256) - spread;
    const auto sum = a + keep;
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ (keep.get (i), 256 - spread.get (i));
        EXPECT_EQ (sum.get (i), a.get (i) + keep.get (i));
    }
}

// The weighing of halves against its formula in 32 bits, at the extremes a
// four-pixel average meets: sums up to 255 * 256 in a lane (past a signed
// 16-bit lane) weighed by up to 256, and the halves and low products it is
// built from.
TEST (UInt16x8, WeighsHalvesAsThirtyTwoBitSums)
{
    const auto halves = UInt16x8::halves (7, 65280);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (halves.get (i), i < 4 ? 7 : 65280);
    const auto low = UInt16x8::multiplyLow (lanesOf ({ 255, 0, 1, 128, 255, 200, 3, 90 }), UInt16x8::halves (256, 255));
    const std::uint16_t expectedLow[8] { 65280, 0, 256, 32768, 65025, 51000, 765, 22950 };
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (low.get (i), expectedLow[i]) << "lane " << i;
    const auto sums = UInt16x8::sumHalves (low, UInt16x8::halves (1, 2));
    const std::uint16_t expectedSums[8] { 65280 + 65025 - 65536, 51000, 256 + 765, 32768 + 22950, 3, 3, 3, 3 };
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (sums.get (i), expectedSums[i]) << "lane " << i;

    struct Weighing { std::uint16_t low, high, wLow, wHigh; };
    for (const auto& c : { Weighing { 65280, 0, 256, 0 }, Weighing { 65280, 65280, 128, 128 }, Weighing { 12345, 54321, 77, 179 },
                           Weighing { 0, 65280, 0, 256 }, Weighing { 383, 128, 1, 1 } })
    {
        const auto v = UInt16x8::halves (c.low, c.high);
        const auto bytes = v.weighHalves (UInt16x8::halves (c.wLow, c.wHigh));
        const auto expected = ((std::uint32_t) c.low * c.wLow + (std::uint32_t) c.high * c.wHigh + 0x8000u) >> 16;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ ((bytes >> (8 * i)) & 0xffu, expected) << c.low << " " << c.high << " byte " << i;
    }
}
} // namespace uint16x8test
