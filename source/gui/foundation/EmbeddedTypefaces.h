#pragma once

#include <juce_graphics/juce_graphics.h>

// Typefaces made from the embedded fonts, each created at its first use and
// kept until the library unloads; null when its resource is missing or
// empty. Message thread only.
namespace EmbeddedTypefaces
{
juce::Typeface::Ptr spaceMonoRegular();
juce::Typeface::Ptr spaceMonoBold();
juce::Typeface::Ptr spaceGroteskBold();
juce::Typeface::Ptr spaceGroteskMedium();
juce::Typeface::Ptr handwritten();

// The embedded face that stands in for a font's family, or null. The
// editor's text is drawn in Windows families ("Segoe UI", and "Only You",
// "Segoe Script" and "Brush Script MT" for the tagline), which Linux lacks
// and which would render differently where they exist; they map to the
// embedded faces, so every machine draws the same glyphs. The embedded
// families' own names map to themselves, so a font rebuilt from its family
// name keeps its face.
juce::Typeface::Ptr forFamily (const juce::Font& font);

// Makes a typeface from an embedded resource, or null when it is missing.
juce::Typeface::Ptr fromResource (const char* resourceName);
} // namespace EmbeddedTypefaces
