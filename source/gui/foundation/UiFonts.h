#pragma once

#include <juce_graphics/juce_graphics.h>

// The editor's fonts. Sizes are nominal: every maker sets the framework
// height to size * 1.13. Cheap to call inside paint: the embedded typefaces
// are made once. Message thread only.

// "Segoe UI" (drawn in the embedded Space Grotesk, see EmbeddedTypefaces)
// with the given framework style flags and horizontal scale 0.98.
juce::Font makeUiFont (float size, int styleFlags);

// The embedded Space Mono, bold or regular, with the framework's defaults
// otherwise; the default sans-serif font (bold as asked) when the typeface
// is missing.
juce::Font makeMonoFont (float size, bool bold);

// Section and window titles: makeUiFont (13.6, bold), extra kerning 0.04.
juce::Font makeSectionTitleFont();

// Badges and chips: makeUiFont (10.4, bold), extra kerning 0.04.
juce::Font makeBadgeFont();
