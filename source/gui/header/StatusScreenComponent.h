#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The pocket's small retro screen: the quality line and the oversampling
// line, a CRT boot and a power-on glow when created, and a "MODE: ..." flash
// when the channel mode changes. In POST it is the button that toggles
// oversampling. Message thread only; times come from GuiClock.
class StatusScreenComponent : public juce::Component,
                              public juce::SettableTooltipClient,
                              private juce::Timer
{
public:
    StatusScreenComponent();
    ~StatusScreenComponent() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    // Starts the flash timer (33 ms, 66 ms in safe mode).
    void startAnimationTimer();
    bool isAnimating() const { return isTimerRunning(); }
    // One tick of the timer's work, as the timer runs it (tests call it directly).
    void runTimerStep() { timerCallback(); }
    int getAnimationPeriodMs() const { return getTimerInterval(); }

    // True when the CRT boot may run (animations on, no safe UI or safe mode).
    static bool crtBootEnabled();

    std::function<void()> onClick;
    juce::String line1 { "LOW LATENCY" };
    juce::String line2 { "OS OFF" };
    juce::String overlayText;
    double overlayStartMs = 0.0;
    int overlayDurationMs = 0;
    juce::String modeText;
    double crtBootStartMs = 0.0;
    bool crtBooting = false;
    bool clickable = false;
    bool isHovering = false;
    bool isPressed = false;
    double createdSec = 0.0;
    bool powerOnActive = false;

private:
    void timerCallback() override;
    void paintLines (juce::Graphics&, juce::Rectangle<float> text, double nowMs);
    void paintHoverAndStatic (juce::Graphics&, juce::Rectangle<float> glass, double nowMs);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StatusScreenComponent)
};
