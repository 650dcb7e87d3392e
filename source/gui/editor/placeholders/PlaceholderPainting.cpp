/*
 * Draws the shared card look: a rounded fill, an outline and a title at the top left, all dimmed
 * together when the panel is off.
 */
#include "gui/editor/placeholders/PlaceholderPainting.h"

#include "gui/foundation/UiFonts.h"

namespace placeholder
{
void paintPanel (juce::Graphics& g, juce::Rectangle<int> bounds, const juce::String& name, bool on)
{
    // Inset by one pixel so the 1.5-pixel outline stays inside the bounds.
    const auto r = bounds.toFloat().reduced (1.0f);
    // An off panel draws its fill, outline and title at 55% of their alpha.
    const auto alpha = on ? 1.0f : 0.55f;
    g.setColour (juce::Colour (panelFill).withMultipliedAlpha (alpha));
    g.fillRoundedRectangle (r, 10.0f);
    g.setColour (juce::Colour (panelOutline).withMultipliedAlpha (alpha));
    g.drawRoundedRectangle (r, 10.0f, 1.5f);
    g.setColour (juce::Colour (panelText).withMultipliedAlpha (alpha));
    g.setFont (makeSectionTitleFont());
    g.drawText (name, bounds.reduced (12, 8), juce::Justification::topLeft, true);
}
} // namespace placeholder
