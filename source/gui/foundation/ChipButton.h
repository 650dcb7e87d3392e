#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The pill-shaped switch of the section chip rows (AUTO, FLAT, DELTA, ADV,
// ...): glows orange when lit and can show a timed progress sweep, orange
// growing left to right, while an AUTO action listens. As constructed each
// click flips its toggle state; an owner that wants a momentary chip turns
// clicking-toggles-state off. Message thread only.
class ChipButton : public juce::Button,
                   private juce::Timer
{
public:
    explicit ChipButton (const juce::String& buttonText);
    ~ChipButton() override;

    void setProgress (float newProgress);
    // Sweeps progress from 0 to 1 over the duration (33 ms steps).
    void startProgress (int durationMs);
    void stopProgress();
    // Text colour when unlit; transparent means the default ink.
    void setAccentColour (juce::Colour colour);

    float getProgress() const noexcept { return progress; }
    // Whether the sweep's timer still runs (it stops at 1, or at its first
    // tick when there is no duration).
    bool isSweeping() const { return isTimerRunning(); }

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    void timerCallback() override;
    static void drawChipText (juce::Graphics&, const juce::String& text, float w, float h);

    float progress = 0.0f;
    int progressDurationMs = 3000;
    double progressStartMs = 0.0;
    juce::Colour accentColour { 0x00000000 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChipButton)
};

// A chip's width for its text: the text in the badge font, rounded up, plus
// 10, at least 26.
int measureChipWidth (const juce::String& text);
