#pragma once

#include <juce_graphics/juce_graphics.h>

// Colour arithmetic of the scope's drawings.
namespace scopecolour
{
// Each channel c becomes 255 - (255 - c) / k.
juce::Colour lighten (juce::Colour c, float k);
// Each channel c becomes c / k.
juce::Colour darken (juce::Colour c, float k);
// A colour at a fraction of opacity: round(clamp(a, 0, 1) x 255) as its alpha.
juce::Colour withAlphaFraction (juce::Colour c, float a);
} // namespace scopecolour
