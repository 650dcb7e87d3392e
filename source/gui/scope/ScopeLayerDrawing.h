#pragma once

#include <juce_graphics/juce_graphics.h>

// Small drawings shared by the scope's section layers.
namespace scopelayerdraw
{
// Dashes of the given length every period from x0 (or y0), the last one cut
// at x1 (or y1), in the graphics context's current colour.
void dashedHorizontal (juce::Graphics& g, float x0, float x1, float y, float dash, float period, float thickness);
void dashedVertical (juce::Graphics& g, float x, float y0, float y1, float dash, float period, float thickness);

// Where the Clean layer's status chip goes: 56 px wide for short texts, else
// the text's width plus 12 px up to the plot's width less 12, kept 6 px
// inside the plot's left and right edges and above its bottom.
juce::Rectangle<float> statusChipBounds (juce::Rectangle<int> plot, float textWidth, float wantedX, float wantedY);

// The Clean layer's status chip: a dark pill with the text, kept inside the
// plot; alpha scales every colour. Nothing for an empty text.
void drawStatusChip (juce::Graphics& g, juce::Rectangle<int> plot, const juce::String& text, float wantedX, float wantedY,
                     float alpha);

// A path stroked twice, a wide faint glow and a narrow core, with curved
// joints and rounded caps; each pass only when it would show.
void strokeGlowPath (juce::Graphics& g, const juce::Path& path, juce::Colour core, float coreWidth, juce::Colour glow,
                     float glowWidth, float alpha);
void drawGlowLine (juce::Graphics& g, juce::Line<float> line, juce::Colour core, float coreWidth, juce::Colour glow, float glowWidth,
                   float alpha);

// Fills path with the current colour or gradient, the clip reduced to the
// path's bounds first: the framework builds its edge table for every row of
// the clip, so a curve that keeps to a strip of a large picture no longer
// pays for all of it. The pixels are those of Graphics::fillPath.
void fillWithinBounds (juce::Graphics& g, const juce::Path& path);

// roundstroke::stroke of the given width, the stroke's outline built into
// outline (its storage kept for the next one) and filled within its bounds:
// the same pixels.
void strokeWithinBounds (juce::Graphics& g, const juce::Path& path, juce::Path& outline, juce::Colour colour, float width);
} // namespace scopelayerdraw
