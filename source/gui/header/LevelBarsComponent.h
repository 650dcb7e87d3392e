#pragma once

#include "gui/foundation/ArtworkCache.h"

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
    void lookAndFeelChanged() override;
    // Paints every layer afresh, as the debugging switches do: the pixels
    // the kept layers stand for.
    void paintEveryLayer (juce::Graphics&);
    // What lies under the bars, painted in their coordinates (the meter
    // strip's panel there). With one installed the bars are opaque and keep
    // the pixels that do not move with the levels.
    void setBackdropPainter (std::function<void (juce::Graphics&)> painter);
    // The backdrop changed: the kept pictures are drawn again on the next paint.
    void backdropChanged() noexcept { fixedLayers.forget(); }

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

    // The debugging switches read from the environment on every paint.
    struct Switches
    {
        bool debug = false, noRails = false, noGlass = false, outlines = false, testMode = false;
        static Switches read();
    };

    // The finished pixels that do not move with the levels.
    ReachArtwork fixedLayers;
    std::function<void (juce::Graphics&)> backdropPainter;

    static Geometry layout (float w, float h);
    static bool wellShown (const Geometry&);
    void paintLevels (juce::Graphics&, bool keepFixedLayers);
    void paintBackdrop (juce::Graphics&) const;
    juce::Path outline() const;
    void paintDirectly (juce::Graphics&, const Geometry&, const Switches&);
    void paintOverFixedLayers (juce::Graphics&, const Geometry&, int scale);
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
// The columns' bloom (follows the levels) on a clear picture placed at
// origin, and the part of the picture the columns filled.
struct BloomPicture
{
    juce::Image image;
    juce::RectangleList<int> filled;
    juce::Point<int> origin;
};
BloomPicture makeWellBloom (juce::Rectangle<float> area, LevelBarsComponent::DisplayValues leftValues,
                            LevelBarsComponent::DisplayValues rightValues, bool debug);
// The well over both columns with the bloom made for their values: bars and
// peak markers, the tubes' texture and the LED bed, the bloom, and the
// glass (the second and the last do not move with the levels).
void drawWell (juce::Graphics&, juce::Rectangle<float> area, juce::Rectangle<float> leftColumn, juce::Rectangle<float> rightColumn,
               LevelBarsComponent::DisplayValues leftValues, LevelBarsComponent::DisplayValues rightValues, const BloomPicture& bloom,
               bool debug, bool noGlass);
// The tubes' texture and the LED bed over the bars (fixed).
void drawWellTextures (juce::Graphics&, juce::Rectangle<float> area, juce::Rectangle<float> leftColumn, juce::Rectangle<float> rightColumn);
// What the bars, the markers and the bloom can touch: outside it the well
// is the same for any level.
juce::RectangleList<int> levelsArea (juce::Rectangle<float> leftColumn, juce::Rectangle<float> rightColumn,
                                     LevelBarsComponent::DisplayValues leftValues, LevelBarsComponent::DisplayValues rightValues,
                                     const BloomPicture&);
// The glass's tint and finish over everything (fixed).
void drawWellGlass (juce::Graphics&, juce::Rectangle<float> area, juce::Rectangle<float> leftColumn, juce::Rectangle<float> rightColumn,
                    bool debug, bool noGlass);
} // namespace levelbars
