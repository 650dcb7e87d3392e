#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace placeholder
{
// Stands in for the header bar until it is built: the interface the editor
// wires and writes each tick, drawn as a plain card with the mode and
// oversampling lines.
class HeaderBar : public juce::Component
{
public:
    struct BeatInfo
    {
        float bpm = 120.0f;
        double ppq = 0.0;
        bool isPlaying = false;
        juce::uint32 timeMs = 0;
    };

    HeaderBar();

    std::function<BeatInfo()> beatProvider;
    std::function<void (bool)> onProcessingModeChanged, onChannelModeChanged;
    std::function<void()> onOversamplingClicked, onFxClicked;
    std::function<void (juce::Component*)> onGearClicked;

    // Written by the editor's timer.
    bool isLive = false;
    bool isMono = false;
    bool modeRockerLeftActive = false;
    juce::String osLabel;

    // The cat logo the comment bubble points at, in header coordinates.
    juce::Rectangle<int> logoBounds { 16, 10, 170, 170 };

    void updateOversamplingButton();
    void setChannelMode (bool mono);

    juce::String getScreenLine1() const { return screenLine1; }
    juce::String getScreenLine2() const { return screenLine2; }

    void paint (juce::Graphics& g) override;

private:
    juce::String screenLine1, screenLine2;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeaderBar)
};
} // namespace placeholder
