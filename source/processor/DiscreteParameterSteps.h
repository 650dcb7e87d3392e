#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <vector>

namespace Steinberg
{
class FUnknown;
}

// Keeps every on/off and choice parameter on one of its steps. A host may
// write any normalised value (0.14 to a switch, say); the parameter then
// holds the step that value selects, and the host is told that step at once
// so that reading the parameter back, saving and restoring all agree.
//
// On the host's thread (the one that created the plug-in) the host hears it
// through the VST3 component handler while its own write is still in progress
// (the plug-in wrapper does not pass on notifications made inside the host's
// write). Writes from other threads, or before a host has given a handler,
// are answered by `announcePending` from the processor's timer.
class DiscreteParameterSteps : private juce::AudioProcessorParameter::Listener
{
public:
    explicit DiscreteParameterSteps (juce::AudioProcessor& processor);
    ~DiscreteParameterSteps() override;

    // The host's component handler (any FUnknown that offers one), or null.
    void setComponentHandler (Steinberg::FUnknown* handler);

    // Message thread: tells a host about the steps taken off the message thread.
    void announcePending();

    // The normalised value of the step a normalised value selects.
    static float stepOf (const juce::RangedAudioParameter& parameter, float normalised);

private:
    struct Watched
    {
        juce::RangedAudioParameter* parameter = nullptr;
        std::unique_ptr<std::atomic<bool>> pending;
    };

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}

    const Watched* find (int parameterIndex) const;
    bool tellHost (const juce::RangedAudioParameter& parameter, float step);

    juce::AudioProcessor& processor;
    const juce::Thread::ThreadID hostThread;
    std::vector<Watched> watched;
    std::vector<int> slotOfIndex;
    struct Handler;
    std::unique_ptr<Handler> handler;
};
