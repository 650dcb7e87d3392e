/*
 * Adjusts each colour channel separately and keeps the input alpha, except withAlphaFraction,
 * which sets it.
 */
#include "gui/scope/ScopeColours.h"

namespace scopecolour
{
namespace
{
// Truncates, then clamps: 300 becomes 255 and -4 becomes 0.
juce::uint8 channel (float value) { return (juce::uint8) juce::jlimit (0, 255, (int) value); }
} // namespace

juce::Colour lighten (juce::Colour c, float k)
{
    // A k of 2 moves each channel halfway to white: 55 becomes 155.
    auto up = [k] (juce::uint8 v) { return channel (255.0f - (255.0f - (float) v) / k); };
    return juce::Colour (up (c.getRed()), up (c.getGreen()), up (c.getBlue()), c.getAlpha());
}

juce::Colour darken (juce::Colour c, float k)
{
    // A k of 2 halves each channel; a k below 1 brightens, clamped at 255.
    auto down = [k] (juce::uint8 v) { return channel ((float) v / k); };
    return juce::Colour (down (c.getRed()), down (c.getGreen()), down (c.getBlue()), c.getAlpha());
}

juce::Colour withAlphaFraction (juce::Colour c, float a)
{
    return c.withAlpha ((juce::uint8) juce::roundToInt (juce::jlimit (0.0f, 1.0f, a) * 255.0f));
}
} // namespace scopecolour
