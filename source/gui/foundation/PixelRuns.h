#pragma once

#include "dsp/core/UInt16x16.h"
#include "dsp/core/UInt16x8.h"

#include <juce_graphics/juce_graphics.h>

#include <cstring>

// Runs of premultiplied ARGB pixels blended as the framework's pixel
// operations blend them one at a time (PixelARGB::blend), eight pixels at a
// time where the processor has AVX2 and four at a time otherwise (and single
// pixels by the same lane arithmetic): every result is the same to the bit.
namespace pixelruns
{
// dest[0 .. width) each set to colour (an opaque fill: nothing to blend).
void fillColour (juce::PixelARGB* dest, juce::PixelARGB colour, int width) noexcept;

// dest[0 .. width) each with colour laid over it: channel + dest * (256 -
// alpha) / 256, clamped to 255.
void blendColour (juce::PixelARGB* dest, juce::PixelARGB colour, int width) noexcept;

// The same over a block of rows, lineStride bytes apart: each row's
// width pixels at firstLine plus that many strides. A narrow block (the
// columns of a grid, a thin bar) takes a step of two pixels per row.
void blendColourRows (juce::uint8* firstLine, int lineStride, int width, int rows, juce::PixelARGB colour) noexcept;

// dest[i] with source[i] laid over it, the source's channels first scaled by
// extra / 256 (extra 1 .. 256; 256 leaves them as they are).
void blendPixels (juce::PixelARGB* dest, const juce::PixelARGB* source, int width, juce::uint32 extra) noexcept;

// colour's channels scaled by extra / 256 (extra 1 .. 256) as blendPixels
// and PixelARGB::blend (colour, extra) scale them, so that laying the result
// over a run with blendColour gives those blends' pixels.
inline juce::PixelARGB scaledColour (juce::PixelARGB colour, juce::uint32 extra) noexcept
{
    if (extra >= 0x100)
        return colour;
    const auto v = colour.getNativeARGB();
    const auto even = (((v & 0x00ff00ffu) * extra) >> 8) & 0x00ff00ffu;
    const auto odd = (((v >> 8) & 0x00ff00ffu) * extra) & 0xff00ff00u;
    const auto word = even | odd;
    juce::PixelARGB scaled;
    std::memcpy (static_cast<void*> (&scaled), &word, sizeof (word));
    return scaled;
}

// The lanes of PixelARGB::blend (source, extra): top's channels scaled by
// factor (extra in every lane), under's kept by 256 less the scaled alpha.
inline dspcore::UInt16x8 laidOver (dspcore::UInt16x8 under, dspcore::UInt16x8 top, dspcore::UInt16x8 factor) noexcept
{
    const auto scaled = dspcore::UInt16x8::multiplyShift8 (top, factor);
    return scaled + dspcore::UInt16x8::multiplyShift8 (under, dspcore::UInt16x8::splat (0x100) - scaled.spreadFourthLanes());
}

#if KD_UINT16X16_AVX2
// The same for four pixels at once (see UInt16x16).
KD_AVX2_FUNCTION inline dspcore::UInt16x16 laidOver (dspcore::UInt16x16 under, dspcore::UInt16x16 top, dspcore::UInt16x16 factor) noexcept
{
    const auto scaled = dspcore::UInt16x16::multiplyShift8 (top, factor);
    return scaled + dspcore::UInt16x16::multiplyShift8 (under, dspcore::UInt16x16::splat (0x100) - scaled.spreadFourthLanes());
}
#endif

// One pixel: *dest with source laid over it, the source's channels first
// scaled by extra / 256 (extra 1 .. 256), as PixelARGB::blend (source,
// extra) does it; the edge pixels of a shape take it one by one.
inline void blendPixel (juce::PixelARGB* dest, juce::PixelARGB source, juce::uint32 extra) noexcept
{
    using Lanes = dspcore::UInt16x8;
    const juce::PixelARGB top[2] { source, source }, under[2] { *dest, *dest };
    juce::PixelARGB result[2];
    laidOver (Lanes::widenBytes (under), Lanes::widenBytes (top), Lanes::splat ((std::uint16_t) extra)).narrowSmallLanesSaturated (result);
    *dest = result[0];
}

// The framework's smooth sample between four ARGB pixels: topLeft, the one to
// its right and the two a line below, weighed by the fractions subX and subY
// (0 .. 255, in 256ths of a pixel) and rounded as PixelARGB's four-pixel
// average rounds it, all four channels at once.
inline juce::uint32 averageOfFour (const juce::uint8* topLeft, int lineStride, int subX, int subY) noexcept
{
    using Lanes = dspcore::UInt16x8;
    const auto across = Lanes::halves ((std::uint16_t) (256 - subX), (std::uint16_t) subX);
    const auto rows = Lanes::sumHalves (Lanes::multiplyLow (Lanes::widenBytes (topLeft), across),
                                        Lanes::multiplyLow (Lanes::widenBytes (topLeft + lineStride), across));
    return rows.weighHalves (Lanes::halves ((std::uint16_t) (256 - subY), (std::uint16_t) subY));
}
} // namespace pixelruns
