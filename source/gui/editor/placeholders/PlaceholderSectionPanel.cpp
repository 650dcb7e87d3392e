/*
 * Draws a section card dimmed while its power parameter reads below 0.5. Presses and drags
 * anywhere in the card, including on child components, are reported through onInteraction with
 * sectionId.
 */
#include "gui/editor/placeholders/PlaceholderSectionPanel.h"

#include "gui/editor/placeholders/PlaceholderPainting.h"

namespace placeholder
{
SectionPanel::SectionPanel (juce::AudioProcessorValueTreeState& parameters, const juce::String& sectionTitle,
                            const juce::String& powerParameterId)
    : title (sectionTitle), powerParam (parameters.getRawParameterValue (powerParameterId))
{
    setOpaque (false);
    // Listening to itself with nested children included catches clicks on child components as
    // well; the destructor removes this listener.
    addMouseListener (this, true);
}

SectionPanel::~SectionPanel()
{
    removeMouseListener (this);
}

void SectionPanel::updatePowerState()
{
    // Turns the stored 0/1 toggle value into a flag; paint calls this before each draw, so
    // isPowerOn gives the state last drawn.
    powerOn = powerParam == nullptr || powerParam->load() >= 0.5f;
}

void SectionPanel::paint (juce::Graphics& g)
{
    updatePowerState();
    paintPanel (g, getLocalBounds(), title, powerOn);
}

void SectionPanel::mouseDown (const juce::MouseEvent&)
{
    if (onInteraction)
        onInteraction (sectionId);
}

void SectionPanel::mouseDrag (const juce::MouseEvent&)
{
    if (onInteraction)
        onInteraction (sectionId);
}
} // namespace placeholder
