#pragma once

#include <juce_graphics/juce_graphics.h>

// Painters shared by the section cards, the controls, the screens and the meter strip.

// Fills the rounded r with a vertical gradient from top to bottom.
void fillVertical (juce::Graphics& g, juce::Rectangle<float> r, float corner, juce::Colour top, juce::Colour bottom);

// Narrows the clip region to the rounded r.
void clipToRounded (juce::Graphics& g, juce::Rectangle<float> r, float corner);

// Two black rounded rectangles under r: a soft shadow falling down and a
// little to the right.
void drawSoftShadow (juce::Graphics& g, juce::Rectangle<float> r, float corner);

// A 1 px dark outline of r and a 1 px light outline 1 px inside it.
void drawInsetFrame (juce::Graphics& g, juce::Rectangle<float> r, float corner);

// Inside the rounded r: a strong dark fade down from the top edge and a
// light one up from the bottom edge, each 9 px deep.
void drawHeaderStrip (juce::Graphics& g, juce::Rectangle<float> r, float corner);
