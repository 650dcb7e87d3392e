#pragma once

#include "gui/support/GuiTestSupport.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <string>
#include <vector>

// Records what the Vocal Tools code writes: every value change with its
// parameter id, in order, and every gesture start, so tests can check write
// order and gesture counts.
namespace toolstest
{
class WriteLog : private juce::AudioProcessorParameter::Listener
{
public:
    explicit WriteLog (juce::AudioProcessorValueTreeState& tree)
    {
        for (auto* parameter : tree.processor.getParameters())
        {
            parameter->addListener (this);
            watched.push_back (parameter);
        }
    }
    ~WriteLog() override
    {
        for (auto* parameter : watched)
            parameter->removeListener (this);
    }

    void clear()
    {
        writes.clear();
        gestureStarts.clear();
    }

    // Ids of the parameters written, in order (repeats kept).
    std::vector<juce::String> writes;
    // Ids of the parameters whose gestures began, in order.
    std::vector<juce::String> gestureStarts;

    bool wrote (const juce::String& id) const
    {
        for (const auto& w : writes)
            if (w == id)
                return true;
        return false;
    }

private:
    static juce::String idOf (juce::AudioProcessorParameter* parameter)
    {
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            return withId->paramID;
        return {};
    }

    juce::AudioProcessorParameter* find (int index) const
    {
        for (auto* parameter : watched)
            if (parameter->getParameterIndex() == index)
                return parameter;
        return nullptr;
    }

    void parameterValueChanged (int index, float) override { writes.push_back (idOf (find (index))); }
    void parameterGestureChanged (int index, bool starting) override
    {
        if (starting)
            gestureStarts.push_back (idOf (find (index)));
    }

    std::vector<juce::AudioProcessorParameter*> watched;
};

inline float plain (juce::AudioProcessorValueTreeState& tree, const juce::String& id)
{
    return tree.getRawParameterValue (id)->load();
}

inline std::vector<juce::String> ids (std::initializer_list<const char*> list)
{
    std::vector<juce::String> out;
    for (auto* id : list)
        out.emplace_back (id);
    return out;
}
} // namespace toolstest
