#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// A two-position hardware rocker: a grey shell around a bay split into a
// left and a right half, each with a short label; the active half is lit in
// its own colour, the other looks pressed in. Releasing the mouse over a
// half selects it and reports the new state. Never takes keyboard focus.
class RockerSwitch : public juce::Component,
                     public juce::SettableTooltipClient
{
public:
    RockerSwitch();
    ~RockerSwitch() override;

    // Sets the state without calling onChange; repaints only on a change.
    void setState (bool left);

    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    std::function<void (bool)> onChange;
    juce::String leftLabel { "L" };
    juce::String rightLabel { "R" };
    bool leftActive = true;
    int indicatorStyle = 0;   // 1: status dot while the right side is on, larger labels
    juce::Colour leftColour { 0xff14cdc0 };
    juce::Colour rightColour { 0xffff961e };
    juce::Rectangle<int> leftHalf, rightHalf;

private:
    void paintShell (juce::Graphics&, juce::Rectangle<float> body, float corner, float scale) const;
    void paintBay (juce::Graphics&, juce::Rectangle<float> bay) const;
    void paintHalf (juce::Graphics&, juce::Rectangle<int> half, bool active, juce::Colour colour) const;
    void paintLabel (juce::Graphics&, const juce::String& text, juce::Rectangle<int> half, bool active) const;
    void paintDebugOutlines (juce::Graphics&, juce::Rectangle<int> left, juce::Rectangle<int> right) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RockerSwitch)
};
