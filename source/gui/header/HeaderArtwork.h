#pragma once

#include <juce_graphics/juce_graphics.h>

// Routines that draw the header's brand block as printed artwork: tinted
// logo silhouettes, the beat wave and a print grain fixed to header pixels.
namespace headerart
{
// The logo cut to the bounding box of its pixels with alpha above 8.
juce::Image trimToVisible (const juce::Image& logo);
// The part of the logo left of its widest clear column gap, when that gap
// lies between a fifth and nine tenths of the width and is at least a
// fiftieth wide; otherwise the logo itself.
juce::Image extractSymbol (const juce::Image& logo);
// Same size as the source: the tint's colour with the source's alpha.
juce::Image makeTintedImage (const juce::Image& source, juce::Colour tint);
// The wave under the title: the fixed point table at the (pulsed) amplitude.
juce::Path makeWavePath (juce::Rectangle<float> area, float amplitude, bool animate, float pulse, double phase);
// Grain passes over an image whose top-left sits at (originX, originY) in the header.
void applyGrainAlpha (juce::Image& image, juce::uint32 seed, float grain, int originX, int originY);
void applyGrainTone (juce::Image& image, juce::uint32 seed, float grain, int originX, int originY);
// The grained layer drawTexturedImage draws at area's top-left corner.
juce::Image makeTexturedImage (const juce::Image& image, juce::Rectangle<int> area, float opacity, juce::uint32 seed, float grain);
// The grained layer drawTexturedText draws 5 px left of and 4 px above area's top-left corner.
juce::Image makeTexturedText (const juce::String& text, const juce::Font& font, juce::Rectangle<int> area, juce::Colour colour,
                              juce::uint32 seed, float grain);
void drawTexturedImage (juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> area, float opacity,
                        juce::uint32 seed, float grain);
void drawTexturedText (juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Rectangle<int> area,
                       juce::Colour colour, juce::uint32 seed, float grain);
} // namespace headerart
