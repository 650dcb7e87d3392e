#pragma once

#include "gui/foundation/SectionBase.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace placeholder
{
// Stands in for a section panel until it is built: the section card with its
// title and on-parameter, and no controls yet.
class SectionPanel : public SectionBase
{
public:
    SectionPanel (juce::AudioProcessorValueTreeState& parameters, const juce::String& title, const juce::String& powerParameterId);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SectionPanel)
};
} // namespace placeholder
