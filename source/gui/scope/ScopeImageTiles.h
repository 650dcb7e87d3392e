#pragma once

#include "gui/foundation/FastFillRenderer.h"

#include <juce_graphics/juce_graphics.h>

#include <functional>

namespace scopetiles
{
// The tiles of region (image pixels divided by scale) that hold a pixel that
// is not fully transparent, merged into as few rectangles as the list makes
// of them (empty for a clear region). The section layers are thin curves,
// chips and meters, so their tiles cover a fraction of the plot.
juce::RectangleList<int> occupiedTiles (const juce::Image& image, int scale, juce::Rectangle<int> region);

// Draws into a picture made at the device scale whose top-left stands at
// origin (draw works in the panel's coordinates), clipped to region (relative
// to the picture), its text from glyphs' tables kept in glyphs and its
// curves' tables built in paths (each when given), and returns the
// picture's occupied tiles in region.
juce::RectangleList<int> drawPicture (juce::Image& image, int scale, juce::Point<int> origin, juce::Rectangle<int> region,
                                      const std::function<void (juce::Graphics&)>& draw,
                                      FastFillRenderer::GlyphCache* glyphs = nullptr, FastFillRenderer::PathTable* paths = nullptr);

// Makes area (image pixels, cut to the image) of a picture fully
// transparent, row by row: the framework's clear of an ARGB image writes
// the transparent pixel one at a time.
void clearArea (juce::Image& image, juce::Rectangle<int> area);

// Copies area (image pixels, cut to both images) of from into the same
// place of to, row by row; both hold four bytes a pixel.
void copyArea (juce::Image& to, const juce::Image& from, juce::Rectangle<int> area);

// Draws a picture made at the device scale with its top-left at origin,
// blending only its occupied tiles (content, relative to the picture) at the
// given opacity.
void drawOccupied (juce::Graphics& g, const juce::Image& image, const juce::RectangleList<int>& content,
                   juce::Point<int> origin, float opacity, int scale);

// An RGB image over the pixels of an ARGB image that is opaque all over
// (its alpha bytes passed over; it keeps the ARGB image's pixels alive).
// The framework lays an ARGB pixel over another by blending, one at a time;
// an RGB one it copies, so blitting the view costs less and, the source
// being opaque, gives the same pixels.
juce::Image opaqueView (const juce::Image& argb);
} // namespace scopetiles
