/*
 * Draws the header as a titled card with two status lines and a mode line at its right. The status
 * lines are cached strings rebuilt only by updateOversamplingButton, so it must be called after
 * isLive or osLabel changes. paint reads isLive and isMono directly.
 */
#include "gui/editor/placeholders/PlaceholderHeaderBar.h"

#include "gui/editor/placeholders/PlaceholderPainting.h"
#include "gui/foundation/UiFonts.h"

namespace placeholder
{
HeaderBar::HeaderBar()
{
    // Fills the cached lines so the first paint already has text.
    updateOversamplingButton();
}

void HeaderBar::updateOversamplingButton()
{
    screenLine1 = isLive ? "LOW LATENCY" : "HIGH QUALITY";
    // In LIVE this line always reads OS OFF; otherwise an empty osLabel falls back to OS 2X.
    screenLine2 = isLive ? "OS OFF" : (osLabel.isEmpty() ? juce::String ("OS 2X") : osLabel);
    repaint();
}

void HeaderBar::setChannelMode (bool mono)
{
    isMono = mono;
    repaint();
}

void HeaderBar::paint (juce::Graphics& g)
{
    paintPanel (g, getLocalBounds(), "KestrelDune");
    g.setColour (juce::Colour (panelText));
    g.setFont (makeMonoFont (13.0f, true));
    // A 220-pixel strip at the right edge, inset 16 sideways and 60 top and bottom; the mode line
    // sits 40 pixels lower in a box of the same size.
    const auto lines = getLocalBounds().removeFromRight (220).reduced (16, 60);
    g.drawFittedText (screenLine1 + "\n" + screenLine2, lines, juce::Justification::centred, 2);
    g.drawFittedText (juce::String (isLive ? "LIVE" : "POST") + " / " + (isMono ? "MONO" : "STEREO"),
                      lines.translated (0, 40), juce::Justification::centred, 1);
}
} // namespace placeholder
