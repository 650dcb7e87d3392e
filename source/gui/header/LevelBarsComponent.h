#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The left and right level bars of the meter strip: a -60..+6 dBFS scale,
// two continuous bars with peak markers in a glass well, and "L"/"R" labels.
// The strip hands it the block peaks each tick; the component runs the
// ballistics. Test and debug switches come from the environment. Message
// thread only.
class LevelBarsComponent : public juce::Component,
                           public juce::SettableTooltipClient
{
public:
    struct ChannelState
    {
        float barDb = -60.0f;
        float peakHoldDb = -60.0f;
        float holdRemainingMs = 0.0f;
        float glowDb = -60.0f;
    };

    // What one channel draws: bar, peak marker and glow level in dB.
    struct DisplayValues
    {
        float bar = -60.0f, peak = -60.0f, glow = -60.0f;
    };

    void paint (juce::Graphics&) override;

    void setLevels (float leftPeak, float rightPeak, float dt);
    static void updateBallistics (ChannelState& state, float peakDb, float dt, float dtMs);
    // The display values after the test and force switches.
    std::pair<DisplayValues, DisplayValues> getDisplayValues() const;

    ChannelState left, right;

private:
    void repaintWell();

    DisplayValues paintedLeft, paintedRight;
    bool hasPaintedValues = false;

    struct Geometry
    {
        juce::Rectangle<float> labels, ticks, bars, leftColumn, rightColumn;
        float innerWidth = 0.0f, innerHeight = 0.0f;
        bool canDraw = false;
    };

    static Geometry layout (float w, float h);
    void paintDebugText (juce::Graphics&, bool debug, bool testMode) const;
    void paintScale (juce::Graphics&, const Geometry&) const;
    void paintChannelLabels (juce::Graphics&, const Geometry&) const;
};

// The y of a level on the scale, the ends pulled 1.2 px inside.
float levelToY (float db, juce::Rectangle<float> r);
// The LED colour ramp: teal up to -18 dB, towards orange at 0 dB, towards red at +6 dB.
juce::Colour ledColourForDb (float db);
// The linear level in dB within -60..+6 (non-finite or tiny gives -60).
float levelBarDb (float linear);

namespace levelbars
{
// The rails (recessed track with marks) of one column.
void drawRails (juce::Graphics&, juce::Rectangle<float> column);
// The well over both columns: bars, markers, bed, bloom and glass.
void drawWell (juce::Graphics&, juce::Rectangle<float> area, juce::Rectangle<float> leftColumn, juce::Rectangle<float> rightColumn,
               LevelBarsComponent::DisplayValues leftValues, LevelBarsComponent::DisplayValues rightValues, bool debug, bool noGlass);
} // namespace levelbars
