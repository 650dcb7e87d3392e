#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The meter strip's headroom screen: how far the selected source's smoothed
// peak lies below 0 dBFS, or "CLIP" while it is at full scale or an over is
// latched. An over latches for a hold time after the last over; a click
// clears it. Fed once per strip tick. Message thread only.
class StatusPanelComponent : public juce::Component,
                             public juce::SettableTooltipClient,
                             private juce::Timer
{
public:
    StatusPanelComponent();
    ~StatusPanelComponent() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    void pushLevel (float peak, float dt);
    bool showsClip() const { return -smoothedDb <= 0.0f || clipLatched; }
    // The figure or "CLIP" as painted, and its colour.
    juce::String getDisplayText() const;
    juce::Colour getDisplayColour() const;

    float smoothedDb = -100.0f;
    float clipThresholdDb;
    float clipHoldMs;
    bool clipLatched = false;
    double clipHoldRemaining = 0.0;
    double bootStartSeconds = 0.0;
    bool booting = false;

private:
    void timerCallback() override;
    void paintContent (juce::Graphics&, juce::Rectangle<float> area);
    void paintGlass (juce::Graphics&, juce::Rectangle<float> area) const;
};
