#pragma once

#include "gui/editor/placeholders/PlaceholderScopePanel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>

namespace placeholder
{
// Stands in for a section card until its panel is built: the title, the
// section id, the interaction and focus callbacks and the power state the
// editor reads. Drawn as a plain card, dimmed while its section is off.
class SectionPanel : public juce::Component
{
public:
    SectionPanel (juce::AudioProcessorValueTreeState& parameters, const juce::String& title, const juce::String& powerParameterId);
    ~SectionPanel() override;

    const juce::String title;
    int sectionId = 0;
    std::function<void (int)> onInteraction;
    std::function<void (const ScopePanel::FocusEvent&)> onFocusEvent;

    void setInteractionCallback (std::function<void (int)> callback) { onInteraction = std::move (callback); }
    void setFocusEventCallback (std::function<void (const ScopePanel::FocusEvent&)> callback) { onFocusEvent = std::move (callback); }

    // The power parameter's value pointer, or null when the section has none.
    const std::atomic<float>* getPowerParameter() const noexcept { return powerParam; }
    // The power state last drawn.
    bool isPowerOn() const noexcept { return powerOn; }
    virtual void updatePowerState();

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;

private:
    const std::atomic<float>* powerParam = nullptr;
    bool powerOn = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SectionPanel)
};
} // namespace placeholder
