/*
 * Holds, as plain public fields, what the editor hands the spectrum scope each tick: FIFO
 * pointers, per-section view records, FFT sizes, and the latest telemetry and focus event. This
 * lets the feeding be checked from outside, while paint draws only an empty screen. pushTelemetry
 * keeps just the newest record and counts arrivals, and resetAnalyzer only counts resets. Setting
 * the analyzer source repaints; the other setters do not.
 */
#pragma once

#include "gui/scope/ScopeTelemetry.h"
#include "gui/scope/TapeDisplayState.h"
#include "gui/foundation/SharedGuiTypes.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class ScopeFifo;

namespace placeholder
{
// Stands in for the spectrum scope until it is built: it keeps what the
// editor hands it, so the editor's feeding can be seen, and draws an empty
// screen.
class ScopePanel : public juce::Component
{
public:
    using FocusEvent = ScopeFocusEvent;

    struct DeEsserView
    {
        bool on = false;
        float frequencyHz = 0.0f, width = 0.0f, meter1 = 0.0f, meter2 = 0.0f;
        bool listening = false;
    };

    struct MicPreHarmonics { bool on = false; float drive = 0.0f; };
    struct MicPreView { bool on = false; int modeIndex = 1; float drive = 0.0f, mix = 0.0f; };

    struct DynamicsMeters
    {
        bool active = false;
        float peakGr = 0.0f, levelGr = 0.0f, totalGr = 0.0f, signal = -100.0f;
    };

    struct DynamicsView
    {
        DynamicsMeters meters;
        int style = 1;
        float peak = 0.0f, level = 0.0f, mix = 1.0f;
        float peakThreshold = -18.0f, peakRatio = 4.0f, peakKnee = 2.0f;
        float levelThreshold = -20.0f, levelRatio = 2.5f, levelKnee = 10.0f;
    };

    struct LimiterView { bool active = false; float gainReductionDb = 0.0f; };

    ScopePanel() = default;

    // Zero or negative rates are ignored, so the last accepted rate stays, 44100 until one is set.
    void setSampleRate (double rate) { if (rate > 0.0) sampleRate = rate; }
    double getSampleRate() const noexcept { return sampleRate; }
    void setFocus (const FocusEvent& event) { lastFocus = event; }
    // Each call overwrites the previous record; telemetryCount tells how many have arrived.
    void pushTelemetry (const ScopeTelemetry& telemetry) { lastTelemetry = telemetry; ++telemetryCount; }
    int getAnalyzerSource() const noexcept { return analyzerSource; }
    void setAnalyzerSource (int source) { analyzerSource = source; repaint(); }
    // Only the count of samples waiting for an FFT frame is dropped; the FIFO pointers are left as
    // they are.
    void clearFrameState() { bufferedSamples = 0; }
    void resetAnalyzer() { ++analyzerResets; }

    std::function<void()> onMasterAutoClicked, onRevertAutoClicked;

    // Written directly by the editor.
    ScopeFifo* inputFifo = nullptr;
    ScopeFifo* outputFifo = nullptr;
    ScopeFifo* micPreFifoBefore = nullptr;
    ScopeFifo* micPreFifoAfter = nullptr;
    TapeDisplayState tapeDisplay;
    MicPreHarmonics micPreHarmonics;
    MicPreView micPreView;
    int micPreTypeIndex = 0;
    DynamicsView dynamicsView;
    DynamicsMeters dynamicsMeters;
    LimiterView limiterView;
    DeEsserView deEsserView;
    double deEsserViewTimeSec = 0.0;
    // In the defaults fftSize is 2 to the power fftOrder and numBins is half of fftSize; each
    // field is written on its own.
    int fftOrder = 12, fftSize = 4096, numBins = 2048, bufferedSamples = 0;
    juce::Rectangle<int> screenArea;
    // The emphasised section layer and when a section was last touched (s).
    int lastSectionId = 0;
    double lastSectionTime = 0.0;
    int analyzerResets = 0;

    ScopeTelemetry lastTelemetry;
    int telemetryCount = 0;
    FocusEvent lastFocus;

    void paint (juce::Graphics& g) override;
    // The screen is the card inset 12 sideways and 30 top and bottom, leaving the title visible
    // above it.
    void resized() override { screenArea = getLocalBounds().reduced (12, 30); }

private:
    double sampleRate = 44100.0;
    int analyzerSource = 1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScopePanel)
};
} // namespace placeholder
