#pragma once

#include "analysis/BreathAnalyzer.h"
#include "analysis/ClickAnalyzer.h"
#include "analysis/NoiseAnalyzer.h"
#include "analysis/RoomAnalyzer.h"
#include "dsp/LevelLoudnessMeter.h"
#include "processor/DspEngine.h"
#include "processor/EngineTelemetry.h"
#include "processor/EqualPowerCrossfader.h"
#include "processor/HostTransportInfo.h"
#include "processor/InputFilter.h"
#include "processor/OutputAutoLevel.h"
#include "processor/ParameterPointers.h"
#include "processor/ScopeFifo.h"
#include "state/PresetManager.h"
#include "state/SavedState.h"
#include "state/SnapshotActions.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <mutex>

// The plug-in processor: owns the parameter tree, the processing state, the
// analyzers with their worker threads and the records the editor reads.
class KestrelDuneAudioProcessor : public juce::AudioProcessor,
                                  private juce::Timer,
                                  private juce::AudioProcessorValueTreeState::Listener
{
public:
    KestrelDuneAudioProcessor();
    ~KestrelDuneAudioProcessor() override;

    const juce::String getName() const override { return "KestrelDune"; }

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;

    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool supportsMPE() const override { return false; }
    bool isMidiEffect() const override { return false; }

    bool canAddBus (bool) const override { return false; }
    bool canRemoveBus (bool) const override { return false; }
    bool supportsDoublePrecisionProcessing() const override { return false; }
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void reset() override {}

    juce::AudioProcessorParameter* getBypassParameter() const override;

    // Defined with the editor, in the GUI library (source/gui/editor).
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    void updateTrackProperties (const TrackProperties& properties) override;

    juce::AudioProcessorValueTreeState& getParameters() noexcept { return parameters; }

    // Pushes the mode-dependent switches into the engine. While the processor
    // is prepared the audio thread may be running the engine, so the request
    // is handed to it and applied at the start of the next chunk.
    void applyModes();
    // Sets the output trim from outside (reset, editor), clamped to 1e-6..1024.
    void setOutputAutoTrim (float linear);
    float getOutputAutoTrim() const noexcept { return outputAutoTrim.load(); }
    // Empties the cleanup learner of both path chains.
    void clearOfflineAnalysis();
    // Runs the housekeeping the 50 ms timer does (tests call it directly).
    void runHousekeeping() { timerCallback(); }

    DspEngine& getEngine() noexcept { return engine; }
    EngineTelemetry& getTelemetry() noexcept { return telemetry; }
    LevelLoudnessMeter& getLevelMeter() noexcept { return levelMeter; }
    HostTransportInfo& getTransport() noexcept { return transport; }
    int getAuditionSelector() const noexcept { return auditionSelector.load(); }
    int getReportedLatency() const noexcept { return reportedLatency; }
    const ParameterPointers& getParameterPointers() const noexcept { return parameterPointers; }

    ScopeFifo& getScopeFifoIn() noexcept { return scopeFifoIn; }
    ScopeFifo& getScopeFifoOut() noexcept { return scopeFifoOut; }
    ScopeFifo& getDeEsserFifo() noexcept { return deEsserFifo; }
    ScopeFifo& getMicPreFifoBefore() noexcept { return micPreFifoBefore; }
    ScopeFifo& getMicPreFifoAfter() noexcept { return micPreFifoAfter; }
    bool isPrepared() const noexcept { return prepared.load(); }
    int getPreparedMaxBlockSize() const noexcept { return preparedMaxBlockSize; }
    double getPreparedSampleRate() const noexcept { return preparedSampleRate; }
    juce::String getTrackName() const;

    BreathAnalyzer& getBreathAnalyzer() noexcept { return breathAnalyzer; }
    RoomAnalyzer& getRoomAnalyzer() noexcept { return roomAnalyzer; }
    NoiseAnalyzer& getNoiseAnalyzer() noexcept { return noiseAnalyzer; }
    ClickAnalyzer& getClickAnalyzer() noexcept { return clickAnalyzer; }
    AbSnapshots& getSnapshots() noexcept { return savedState.getSnapshots(); }

    // The gear menu's A/B items and "Reset to Defaults" (message thread).
    void storeSnapshotA() { snapshotActions.storeSnapshotA(); }
    void storeSnapshotB() { snapshotActions.storeSnapshotB(); }
    void swapAbSnapshot() { snapshotActions.swapAbSnapshot(); }
    void resetAllParameters() { snapshotActions.resetAllParameters(); }

    PresetManager& getPresetManager() noexcept { return presetManager; }

private:
    void timerCallback() override;
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    void prepareAnalyzerCaptures (double sampleRate, int channels);
    void processChunk (juce::AudioBuffer<float>& chunk);
    void fanOutFirstPart (bool isLive);
    void updateCleanSwitches (bool isLive);
    void pushTuningParameters();
    void pushHarmonyAndCharacterParameters();
    void fanOutSecondPart (juce::AudioPlayHead* hostPlayHead);
    void updateDeltaAudition (const juce::String& parameterID, bool on);
    void applyModesNow();
    void reconcileAuditionSelector();
    void switchOtherDeltasOff (int delta);
    void handleAutoLevelCommand();
    void switchParameterOff (const juce::String& parameterID, bool withGesture);
    ProcessorStateHooks makeStateHooks();

    static constexpr const char* listenedParameters[] {
        "cleanAuditionDelta", "eqCleanupDelta", "deesserDelta", "outputAutoLevel", "oversampling"
    };

    juce::AudioProcessorValueTreeState parameters;
    // Built right after the parameters, before the constructor adds root
    // properties, so its default setting holds the parameters only.
    PresetManager presetManager { parameters };
    HostTransportInfo transport;

    std::atomic<bool> prepared { false };
    int preparedMaxBlockSize = 0;
    double preparedSampleRate = 0.0;
    int oversamplingFactor = 1;
    std::atomic<bool> oversamplingChangePending { false };
    ParameterPointers parameterPointers;
    DspEngine engine;
    EqualPowerCrossfader bypassCrossfader;
    juce::AudioBuffer<float> dryBuffer, wetBuffer, dryDelayRing;
    int dryDelayWritePosition = 0;
    float lastInputGain = 1.0f;
    LevelLoudnessMeter levelMeter;
    ScopeFifo scopeFifoIn, scopeFifoOut, deEsserFifo, micPreFifoBefore, micPreFifoAfter;
    InputFilter inputFilter;
    bool lastBypassState = false;
    EngineTelemetry telemetry;
    OutputAutoLevel autoLevel;
    std::atomic<float> outputAutoTrim { 1.0f };
    float persistedAutoTrim = 1.0f;
    std::atomic<bool> autoLevelDone { false };
    int reportedLatency = 0;
    std::atomic<int> pendingLatency { -1 };
    std::atomic<int> auditionSelector { 0 };
    std::atomic<bool> applyModesPending { false };
    // Keeps prepareToPlay and the timer's oversampling re-prepare apart (never
    // taken by the audio thread).
    std::mutex prepareLock;
    // A restored global bypass state for the audio thread: -1 none, 0 off, 1 on.
    std::atomic<int> bypassSettleRequest { -1 };
    // The output gain module's bypass ("gainBypass" of the saved state).
    std::atomic<bool> gainBypassed { false };
    // The delta (1..3) switched on last, whose siblings the timer switches off.
    std::atomic<int> exclusiveDeltaPending { 0 };
    // Auto-level start and stop requests for the audio thread: 0 none, 1 start, 2 stop.
    std::atomic<int> autoLevelCommand { 0 };
    std::atomic<int> loadLogBlockIndex { 0 };

    BreathAnalyzer breathAnalyzer;
    bool breathModelOk = false;
    float liveBreathSensitivity = 0.5f;
    std::unique_ptr<juce::Thread> liveBreathThread;
    RoomAnalyzer roomAnalyzer;
    std::unique_ptr<juce::Thread> roomThread;
    NoiseAnalyzer noiseAnalyzer;
    std::unique_ptr<juce::Thread> noiseThread;
    ClickAnalyzer clickAnalyzer;
    std::unique_ptr<juce::Thread> clickThread;
    std::unique_ptr<juce::Thread> offlineBreathThread;

    // The host state block and the A/B slots; the hooks tie it to this processor's fields.
    SavedState savedState { parameters, breathAnalyzer, roomAnalyzer, noiseAnalyzer, makeStateHooks() };
    // A/B store and swap on the slots above, and reset to defaults.
    SnapshotActions snapshotActions { parameters, savedState.getSnapshots(), makeStateHooks() };

    juce::CriticalSection trackNameLock;
    juce::String trackName;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KestrelDuneAudioProcessor)
};
