#pragma once

#include "dsp/core/NumberText.h"
#include "gui/foundation/ArtworkCache.h"
#include "gui/foundation/FrameTimer.h"
#include "gui/header/LevelBarsComponent.h"
#include "gui/header/StatusPanelComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

class LevelLoudnessMeter;
struct EngineTelemetry;

// The right-hand meter column: IN/OUT pills, the headroom screen, the level
// bars and the RMS/PEAK/LUFS read-outs on one raised panel. Its timer is the
// column's only poll of the processor's level and loudness meter, read
// without locks through a pointer the editor hands over. Message thread only.
class MeterStrip : public juce::Component,
                   private FrameTimer
{
public:
    enum class Source { In = 0, Out = 1 };

    // A peak that holds, then falls, in dB.
    struct PeakHold
    {
        float heldDb = -100.0f;
        float holdRemainingMs = 0.0f;
    };

    class SourceToggleComponent : public juce::Component
    {
    public:
        class Pill : public juce::ToggleButton
        {
        public:
            Pill (const juce::String& label, juce::Colour accent);
            void paintButton (juce::Graphics&, bool highlighted, bool down) override;
            juce::Colour accentColour;
        };

        SourceToggleComponent();
        void resized() override;
        void show (Source s);

        std::function<void (Source)> onSourceChanged;
        Pill inPill { "IN", juce::Colour (0xff00a896) };
        Pill outPill { "OUT", juce::Colour (0xfff08530) };
        Source current = Source::In;
    };

    class ReadoutsComponent : public juce::Component,
                              public juce::SettableTooltipClient,
                              private juce::Timer
    {
    public:
        ReadoutsComponent();
        ~ReadoutsComponent() override;
        void paint (juce::Graphics&) override;
        void setValues (Source source, bool hasValues, float inputRms, float inputPeak, float outputRms, float outputPeak,
                        bool loudnessValid, float loudness);
        // The three value texts as painted: RMS, PEAK, LUFS.
        juce::StringArray getRowTexts() const;
        static juce::String levelText (bool hasValues, float linear);
        static juce::String loudnessText (bool valid, float loudness);
        // The same texts written into storage of their own, compared on
        // every tick without building a string.
        using RowFigures = std::array<dspcore::FixedText, 3>;
        RowFigures getRowFigures() const noexcept;
        static dspcore::FixedText levelFigure (bool hasValues, float linear) noexcept;
        static dspcore::FixedText loudnessFigure (bool valid, float loudness) noexcept;

        Source source = Source::In;
        bool hasValues = false;
        float inputRms = 0.0f, inputPeak = 0.0f, outputRms = 0.0f, outputPeak = 0.0f;
        bool loudnessValid = false;
        float loudness = -100.0f;
        double bootStartSeconds = 0.0;
        bool booting = false;

    private:
        void timerCallback() override;
        void paintRow (juce::Graphics&, juce::Rectangle<float> row, const juce::String& label, const juce::String& value,
                       float labelSize, float valueSize, bool dimValue) const;
    };

    MeterStrip();
    ~MeterStrip() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void lookAndFeelChanged() override;

    // What lies under the strip, painted in the strip's coordinates (the
    // editor's background there). With one installed the strip is opaque
    // and draws it into its cached panel, so a repaint of a meter paints
    // nothing behind the strip.
    void setBackdropPainter (std::function<void (juce::Graphics&)> painter);

    // The editor hands over the processor's meter (telemetry is not read here).
    void setSources (LevelLoudnessMeter* levelMeter, EngineTelemetry* telemetry);
    LevelLoudnessMeter* getLevelMeter() const noexcept { return meter; }

    // One timer tick with the given time in seconds (the timer passes the clock).
    void tick (double nowSeconds);
    void selectSource (Source s);
    void updateReadouts (float dt);
    static float updateHeadroomPeakHold (PeakHold& hold, float level, float dt);
    bool isTicking() const { return isTimerRunning(); }
    int getTickPeriodMs() const { return getTimerInterval(); }

    SourceToggleComponent sourceToggle;
    LevelBarsComponent levelBars;
    StatusPanelComponent statusPanel;
    ReadoutsComponent readouts;
    LevelLoudnessMeter* meter = nullptr;
    Source source = Source::In;
    float inputRms = 0.0f, inputPeak = 0.0f, outputRms = 0.0f, outputPeak = 0.0f;
    PeakHold inputHold, outputHold;
    double lastTickSeconds = 0.0;

private:
    void timerCallback() override;
    void writeTickLog();
    float frameTime (double nowSeconds);
    void feedChildren (float dt);
    void paintPanel (juce::Graphics&) const;
    void paintPanelBody (juce::Graphics&, juce::Rectangle<float> panel) const;
    void paintPanelShading (juce::Graphics&, juce::Rectangle<float> panel) const;
    void paintDividers (juce::Graphics&, juce::Rectangle<float> panel) const;

    juce::uint16 brushSeed = 0;

    // The panel (backdrop, body, shading, texture and dividers) at the
    // device scale, drawn again on resize, scale or look-and-feel changes.
    ArtworkCache panelArtwork;
    std::function<void (juce::Graphics&)> backdropPainter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeterStrip)
};
