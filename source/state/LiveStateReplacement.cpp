#include "state/LiveStateReplacement.h"

#include "state/StateKeys.h"

#include <cmath>

// The framework restores a plain value through the parameter's normalised form,
// and a range with a curve (a power law, a skew) does not always map a value
// back onto itself: it lands an ulp or so away, so a reopened project would not
// hold the value that was saved. Every value a save writes is what the
// parameter reported for some normalised value, so a search of the few
// normalised neighbours finds one that reports the saved value exactly.
void settleExactValues (const juce::ValueTree& restored, juce::AudioProcessorValueTreeState& parameters)
{
    static constexpr int neighboursToSearch = 64;

    for (const auto& child : restored)
    {
        auto* parameter = parameters.getParameter (child.getProperty (stateKeys::paramId).toString());
        if (parameter == nullptr || ! child.hasProperty (stateKeys::paramValue))
            continue;

        // What the parameter tree reads back after the parameter is set to a
        // normalised value (the parameter keeps a plain value and reports it
        // through its normalised form).
        const auto reported = [parameter] (float normalised)
        {
            return parameter->convertFrom0to1 (parameter->convertTo0to1 (parameter->convertFrom0to1 (normalised)));
        };

        const auto target = (float) (double) child.getProperty (stateKeys::paramValue);
        if (parameter->convertFrom0to1 (parameter->getValue()) == target)
            continue;

        auto below = parameter->convertTo0to1 (target);
        auto above = below;
        for (int step = 0; step < neighboursToSearch; ++step)
        {
            below = std::nextafter (below, 0.0f);
            above = std::nextafter (above, 1.0f);
            const auto found = reported (below) == target ? below : reported (above) == target ? above : -1.0f;
            if (found >= 0.0f)
            {
                parameter->setValueNotifyingHost (found);
                break;
            }
        }
    }
}

void settleSwitches (juce::AudioProcessorValueTreeState& parameters)
{
    for (auto* parameter : parameters.processor.getParameters())
    {
        if (! parameter->isBoolean())
            continue;

        const auto value = parameter->getValue();
        const auto end = value >= 0.5f ? 1.0f : 0.0f;
        if (value != end)
            parameter->setValueNotifyingHost (end);
    }
}

void replaceLiveState (juce::AudioProcessorValueTreeState& parameters, const juce::ValueTree& tree)
{
    // The live tree takes a copy; the framework flushes the parameters'
    // read-back values into it, while the given tree keeps the requested ones.
    parameters.replaceState (tree.createCopy());
    settleExactValues (tree, parameters);
    settleSwitches (parameters);
}
