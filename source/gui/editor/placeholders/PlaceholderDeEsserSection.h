#pragma once

#include "gui/editor/placeholders/PlaceholderSectionPanel.h"

class ScopeFifo;

namespace placeholder
{
// The De-esser card's stand-in: the capture ring, rate and meter pair the
// editor hands it.
class DeEsserSection : public SectionPanel
{
public:
    explicit DeEsserSection (juce::AudioProcessorValueTreeState& parameters) : SectionPanel (parameters, "DE-ESSER", "deesserOn") {}

    ScopeFifo* captureRing = nullptr;
    double sampleRate = 48000.0;
    float meters[2] { 0.0f, 0.0f };
    bool listening = false;
    int historySizeUpdates = 0;

    void updateHistorySize() { ++historySizeUpdates; }
};
} // namespace placeholder
