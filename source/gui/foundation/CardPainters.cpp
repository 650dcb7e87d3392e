/*
 * Rounded-rectangle painters that work from a rectangle and a corner radius: gradient fills,
 * clipping, a two-layer drop shadow, an inset frame and a header shading strip. drawHeaderStrip
 * saves and restores the graphics state itself. clipToRounded does not, so a caller that needs the
 * old clip back wraps the call in its own saved state.
 */
#include "gui/foundation/CardPainters.h"

#include <algorithm>

namespace
{
// Moves r by dx, dy and adds grow to width and height only, so growth extends right and down.
// Sizes are floored at 0. Example: (10,10,100,40) with -7, -2, 18 gives (3,8,118,58), reaching 7
// px past the left edge, 11 past the right, 2 above and 16 below.
juce::Rectangle<float> shiftedGrown (juce::Rectangle<float> r, float dx, float dy, float grow)
{
    return { r.getX() + dx, r.getY() + dy, std::max (r.getWidth() + grow, 0.0f), std::max (r.getHeight() + grow, 0.0f) };
}
} // namespace

void fillVertical (juce::Graphics& g, juce::Rectangle<float> r, float corner, juce::Colour top, juce::Colour bottom)
{
    g.setGradientFill ({ top, r.getX(), r.getY(), bottom, r.getX(), r.getBottom(), false });
    g.fillRoundedRectangle (r, corner);
}

void clipToRounded (juce::Graphics& g, juce::Rectangle<float> r, float corner)
{
    juce::Path p;
    p.addRoundedRectangle (r, corner);
    g.reduceClipRegion (p);
}

void drawSoftShadow (juce::Graphics& g, juce::Rectangle<float> r, float corner)
{
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x0d));
    // The faint outer layer is drawn first, then a darker, tighter one. Each corner radius grows
    // with its rectangle so the layered curves stay rounded.
    g.fillRoundedRectangle (shiftedGrown (r, -7.0f, -2.0f, 18.0f), corner + 9.0f);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x1a));
    g.fillRoundedRectangle (shiftedGrown (r, -2.5f, 0.5f, 8.0f), corner + 4.0f);
}

void drawInsetFrame (juce::Graphics& g, juce::Rectangle<float> r, float corner)
{
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x1c));
    g.drawRoundedRectangle (r, corner, 1.0f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x17));
    // The light line sits 1 px inside on every side (shift 1, grow -2), with its corner 0.5
    // smaller and floored at 0.
    g.drawRoundedRectangle (shiftedGrown (r, 1.0f, 1.0f, -2.0f), std::max (corner - 0.5f, 0.0f), 1.0f);
}

void drawHeaderStrip (juce::Graphics& g, juce::Rectangle<float> r, float corner)
{
    // Restores the clip on return, so the narrowing below stays inside this call.
    juce::Graphics::ScopedSaveState saved (g);
    juce::Path outline;
    outline.addRoundedRectangle (r, corner);
    g.reduceClipRegion (outline);

    const auto dark = juce::Colours::black;
    // Both gradients vary along y only. The top fades from alpha 0x2b to clear over the first 9
    // px, and the bottom rises from clear to 0x0f over the last 9 px. Each one fills the whole
    // clipped rectangle.
    g.setGradientFill ({ dark.withAlpha ((juce::uint8) 0x2b), 0.0f, r.getY(),
                         juce::Colours::transparentBlack, 0.0f, r.getY() + 9.0f, false });
    g.fillRoundedRectangle (r, corner);
    g.setGradientFill ({ juce::Colours::transparentBlack, 0.0f, r.getBottom() - 9.0f,
                         dark.withAlpha ((juce::uint8) 0x0f), 0.0f, r.getBottom(), false });
    g.fillRoundedRectangle (r, corner);
}
