#include "gui/foundation/PixelRuns.h"

#include <cstring>

namespace pixelruns
{
using Lanes = dspcore::UInt16x8;

namespace
{
// A run's last one to three pixels (and whole short runs: the edges of thin
// strokes, one-pixel lines, are most runs): a pair blended in place by the
// lane step of two pixels, a last single one through a copy of it, so no
// pixel beyond the run is read or written.
void blendColourFew (juce::PixelARGB* dest, int count, Lanes source, Lanes keep) noexcept
{
    const auto blendTwo = [&] (void* two) {
        (source + Lanes::multiplyShift8 (Lanes::widenBytes (two), keep)).narrowSmallLanesSaturated (two);
    };
    if (count >= 2)
    {
        blendTwo (dest);
        dest += 2;
        count -= 2;
    }
    if (count == 1)
    {
        juce::PixelARGB single[2] { *dest, *dest };
        blendTwo (single);
        *dest = single[0];
    }
}

void blendPixelsFew (juce::PixelARGB* dest, const juce::PixelARGB* source, int count, juce::uint32 extra) noexcept
{
    if (count >= 2)
    {
        const auto factor = Lanes::splat ((std::uint16_t) extra);
        laidOver (Lanes::widenBytes (dest), Lanes::widenBytes (source), factor).narrowSmallLanesSaturated (dest);
        dest += 2;
        source += 2;
        count -= 2;
    }
    if (count == 1)
        blendPixel (dest, *source, extra);
}

#if KD_UINT16X16_AVX2
using WideLanes = dspcore::UInt16x16;

// The whole groups of eight pixels at the start of a run, where the
// processor has AVX2 (the run's rest goes four at a time): how many pixels
// were blended.
KD_AVX2_FUNCTION int blendColourByEights (juce::PixelARGB* dest, juce::PixelARGB colour, int width) noexcept
{
    const auto source = WideLanes::widenRepeatedPixel (colour.getNativeARGB());
    const auto keep = WideLanes::splat ((std::uint16_t) (0x100 - colour.getAlpha()));
    int x = 0;
    for (; x + 8 <= width; x += 8)
    {
        WideLanes low, high;
        WideLanes::widenThirtyTwoBytes (dest + x, low, high);
        WideLanes::narrowThirtyTwoBytesSaturated (dest + x, source + WideLanes::multiplyShift8 (low, keep),
                                                  source + WideLanes::multiplyShift8 (high, keep));
    }
    return x;
}

KD_AVX2_FUNCTION int blendPixelsByEights (juce::PixelARGB* dest, const juce::PixelARGB* source, int width, juce::uint32 extra) noexcept
{
    const auto factor = WideLanes::splat ((std::uint16_t) extra);
    int x = 0;
    for (; x + 8 <= width; x += 8)
    {
        // Eight clear source pixels leave theirs as they are.
        if (WideLanes::thirtyTwoBytesAreZero (source + x))
            continue;
        WideLanes underLow, underHigh, topLow, topHigh;
        WideLanes::widenThirtyTwoBytes (dest + x, underLow, underHigh);
        WideLanes::widenThirtyTwoBytes (source + x, topLow, topHigh);
        WideLanes::narrowThirtyTwoBytesSaturated (dest + x, laidOver (underLow, topLow, factor), laidOver (underHigh, topHigh, factor));
    }
    return x;
}
#endif
} // namespace

// Written as whole 32-bit values, which the compiler turns into vector
// stores; a loop of PixelARGB assignments stays one pixel a step.
void fillColour (juce::PixelARGB* dest, juce::PixelARGB colour, int width) noexcept
{
    const auto value = colour.getNativeARGB();
    auto* out = reinterpret_cast<juce::uint8*> (dest);
    for (int i = 0; i < width; ++i)
        std::memcpy (out + 4 * i, &value, sizeof (value));
}

void blendColour (juce::PixelARGB* dest, juce::PixelARGB colour, int width) noexcept
{
    const juce::PixelARGB pair[2] { colour, colour };
    const auto source = Lanes::widenBytes (pair);
    const auto keep = Lanes::splat ((std::uint16_t) (0x100 - colour.getAlpha()));
    const auto step = [&] (juce::PixelARGB* four) {
        Lanes low, high;
        Lanes::widenSixteenBytes (four, low, high);
        Lanes::narrowSixteenBytesSaturated (four, source + Lanes::multiplyShift8 (low, keep), source + Lanes::multiplyShift8 (high, keep));
    };
    int x = 0;
#if KD_UINT16X16_AVX2
    if (width >= 8 && WideLanes::available())
        x = blendColourByEights (dest, colour, width);
#endif
    for (; x + 4 <= width; x += 4)
        step (dest + x);
    blendColourFew (dest + x, width - x, source, keep);
}

void blendColourRows (juce::uint8* firstLine, int lineStride, int width, int rows, juce::PixelARGB colour) noexcept
{
    if (width >= 4)
    {
        for (int y = 0; y < rows; ++y)
            blendColour (reinterpret_cast<juce::PixelARGB*> (firstLine + (std::ptrdiff_t) y * lineStride), colour, width);
        return;
    }
    // One, two or three pixels a row.
    const juce::PixelARGB pair[2] { colour, colour };
    const auto source = Lanes::widenBytes (pair);
    const auto keep = Lanes::splat ((std::uint16_t) (0x100 - colour.getAlpha()));
    for (int y = 0; y < rows; ++y)
        blendColourFew (reinterpret_cast<juce::PixelARGB*> (firstLine + (std::ptrdiff_t) y * lineStride), width, source, keep);
}

void blendPixels (juce::PixelARGB* dest, const juce::PixelARGB* source, int width, juce::uint32 extra) noexcept
{
    const auto factor = Lanes::splat ((std::uint16_t) extra);
    const auto step = [&] (juce::PixelARGB* four, const juce::PixelARGB* top) {
        Lanes underLow, underHigh, topLow, topHigh;
        Lanes::widenSixteenBytes (four, underLow, underHigh);
        Lanes::widenSixteenBytes (top, topLow, topHigh);
        Lanes::narrowSixteenBytesSaturated (four, laidOver (underLow, topLow, factor), laidOver (underHigh, topHigh, factor));
    };
    int x = 0;
#if KD_UINT16X16_AVX2
    if (width >= 8 && WideLanes::available())
        x = blendPixelsByEights (dest, source, width, extra);
#endif
    for (; x + 4 <= width; x += 4)
    {
        // Four clear source pixels leave theirs as they are.
        if ((source[x].getNativeARGB() | source[x + 1].getNativeARGB() | source[x + 2].getNativeARGB() | source[x + 3].getNativeARGB()) == 0)
            continue;
        step (dest + x, source + x);
    }
    blendPixelsFew (dest + x, source + x, width - x, extra);
}
} // namespace pixelruns
