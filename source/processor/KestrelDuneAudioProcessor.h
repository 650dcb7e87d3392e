#pragma once

#include "analysis/BreathAnalyzer.h"
#include "analysis/ClickAnalyzer.h"
#include "analysis/NoiseAnalyzer.h"
#include "analysis/RoomAnalyzer.h"
#include "state/SavedState.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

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

    double getTailLengthSeconds() const override { return 0.0; }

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
    bool isPrepared() const noexcept { return prepared.load(); }
    int getPreparedMaxBlockSize() const noexcept { return preparedMaxBlockSize; }
    double getPreparedSampleRate() const noexcept { return preparedSampleRate; }
    juce::String getTrackName() const;

    BreathAnalyzer& getBreathAnalyzer() noexcept { return breathAnalyzer; }
    RoomAnalyzer& getRoomAnalyzer() noexcept { return roomAnalyzer; }
    NoiseAnalyzer& getNoiseAnalyzer() noexcept { return noiseAnalyzer; }
    ClickAnalyzer& getClickAnalyzer() noexcept { return clickAnalyzer; }
    AbSnapshots& getSnapshots() noexcept { return savedState.getSnapshots(); }

private:
    void timerCallback() override;
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    void prepareAnalyzerCaptures (double sampleRate, int channels);
    ProcessorStateHooks makeStateHooks();

    static constexpr const char* listenedParameters[] {
        "cleanAuditionDelta", "eqCleanupDelta", "deesserDelta", "outputAutoLevel", "oversampling"
    };

    juce::AudioProcessorValueTreeState parameters;

    std::atomic<bool> prepared { false };
    int preparedMaxBlockSize = 0;
    double preparedSampleRate = 0.0;
    int oversamplingFactor = 1;
    std::atomic<bool> oversamplingChangePending { false };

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

    juce::CriticalSection trackNameLock;
    juce::String trackName;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KestrelDuneAudioProcessor)
};
