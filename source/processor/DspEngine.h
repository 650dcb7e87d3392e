#pragma once

#include "dsp/AutoGainMatcher.h"
#include "dsp/OutputStage.h"
#include "effects/TuningModule.h"
#include "processor/EngineTelemetry.h"
#include "processor/EqualPowerCrossfader.h"
#include "processor/PathOversampler.h"
#include "processor/ProcessingChain.h"

#include <array>

// The processing core: three chains (0 Clean, 1 LIVE path, 2 POST path), the
// POST path's oversampler, the LIVE/POST path fade, the tuning module with its
// auto gain, and the output stage.
class DspEngine
{
public:
    static constexpr int livePath = 0;
    static constexpr int postPath = 1;

    DspEngine();

    void prepare (double sampleRate, int maximumBlockSize, int numChannels, int factor);
    void prepareChains (const juce::dsp::ProcessSpec& spec, int factor);

    // Applies a mode at once, without a fade (message thread).
    void setMode (int mode);

    // Audio thread: a "mode" change goes through the path fade.
    void requestPath (int mode);

    void processChains (juce::AudioBuffer<float>& buffer);
    void processOversampled (juce::AudioBuffer<float>& buffer);
    void routeEffects (juce::AudioBuffer<float>& buffer);
    void processOutput (juce::AudioBuffer<float>& buffer);

    // The de-esser meter values of the chain that is, or is becoming, current.
    const float* selectPathMeters();
    // The path chain the editor is shown: the target while fading.
    ProcessingChain& getShownChain();

    int getLatencySamples() const;
    int getPathLatency() const;
    int getCleanLatency() const;

    bool isPrepared() const noexcept { return prepared; }
    ProcessingChain& getChain (int index) { return chains[(size_t) index]; }
    const ProcessingChain& getChain (int index) const { return chains[(size_t) index]; }

    bool prepared = false;
    std::array<ProcessingChain, 3> chains;
    int oversamplingFactor = 1;
    PathOversampler oversampler;
    juce::AudioBuffer<float> oversampledBuffer;
    EqualPowerCrossfader pathFade;
    int currentPath = 0, targetPath = 0;
    juce::AudioBuffer<float> liveCopy, postCopy;

    TuningModule tuning;
    AutoGainMatcher tuningMatcher;
    OutputStage outputStage;
    bool tuningOn = false;
    int harmonyKey = 12, harmonyScale = 0;

    EngineTelemetry* telemetry = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DspEngine)
};

// Parameter setters of the tuning and effects, as the block road and
// applyModes call them.
void setTuningParameters (DspEngine& engine, bool on, int mode, int key, int scale, float amount, float smoothing,
                          float humanize, float formant, float range, float autoRelease, float attack);
void setHarmonyParameters (DspEngine& engine, bool on, int voice1, int voice2, int voice3, float level1, float level2,
                           float level3, bool scaleAware, int key, int scale, float mix, float width);
void setCharacterParameters (DspEngine& engine, bool on, float shift, float pitch, float sub, float drive, float monster,
                             float mix);
void setDelayParameters (ProcessingChain& chain, bool on, int mode, bool sync, float timeMs, int division, float feedback,
                         float tone, float saturation, float duck, float width, float mix);
void setReverbParameters (ProcessingChain& chain, bool on, int mode, float size, float predelayMs, float tone,
                          float saturation, float duck, float width, float mix);
