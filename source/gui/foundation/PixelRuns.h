#pragma once

#include <juce_graphics/juce_graphics.h>

// Runs of premultiplied ARGB pixels blended as the framework's pixel
// operations blend them one at a time (PixelARGB::blend), four pixels at a
// time: every result is the same to the bit.
namespace pixelruns
{
// dest[0 .. width) each with colour laid over it: channel + dest * (256 -
// alpha) / 256, clamped to 255.
void blendColour (juce::PixelARGB* dest, juce::PixelARGB colour, int width) noexcept;

// dest[i] with source[i] laid over it, the source's channels first scaled by
// extra / 256 (extra 1 .. 256; 256 leaves them as they are).
void blendPixels (juce::PixelARGB* dest, const juce::PixelARGB* source, int width, juce::uint32 extra) noexcept;
} // namespace pixelruns
