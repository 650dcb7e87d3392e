#pragma once

#include <juce_graphics/juce_graphics.h>

// The outline of a path stroked with round joints and round caps, for
// filling with the non-zero rule: both sides of the flattened path, an arc
// about every point where the path turns away from a side, the offset
// segments' crossing where it turns towards it (through the turn's own point
// when a short segment in a sharp turn keeps them from crossing), and a half
// circle at each end. The arcs are made of as few chords as keep them within
// a twentieth of a device pixel of the circle, where the framework's curved
// joint spends a chord on every tenth of a radian whatever the width (thirty
// on a turn about a point, for a stroke two pixels wide); on a jagged trace
// most of the framework's outline was such chords. The covered area is the
// framework's stroke with curved joints and rounded ends, a level or two
// apart at the arcs. Closed sub-paths are left to the framework's stroke.
namespace roundstroke
{
// Writes the outline of source, stroked thickness wide, into outline. The
// pixel scale sets how finely curves and arcs are flattened, as the
// framework's accuracy argument does.
void makeOutline (const juce::Path& source, float thickness, float pixelScale, juce::Path& outline);

// Strokes the path round-jointed and round-capped in the context's fill.
void stroke (juce::Graphics& g, const juce::Path& path, float thickness);

// The same in a solid colour, which becomes the context's fill.
void stroke (juce::Graphics& g, const juce::Path& path, juce::Colour colour, float thickness);
} // namespace roundstroke
