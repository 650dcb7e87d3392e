#pragma once

#include "gui/editor/placeholders/PlaceholderSectionPanel.h"
#include "gui/editor/placeholders/TapeDisplayState.h"

namespace placeholder
{
// The Tape card's stand-in: the display record the scope's tape view copies.
class TapeSection : public SectionPanel
{
public:
    explicit TapeSection (juce::AudioProcessorValueTreeState& parameters) : SectionPanel (parameters, "TAPE", "tapeOn") {}

    TapeDisplayState getDisplayState() const { return {}; }
};
} // namespace placeholder
