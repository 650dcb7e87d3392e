#pragma once

#include "analysis/BreathAnalyzer.h"
#include "analysis/BreathForest.h"
#include "analysis/ClickAnalyzer.h"
#include "analysis/NoiseAnalyzer.h"
#include "analysis/RoomAnalyzer.h"
#include "analysis/TrackMediaInfo.h"
#include "dsp/core/Glide.h"
#include "dsp/meters/LevelLoudnessMeter.h"
#include "dsp/AuditionDelta.h"
#include "processor/DiscreteStepReport.h"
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
#include <vector>

// The plug-in processor: owns the parameter tree, the processing state, the
// analyzers with their worker threads and the records the editor reads.
class KestrelDuneAudioProcessor : public juce::AudioProcessor,
                                  public juce::VST3ClientExtensions,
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

    // The VST3 host's component handler: on/off and choice parameters a host
    // writes between two steps tell it through this the step they took.
    void setIComponentHandler (Steinberg::FUnknown* handler) override { discreteStepReport.setComponentHandler (handler); }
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
    // One line on the embedded breath model: verified with its identity, or unavailable.
    juce::String getBreathModelStatusText() const;
    bool isBreathModelAvailable() const noexcept { return breathModelOk; }
    RoomAnalyzer& getRoomAnalyzer() noexcept { return roomAnalyzer; }
    NoiseAnalyzer& getNoiseAnalyzer() noexcept { return noiseAnalyzer; }
    ClickAnalyzer& getClickAnalyzer() noexcept { return clickAnalyzer; }

    // Analysis starts (message thread). A live breath run analyses what the
    // breath capture holds; an offline run analyses the given media items of
    // the host track, or the live capture when the list is empty or yields no
    // audio. A start first stops the runs it would collide with.
    void startBreathAnalysis();
    void startOfflineAnalysis (std::vector<TrackMediaInfo> media);
    // Room and noise runs: the media items given, or the live capture without any.
    void startRoomAnalysis (std::vector<TrackMediaInfo> media = {});
    void startNoiseAnalysis (std::vector<TrackMediaInfo> media = {});
    void startClickAnalysis (std::vector<TrackMediaInfo> media = {});
    // Stops a room, noise or click run and releases its worker; a ready result stays.
    void stopRoomAnalysis();
    void stopNoiseAnalysis();
    void stopClickAnalysis();
    // Stops every run of that kind, then drops its result: idle, nothing found.
    void resetBreathAnalysis();
    void resetRoomAnalysis();
    void resetNoiseAnalysis();
    void resetClickAnalysis();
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

    void prepareRoadState (double sampleRate, int channels);
    void prepareAnalyzerCaptures (double sampleRate, int channels);
    void connectCleanToAnalyzers();
    // The raw input's level while the output auto level measures.
    struct AutoLevelInput
    {
        bool measuring = false;
        double sum = 0.0;
        float peak = 0.0f;
    };

    void logBlockEntry (const juce::AudioBuffer<float>& buffer);
    void fillUnusedOutputChannels (juce::AudioBuffer<float>& buffer);

    // The block road, in its order.
    void processChunk (juce::AudioBuffer<float>& chunk);
    void takeAudioThreadRequests();
    void applyInputGain (const juce::AudioBuffer<float>& chunk, juce::AudioBuffer<float>& dry);
    void sumInputToMono (juce::AudioBuffer<float>& dry);
    void runInputFilter (juce::AudioBuffer<float>& dry);
    AutoLevelInput measureAutoLevelInput (const juce::AudioBuffer<float>& chunk, int channels);
    void pushChunkParameters (const juce::AudioBuffer<float>& dry);
    static void copyOrClear (const juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& destination);
    void runEngine (juce::AudioBuffer<float>& wet);
    void mixGlobalBypass (juce::AudioBuffer<float>& chunk, const juce::AudioBuffer<float>& wet, int channels);
    void finishAutoLevelMeasurement (const juce::AudioBuffer<float>& chunk, int channels, const AutoLevelInput& input);
    static void sanitiseOutput (juce::AudioBuffer<float>& chunk, int channels);

    // Parameter fan-out and host position, inside pushChunkParameters.
    void fanOutFirstPart (bool isLive);
    void updateCleanSwitches (bool isLive);
    int64_t readHostPosition (juce::AudioPlayHead* host);
    void feedCleanTimeline (const juce::AudioBuffer<float>& dry, int64_t position);
    void fanOutSecondPart (juce::AudioPlayHead* hostPlayHead);
    void pushDynamicsParameters (ProcessingChain& chain);
    void pushEqParameters (ProcessingChain& chain, int selector);
    void pushDeEsserParameters (ProcessingChain& chain, int selector);
    void pushTapeParameters (ProcessingChain& chain);
    void pushTuningParameters();
    void pushEffectsParameters (juce::AudioPlayHead* hostPlayHead);
    void pushHarmonyAndCharacterParameters();
    void pushOutputStageParameters();

    // Engine read-outs into the telemetry, inside runEngine.
    void publishCleanStatus();
    void publishPathReadouts();

    // Inside mixGlobalBypass: the raw input delayed by the reported latency.
    void delayDryInput (juce::AudioBuffer<float>& chunk, int channels);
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
    DiscreteStepReport discreteStepReport { *this };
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
    // The input gain (linear): glides to each new value over 20 ms, sample by
    // sample; the first chunk after a prepare starts at its value.
    dspcore::LinearGlide inputGainGlide;
    bool inputGainStarted = false;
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
    // Which delta is heard: an auditionDelta value.
    std::atomic<int> auditionSelector { auditionDelta::none };
    std::atomic<bool> applyModesPending { false };
    // Keeps prepareToPlay and the timer's oversampling re-prepare apart (never
    // taken by the audio thread).
    std::mutex prepareLock;
    // Suspensions taken and not yet released (guarded by the callback lock).
    int processingHolds = 0;
    void holdProcessing (bool hold);
    // A restored global bypass state for the audio thread: noBypassSettle, 0 off or 1 on.
    static constexpr int noBypassSettle = -1;
    std::atomic<int> bypassSettleRequest { noBypassSettle };
    // The output gain module's bypass ("gainBypass" of the saved state).
    std::atomic<bool> gainBypassed { false };
    // The delta switched on last (an auditionDelta value), whose siblings the timer switches off.
    std::atomic<int> exclusiveDeltaPending { auditionDelta::none };
    // Auto-level start and stop requests for the audio thread.
    enum AutoLevelCommand : int
    {
        noAutoLevelCommand = 0,
        startAutoLevel = 1,
        stopAutoLevel = 2
    };
    std::atomic<int> autoLevelCommand { noAutoLevelCommand };
    std::atomic<int> loadLogBlockIndex { 0 };

    // The analysis worker threads (analysis/AnalysisThreads.h).
    class AnalysisThread;
    class OfflineAnalysisThread;
    class RoomOfflineAnalysisThread;
    class NoiseOfflineAnalysisThread;
    class ClickOfflineAnalysisThread;

    BreathAnalyzer breathAnalyzer;
    bool breathModelOk = selfTestBreathForest();
    // "cleanDebreathSensitivity", copied in by the audio thread every block.
    std::atomic<float> liveBreathSensitivity { 0.5f };
    std::vector<TrackMediaInfo> breathMedia;
    std::unique_ptr<juce::Thread> liveBreathThread;
    RoomAnalyzer roomAnalyzer;
    std::unique_ptr<juce::Thread> roomThread;
    std::vector<TrackMediaInfo> roomMedia;
    static constexpr float roomSensitivity = 0.5f;
    NoiseAnalyzer noiseAnalyzer;
    std::unique_ptr<juce::Thread> noiseThread;
    std::vector<TrackMediaInfo> noiseMedia;
    ClickAnalyzer clickAnalyzer;
    std::unique_ptr<juce::Thread> clickThread;
    std::vector<TrackMediaInfo> clickMedia;
    std::unique_ptr<juce::Thread> offlineBreathThread;

    // The host state block and the A/B slots; the hooks tie it to this processor's fields.
    SavedState savedState { parameters, breathAnalyzer, roomAnalyzer, noiseAnalyzer, makeStateHooks() };
    // A/B store and swap on the slots above, and reset to defaults.
    SnapshotActions snapshotActions { parameters, savedState.getSnapshots(), makeStateHooks() };

    juce::CriticalSection trackNameLock;
    juce::String trackName;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KestrelDuneAudioProcessor)
};
