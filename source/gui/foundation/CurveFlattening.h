#pragma once

#include <juce_graphics/juce_graphics.h>

// Cubic curves written as lines. The framework's flattening halves a cubic
// until its halves are flat and then writes each as three lines, so a curve
// through many closely spaced points (a history of 256 readings across the
// plot) becomes three lines under a pixel long for every point, and every
// stroke and fill of it walks them all. Here a part of the curve that is
// already flat within the tolerance is one line.
namespace curveflattening
{
// Adds the cubic from start (the path's current position) through the
// control points c1 and c2 to end as lines that keep within tolerance of
// the curve: the curve is halved where its control points stray further
// than the tolerance allows from its chord.
void addCubicAsLines (juce::Path& path, juce::Point<float> start, juce::Point<float> c1, juce::Point<float> c2, juce::Point<float> end,
                      float tolerance);
} // namespace curveflattening
