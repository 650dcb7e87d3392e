#pragma once

#include "gui/foundation/FrameTimer.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The Output card's small vertical gain-reduction meter: a bar on a linear
// 0..24 dB scale with marks at 6, 12 and 24 dB, a peak-hold line and the
// caption "GR". The editor and the Output card write its target and flags;
// its own 16 ms timer eases the bar (fast up, slow down) and the peak line.
// Message thread only.
class GrMeterWell : public juce::Component, private FrameTimer
{
public:
    explicit GrMeterWell (juce::Colour accentColour);
    ~GrMeterWell() override;

    void paint (juce::Graphics& g) override;

    // One timer step at the given time (seconds): eases the bar, holds and
    // drops the peak, repaints when either moved visibly.
    void tick (double nowSec);

    float target = 0.0f;        // wanted bar height 0..1
    float shown = 0.0f;         // eased bar height 0..1
    float peak = 0.0f;          // peak-hold line 0..1
    float peakHold = 0.0f;      // seconds before the peak line falls
    float grDb = 0.0f;          // gain reduction 0..24 dB
    bool active = true;         // output and limiter both on
    bool limiterEnabled = true; // card powered and limiter on

    static constexpr int tallMinWidth = 26;
    static constexpr int tallMinHeight = 58;

private:
    void timerCallback() override;
    void paintTall (juce::Graphics& g, float opacity);
    void paintTallBar (juce::Graphics& g, float opacity, juce::Rectangle<float> area, float radius);
    void paintCompact (juce::Graphics& g, float opacity);
    void paintCompactBar (juce::Graphics& g, float opacity, float bw, float bh);

    juce::Colour accent;
    float lastShown = 0.0f;
    float lastPeak = 0.0f;
    double lastTickSec = 0.0;
};
