#pragma once

#include <juce_graphics/juce_graphics.h>

namespace scopetiles
{
// The tiles of region (image pixels divided by scale) that hold a pixel that
// is not fully transparent, merged into as few rectangles as the list makes
// of them (empty for a clear region). The section layers are thin curves,
// chips and meters, so their tiles cover a fraction of the plot.
juce::RectangleList<int> occupiedTiles (const juce::Image& image, int scale, juce::Rectangle<int> region);

// Draws a picture made at the device scale with its top-left at origin,
// blending only its occupied tiles (content, relative to the picture) at the
// given opacity.
void drawOccupied (juce::Graphics& g, const juce::Image& image, const juce::RectangleList<int>& content,
                   juce::Point<int> origin, float opacity, int scale);
} // namespace scopetiles
