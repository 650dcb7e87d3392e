#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace sectiontest
{
// Records, as a host sees them and in order, the IDs of the parameters whose
// change gestures begin and of those whose values change.
struct GestureRecorder : juce::AudioProcessorListener
{
    explicit GestureRecorder (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~GestureRecorder() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        if (auto* p = dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[index]))
            changes.push_back (p->paramID);
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        if (auto* p = dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[index]))
            gestures.push_back (p->paramID);
    }

    static int count (const std::vector<juce::String>& ids, const juce::String& id)
    {
        int n = 0;
        for (const auto& each : ids)
            n += each == id ? 1 : 0;
        return n;
    }

    juce::AudioProcessor& processor;
    std::vector<juce::String> gestures;
    std::vector<juce::String> changes;
};
} // namespace sectiontest
