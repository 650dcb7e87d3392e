#include "gui/editor/placeholders/PlaceholderHeaderBar.h"

#include "gui/editor/placeholders/PlaceholderPainting.h"
#include "gui/foundation/UiFonts.h"

namespace placeholder
{
HeaderBar::HeaderBar()
{
    updateOversamplingButton();
}

void HeaderBar::updateOversamplingButton()
{
    const juce::String line1 = isLive ? "LOW LATENCY" : "HIGH QUALITY";
    const auto line2 = isLive ? juce::String ("OS OFF") : (osLabel.isEmpty() ? juce::String ("OS 2X") : osLabel);
    if (line1 == screenLine1 && line2 == screenLine2)
        return;

    screenLine1 = line1;
    screenLine2 = line2;
    repaint();
}

void HeaderBar::setChannelMode (bool mono)
{
    if (std::exchange (isMono, mono) != mono)
        repaint();
}

void HeaderBar::paint (juce::Graphics& g)
{
    paintPanel (g, getLocalBounds(), "KestrelDune");
    g.setColour (juce::Colour (panelText));
    g.setFont (makeMonoFont (13.0f, true));
    const auto lines = getLocalBounds().removeFromRight (220).reduced (16, 60);
    g.drawFittedText (screenLine1 + "\n" + screenLine2, lines, juce::Justification::centred, 2);
    g.drawFittedText (juce::String (isLive ? "LIVE" : "POST") + " / " + (isMono ? "MONO" : "STEREO"),
                      lines.translated (0, 40), juce::Justification::centred, 1);
}
} // namespace placeholder
