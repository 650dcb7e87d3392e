#pragma once

#include "gui/foundation/RockerSwitch.h"
#include "gui/header/StatusScreenComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The recessed bay at the right of the header: the channel rocker
// (MONO | STEREO), the processing-mode rocker (LIVE | POST) and the status
// screen, each in its own well. The left half of a rocker is its true state.
class PocketComponent : public juce::Component
{
public:
    PocketComponent();

    void paint (juce::Graphics&) override;
    void resized() override;

    // Shows the channel mode on the rocker; a change flashes "MODE: ..." on the screen.
    void setChannelMode (bool mono);
    void setScreenLines (const juce::String& first, const juce::String& second);

    std::function<void (bool)> onChannelModeChanged;
    std::function<void (bool)> onProcessingModeChanged;
    std::function<void()> onScreenClicked;

    RockerSwitch channelRocker;
    RockerSwitch modeRocker;
    StatusScreenComponent screen;

    juce::Rectangle<int> boundsArea, frameArea, bayArea, innerArea, channelRow, modeRow, screenRow;
    int headerWorkHeight = 0;
    int innerHeight = 0, rockerHeight = 0, screenHeight = 0, rowGap = 0, innerPad = 0;
    bool channelModeShown = false;
    bool layoutInvalid = false;

private:
    void layoutRows();
    void paintBezel (juce::Graphics&) const;
    void paintDebug (juce::Graphics&) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PocketComponent)
};
