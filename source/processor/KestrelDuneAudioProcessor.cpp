#include "processor/KestrelDuneAudioProcessor.h"

#include "gui/editor/KestrelDuneAudioProcessorEditor.h"
#include "processor/ParameterIds.h"
#include "processor/ParameterLayout.h"

#include <cmath>

namespace
{
bool isMonoOrStereo (const juce::AudioChannelSet& set)
{
    return set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo();
}

void stopAndDelete (std::unique_ptr<juce::Thread>& thread, int timeoutMs)
{
    if (thread != nullptr)
    {
        thread->stopThread (timeoutMs);
        thread.reset();
    }
}
} // namespace

KestrelDuneAudioProcessor::KestrelDuneAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "Parameters", createParameterLayout())
{
    auto state = parameters.state;
    state.setProperty ("stateVersion", 4, nullptr);
    if (! state.hasProperty ("analyzerOpen"))
        state.setProperty ("analyzerOpen", false, nullptr);
    if (! state.hasProperty ("outputAutoTrim"))
        state.setProperty ("outputAutoTrim", 1.0, nullptr);

    for (auto* id : listenedParameters)
        parameters.addParameterListener (id, this);

    startTimer (50);
}

KestrelDuneAudioProcessor::~KestrelDuneAudioProcessor()
{
    stopTimer();

    stopAndDelete (offlineBreathThread, 5000);
    stopAndDelete (liveBreathThread, 2000);
    stopAndDelete (roomThread, 5000);
    stopAndDelete (noiseThread, 5000);
    stopAndDelete (clickThread, 5000);

    for (auto* id : listenedParameters)
        parameters.removeParameterListener (id, this);
}

bool KestrelDuneAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    if (layouts.inputBuses.size() != 1 || layouts.outputBuses.size() != 1)
        return false;

    const auto& in = layouts.getMainInputChannelSet();
    const auto& out = layouts.getMainOutputChannelSet();

    if (in.isDisabled() || out.isDisabled())
        return false;

    return isMonoOrStereo (in) && isMonoOrStereo (out);
}

juce::AudioProcessorParameter* KestrelDuneAudioProcessor::getBypassParameter() const
{
    return parameters.getParameter (parameterIdTable::globalBypass);
}

void KestrelDuneAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    prepared.store (false);

    preparedMaxBlockSize = juce::jmax (1, samplesPerBlock);
    preparedSampleRate = sampleRate;
    const auto channels = juce::jmax (1, getTotalNumInputChannels(), getTotalNumOutputChannels());

    const auto* oversampling = parameters.getRawParameterValue (parameterIdTable::oversampling);
    oversamplingFactor = (oversampling != nullptr && (int) oversampling->load() == 1) ? 2 : 1;

    prepareAnalyzerCaptures (sampleRate, channels);

    prepared.store (true);
}

void KestrelDuneAudioProcessor::prepareAnalyzerCaptures (double sampleRate, int channels)
{
    // A finished analysis survives a prepare at the same rate; at another rate
    // its timeline positions no longer fit and it is dropped.
    auto prepareOne = [sampleRate, channels] (AnalysisStatus& status, AnalysisCapture& capture, auto&& dropResults)
    {
        const auto previousRate = capture.sampleRate;
        capture.configure (sampleRate, channels);

        if (status.state.load() == AnalysisStatus::running)
            return;

        capture.reserveAndEmpty();

        const bool keep = status.state.load() == AnalysisStatus::ready && std::abs (previousRate - sampleRate) < 0.1;
        if (! keep)
        {
            dropResults();
            status.clear();
        }
    };

    prepareOne (breathAnalyzer.status, breathAnalyzer.capture, [this] { breathAnalyzer.regions.clear(); });
    prepareOne (roomAnalyzer.status, roomAnalyzer.capture, [this] { roomAnalyzer.regions.clear(); });
    prepareOne (noiseAnalyzer.status, noiseAnalyzer.capture, [this]
    {
        noiseAnalyzer.regions.clear();
        noiseAnalyzer.broadbandFloorDb = 0.0f;
    });

    clickAnalyzer.prepare (sampleRate, channels);
}

void KestrelDuneAudioProcessor::releaseResources()
{
    prepared.store (false);
}

void KestrelDuneAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const auto numSamples = buffer.getNumSamples();
    const auto inputs = getTotalNumInputChannels();
    const auto outputs = buffer.getNumChannels();

    if (! prepared.load())
    {
        buffer.clear();
        return;
    }

    // A mono input feeds every output channel.
    if (inputs == 1)
        for (int ch = 1; ch < outputs; ++ch)
            buffer.copyFrom (ch, 0, buffer, 0, 0, numSamples);

    // Nothing non-finite or wildly out of range leaves the plug-in.
    for (int ch = 0; ch < outputs; ++ch)
    {
        auto* data = buffer.getWritePointer (ch);
        for (int i = 0; i < numSamples; ++i)
            data[i] = std::isfinite (data[i]) ? juce::jlimit (-4.0f, 4.0f, data[i]) : 0.0f;
    }
}

juce::AudioProcessorEditor* KestrelDuneAudioProcessor::createEditor()
{
    return new KestrelDuneAudioProcessorEditor (*this);
}

const juce::String KestrelDuneAudioProcessor::getProgramName (int index)
{
    return index == 0 ? "Default" : "";
}

void KestrelDuneAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    savedState.save (destData);
}

void KestrelDuneAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    savedState.restore (data, sizeInBytes);
}

ProcessorStateHooks KestrelDuneAudioProcessor::makeStateHooks()
{
    ProcessorStateHooks hooks;
    hooks.isPrepared = [this] { return prepared.load(); };
    hooks.preparedSampleRate = [this] { return preparedSampleRate; };
    hooks.suspendProcessing = [this] (bool shouldSuspend) { suspendProcessing (shouldSuspend); };
    hooks.requestOversamplingCheck = [this] { oversamplingChangePending.store (true); };

    // Still to connect once their members exist:
    //   isGainBypassed, setGainBypassed   both copies of the gain-module bypass flag
    //   outputAutoTrim                    outputAutoTrim.load()
    //   restoreOutputAutoTrim             outputAutoTrim.exchange (v); persistedAutoTrim = v
    //   settleGlobalBypass                lastBypassState = b; bypassCrossfader at rest towards !b
    //   applyModesAndLatency              applyModes(); pendingLatency = engine.getLatencySamples()
    //   setEngineMode                     engine.setMode (mode)
    //   setAuditionSelector               auditionSelector.exchange (selector)
    //   writeLoadLog                      the load log
    return hooks;
}

void KestrelDuneAudioProcessor::updateTrackProperties (const TrackProperties& properties)
{
    const juce::ScopedLock lock (trackNameLock);
    trackName = properties.name;
}

juce::String KestrelDuneAudioProcessor::getTrackName() const
{
    const juce::ScopedLock lock (trackNameLock);
    return trackName;
}

void KestrelDuneAudioProcessor::timerCallback()
{
}

void KestrelDuneAudioProcessor::parameterChanged (const juce::String&, float)
{
}
