#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace Steinberg
{
class FUnknown;
}

// Tells a VST3 host the step an on/off or choice parameter took when the
// host wrote it a value between two steps. The parameters hold the step
// themselves (see SteppedSwitchParameter; a choice keeps an index); the host
// keeps its own copy of what it wrote, and the plug-in wrapper passes nothing
// back from inside the host's write. This answers the host through its
// component handler at once, inside that same write, so that what the host
// reads back is the step the plug-in holds, saves and restores.
//
// Only writes on the host's own thread (the one that created the plug-in,
// where a VST3 host sets its edit controller's values) are answered, and
// only while they happen: nothing is queued for later. Writes from the audio
// thread come from the host's automation, which the host already knows.
class DiscreteStepReport : private juce::AudioProcessorParameter::Listener
{
public:
    explicit DiscreteStepReport (juce::AudioProcessor& processor);
    ~DiscreteStepReport() override;

    // The host's component handler (any FUnknown that offers one), or null.
    void setComponentHandler (Steinberg::FUnknown* handler);

private:
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}

    juce::RangedAudioParameter* findWatched (int parameterIndex) const;
    void tellHost (const juce::RangedAudioParameter& parameter, float step);

    juce::AudioProcessor& processor;
    const juce::Thread::ThreadID hostThread;
    std::vector<juce::RangedAudioParameter*> watchedByIndex;
    struct Handler;
    std::unique_ptr<Handler> handler;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DiscreteStepReport)
};
