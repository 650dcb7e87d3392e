#pragma once

#include "gui/editor/placeholders/PlaceholderSectionPanel.h"

namespace placeholder
{
// The Output card's stand-in: the gain-reduction well and the trim lamp the
// editor's timer drives.
class OutputSection : public SectionPanel
{
public:
    explicit OutputSection (juce::AudioProcessorValueTreeState& parameters) : SectionPanel (parameters, "OUTPUT", "outputOn") {}

    void setGainReduction (float db) { gainReductionDb = db; }
    float getGainReduction() const noexcept { return gainReductionDb; }

    float wellFraction = 0.0f;
    bool wellActive = false;
    bool trimSet = false;
    bool outputAutoRunning = false;
    juce::ToggleButton autoButton;

    std::function<void (bool)> onAdvancedToggled;
    std::function<void()> onOutputAutoCleared;

private:
    float gainReductionDb = 0.0f;
};
} // namespace placeholder
