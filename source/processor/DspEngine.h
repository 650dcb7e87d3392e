#pragma once

#include "dsp/AutoGainMatcher.h"
#include "dsp/output/OutputStage.h"
#include "effects/TuningModule.h"
#include "processor/EngineTelemetry.h"
#include "processor/EqualPowerCrossfader.h"
#include "processor/PathOversampler.h"
#include "processor/ProcessingChain.h"

// The processing core: three chains of one type (the Clean chain, which runs
// only its Clean part, the LIVE path chain at the base rate and the POST path
// chain, oversampled at 2X), the POST chain's oversampler, the LIVE/POST path
// fade, the tuning module with its auto gain, and the output stage.
class DspEngine
{
public:
    // The paths the "mode" parameter chooses between, numbered as its values.
    enum Path : int
    {
        livePath = 0,
        postPath = 1
    };

    static Path pathForMode (int mode) noexcept { return mode == livePath ? livePath : postPath; }

    DspEngine();

    void prepare (double sampleRate, int maximumBlockSize, int numChannels, int factor);
    void setTelemetry (EngineTelemetry* destination) noexcept { telemetry = destination; }
    bool isPrepared() const noexcept { return prepared; }

    // Applies a path at once, without a fade (message thread).
    void setMode (Path path);
    // Audio thread, every chunk: a change of path goes through the path fade;
    // the tuning module and the limiter follow the chosen path at once.
    void requestPath (Path path);

    // The block road's engine steps, in their order (audio thread).
    CleanModule& getClean() noexcept { return cleanChain.getClean(); }
    const CleanModule& getClean() const noexcept { return cleanChain.getClean(); }
    void processTuning (juce::AudioBuffer<float>& buffer);
    void processChains (juce::AudioBuffer<float>& buffer);
    // Hands the tuning module's pitch and the harmony key to both effects sections.
    void shareTuningWithEffects();
    void routeEffects (juce::AudioBuffer<float>& buffer);
    void processOutput (juce::AudioBuffer<float>& buffer);

    // The LIVE or the POST path chain.
    ProcessingChain& getPathChain (Path path) noexcept { return path == livePath ? liveChain : postChain; }
    // The path chain the editor is shown: the target while fading.
    ProcessingChain& getShownChain();
    // The de-esser meter values of the chain that is, or is becoming, current.
    const float* selectPathMeters();
    // Empties the cleanup learner of both path chains.
    void resetCleanupLearners();

    TuningModule& getTuning() noexcept { return tuning; }
    const TuningModule& getTuning() const noexcept { return tuning; }
    bool isTuningOn() const noexcept { return tuningOn; }
    // The tuning module found a key the harmony can trust.
    bool isDetectedKeyUsable() const noexcept;
    OutputStage& getOutputStage() noexcept { return outputStage; }

    Path getCurrentPath() const noexcept { return currentPath; }
    bool isPathFading() const noexcept { return pathFade.fading; }
    int getPathFadeLength() const noexcept { return pathFade.length; }
    int getOversamplingFactor() const noexcept { return oversamplingFactor; }
    int getOversamplerLatency() const noexcept { return oversampler.latencySamples; }

    int getLatencySamples() const;
    int getPathLatency() const;
    int getCleanLatency() const;

    // Parameter setters of the tuning and the effects that both path chains share.
    void setTuningParameters (bool on, int mode, int key, int scale, float amount, float smoothing, float humanize,
                              float formant, float range, float autoRelease, float attack);
    void setHarmonyParameters (bool on, int voice1, int voice2, int voice3, float level1, float level2, float level3,
                               bool scaleAware, int key, int scale, float mix, float width);
    void setCharacterParameters (bool on, float shift, float pitch, float sub, float drive, float monster, float mix);

private:
    void prepareChains (const juce::dsp::ProcessSpec& spec, int factor);
    void processBothPaths (juce::AudioBuffer<float>& buffer);
    void processOversampled (juce::AudioBuffer<float>& buffer);
    // The path that runs the effects and is shown: the target while fading.
    Path getLeadingPath() const noexcept;

    bool prepared = false;
    // Built and destroyed in this order.
    ProcessingChain cleanChain, liveChain, postChain;
    int oversamplingFactor = 1;
    PathOversampler oversampler;
    juce::AudioBuffer<float> oversampledBuffer;
    EqualPowerCrossfader pathFade;
    Path currentPath = livePath, targetPath = livePath;
    juce::AudioBuffer<float> liveCopy, postCopy;

    TuningModule tuning;
    AutoGainMatcher tuningMatcher;
    OutputStage outputStage;
    bool tuningOn = false;
    // Keys are pitch classes 0 (C) to 11 (B); a key above lastKey asks for the detected key.
    static constexpr int lastKey = 11;
    int harmonyKey = lastKey + 1, harmonyScale = 0;

    EngineTelemetry* telemetry = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DspEngine)
};
