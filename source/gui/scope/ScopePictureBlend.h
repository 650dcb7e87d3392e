#pragma once

#include <juce_graphics/juce_graphics.h>

namespace scopeblend
{
// The 8-bit opacity the framework's renderer gives an image drawn at the
// float opacity: the alpha of a colour set to it.
juce::uint8 opacityLevel (float opacity) noexcept;

// Lays the pixels of src in area (rectangles that do not overlap, in pixels
// of 1 / scale, the same place in both images) over dest at the given
// opacity level. Both images are premultiplied ARGB. The arithmetic is the
// framework renderer's own for an image drawn at that opacity with area as
// its clip (the first pixel of each run of a row a level stronger than the
// rest), so the result is the same to the bit.
void blendOver (juce::Image::BitmapData& dest, const juce::Image::BitmapData& src, const juce::RectangleList<int>& area,
                int scale, juce::uint8 level) noexcept;

// Lays src over dest (the same place in both, premultiplied ARGB) through
// the coverage of clip (in pixels of both images) at the 8-bit opacity
// level: the framework renderer's arithmetic for an image drawn at that
// opacity with clip as its clip region, so the result is the same to the bit.
void blendThroughClip (juce::Image::BitmapData& dest, const juce::Image::BitmapData& src, const juce::EdgeTable& clip,
                       juce::uint8 level) noexcept;
} // namespace scopeblend
