#pragma once

#include "dsp/core/NumberText.h"
#include "gui/foundation/ArtworkCache.h"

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
    void lookAndFeelChanged() override;

    // What lies under the screen, painted in its coordinates (the meter
    // strip's panel there). With one installed the screen is opaque and
    // keeps the pixels that do not change with the level.
    void setBackdropPainter (std::function<void (juce::Graphics&)> painter);
    // The backdrop changed: the kept pictures are drawn again on the next paint.
    void backdropChanged() noexcept { fixedLayers.forget(); }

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
    // Where the box, the figure and its caption lie on the screen.
    struct TextLayout
    {
        juce::Rectangle<float> box, value, caption;
        float boxCorner = 0.0f, valueSize = 0.0f, captionSize = 0.0f;
    };

    void timerCallback() override;
    dspcore::FixedText shownFigure() const;
    juce::Rectangle<float> screenArea() const;
    static TextLayout textLayout (juce::Rectangle<float> area);
    static juce::RectangleList<int> textReach (const TextLayout&);
    bool drawsScreen (juce::Rectangle<float> area) const;
    void paintOverFixedLayers (juce::Graphics&, juce::Rectangle<float> area, int scale);
    void paintBackdrop (juce::Graphics&) const;
    void paintFrameAndBox (juce::Graphics&, juce::Rectangle<float> area, const TextLayout&) const;
    void paintTexts (juce::Graphics&, const TextLayout&) const;
    void paintContent (juce::Graphics&, juce::Rectangle<float> area);
    void paintGlass (juce::Graphics&, juce::Rectangle<float> area) const;

    // The finished pixels that do not change with the level.
    ReachArtwork fixedLayers;
    std::function<void (juce::Graphics&)> backdropPainter;
};
