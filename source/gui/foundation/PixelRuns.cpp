#include "gui/foundation/PixelRuns.h"

#include "dsp/core/UInt16x8.h"

namespace pixelruns
{
using Lanes = dspcore::UInt16x8;

void blendColour (juce::PixelARGB* dest, juce::PixelARGB colour, int width) noexcept
{
    const juce::PixelARGB pair[2] { colour, colour };
    const auto source = Lanes::widenBytes (pair);
    const auto keep = Lanes::splat ((std::uint16_t) (0x100 - colour.getAlpha()));
    int x = 0;
    for (; x + 4 <= width; x += 4)
    {
        Lanes low, high;
        Lanes::widenSixteenBytes (dest + x, low, high);
        Lanes::narrowSixteenBytesSaturated (dest + x, source + Lanes::multiplyShift8 (low, keep), source + Lanes::multiplyShift8 (high, keep));
    }
    for (; x < width; ++x)
        dest[x].blend (colour);
}

void blendPixels (juce::PixelARGB* dest, const juce::PixelARGB* source, int width, juce::uint32 extra) noexcept
{
    const auto factor = Lanes::splat ((std::uint16_t) extra);
    const auto full = Lanes::splat (0x100);
    const auto over = [&] (Lanes under, Lanes top) {
        const auto scaled = Lanes::multiplyShift8 (top, factor);
        return scaled + Lanes::multiplyShift8 (under, full - scaled.spreadFourthLanes());
    };
    int x = 0;
    for (; x + 4 <= width; x += 4)
    {
        // Four clear source pixels leave theirs as they are.
        if ((source[x].getNativeARGB() | source[x + 1].getNativeARGB() | source[x + 2].getNativeARGB() | source[x + 3].getNativeARGB()) == 0)
            continue;
        Lanes underLow, underHigh, topLow, topHigh;
        Lanes::widenSixteenBytes (dest + x, underLow, underHigh);
        Lanes::widenSixteenBytes (source + x, topLow, topHigh);
        Lanes::narrowSixteenBytesSaturated (dest + x, over (underLow, topLow), over (underHigh, topHigh));
    }
    for (; x < width; ++x)
        dest[x].blend (source[x], extra);
}
} // namespace pixelruns
