#include "gui/editor/placeholders/PlaceholderSectionPanel.h"

namespace placeholder
{
SectionPanel::SectionPanel (juce::AudioProcessorValueTreeState& parameters, const juce::String& sectionTitle,
                            const juce::String& powerParameterId)
    : SectionBase (sectionTitle)
{
    powerParam = parameters.getRawParameterValue (powerParameterId);
}
} // namespace placeholder
