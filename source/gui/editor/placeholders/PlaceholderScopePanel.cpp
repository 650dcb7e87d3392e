/*
 * Draws the scope as a titled card with a dark screen at screenArea, which resized sets.
 */
#include "gui/editor/placeholders/PlaceholderScopePanel.h"

#include "gui/editor/placeholders/PlaceholderPainting.h"

namespace placeholder
{
void ScopePanel::paint (juce::Graphics& g)
{
    paintPanel (g, getLocalBounds(), "SCOPE");
    g.setColour (juce::Colour (0xff101214));
    g.fillRoundedRectangle (screenArea.toFloat(), 6.0f);
}
} // namespace placeholder
