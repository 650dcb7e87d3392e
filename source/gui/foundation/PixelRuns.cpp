#include "gui/foundation/PixelRuns.h"

#include <cstring>

namespace pixelruns
{
using Lanes = dspcore::UInt16x8;

namespace
{
// The last one to three pixels of a run, copied as whole words (no call to a
// copy routine for a few bytes).
void copyFewPixels (void* destination, const void* source, int count) noexcept
{
    auto* to = static_cast<char*> (destination);
    const auto* from = static_cast<const char*> (source);
    if ((count & 2) != 0)
    {
        std::memcpy (to, from, 8);
        to += 8;
        from += 8;
    }
    if ((count & 1) != 0)
        std::memcpy (to, from, 4);
}

// A run's last one to three pixels take the four-pixel step too, through a
// copy of four: short runs (the edges of thin strokes, one-pixel lines) are
// most runs, and a pixel blended on its own costs several times a lane's
// share of the step.
template <typename FourPixelStep>
void blendTail (juce::PixelARGB* dest, int count, FourPixelStep&& step) noexcept
{
    juce::PixelARGB four[4] {};
    copyFewPixels (four, dest, count);
    step (four);
    copyFewPixels (dest, four, count);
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
    if (x < width)
        blendTail (dest + x, width - x, step);
}

void blendColourRows (juce::uint8* firstLine, int lineStride, int width, int rows, juce::PixelARGB colour) noexcept
{
    if (width >= 4)
    {
        for (int y = 0; y < rows; ++y)
            blendColour (reinterpret_cast<juce::PixelARGB*> (firstLine + (std::ptrdiff_t) y * lineStride), colour, width);
        return;
    }
    // One, two or three pixels a row: a pair in place, a single one through
    // a copy (so no pixel beyond the block is read).
    const juce::PixelARGB pair[2] { colour, colour };
    const auto source = Lanes::widenBytes (pair);
    const auto keep = Lanes::splat ((std::uint16_t) (0x100 - colour.getAlpha()));
    const auto blendTwo = [&] (void* two) { (source + Lanes::multiplyShift8 (Lanes::widenBytes (two), keep)).narrowSmallLanesSaturated (two); };
    for (int y = 0; y < rows; ++y)
    {
        auto* row = reinterpret_cast<juce::PixelARGB*> (firstLine + (std::ptrdiff_t) y * lineStride);
        if (width >= 2)
            blendTwo (row);
        if ((width & 1) != 0)
        {
            juce::PixelARGB single[2] { row[width - 1], row[width - 1] };
            blendTwo (single);
            row[width - 1] = single[0];
        }
    }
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
    if (x < width)
    {
        // The copy's unused source pixels are clear: they change nothing.
        juce::PixelARGB top[4] {};
        copyFewPixels (top, source + x, width - x);
        blendTail (dest + x, width - x, [&] (juce::PixelARGB* four) { step (four, top); });
    }
}
} // namespace pixelruns
