#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>

namespace discreteparametershostedtest
{
// On/off and choice parameters written by a host with values between their
// steps, through the bundle as a DAW (or a validator) loads it: reading back
// gives the step at once, and a saved state restores that step, into the
// same plug-in and into a new one.

constexpr float rawValues[] { 0.14f, 0.36f, 0.64f, 0.86f };

// Switches the plug-in itself turns off again (a one-shot measurement, and
// audition deltas of which only one may be on) get only values that select off.
const juce::StringArray switchesThePluginTurnsOff { "outputAutoLevel", "cleanAuditionDelta", "eqCleanupDelta", "deesserDelta" };

struct DiscreteParameter
{
    int index = -1; // in the host's parameter list, the same in every instance
    juce::String name;
    int steps = 2;
    bool turnedOffByPlugin = false;

    // The normalised value of the step a raw value selects: halves go up, as
    // the switch's "at least one half is on" rule does.
    float stepOf (float raw) const
    {
        const auto last = (float) (steps - 1);
        return std::floor (raw * last + 0.5f) / last;
    }

    float rawValue (size_t round) const
    {
        const auto count = turnedOffByPlugin ? size_t { 2 } : std::size (rawValues);
        return rawValues[round % count];
    }
};

std::vector<DiscreteParameter> discreteParametersOf (juce::AudioPluginInstance& plugin)
{
    juce::Array<juce::AudioProcessorParameter*> turnedOff;
    for (const auto& id : switchesThePluginTurnsOff)
        turnedOff.add (testsupport::findHostedParameter (plugin, id));

    std::vector<DiscreteParameter> found;
    const auto& parameters = plugin.getParameters();
    for (int i = 0; i < parameters.size(); ++i)
    {
        const auto steps = parameters[i]->getNumSteps();
        if (parameters[i]->isDiscrete() && steps >= 2)
            found.push_back ({ i, parameters[i]->getName (64), steps, turnedOff.contains (parameters[i]) });
    }
    return found;
}

juce::AudioProcessorParameter& hosted (juce::AudioPluginInstance& plugin, const DiscreteParameter& parameter)
{
    return *plugin.getParameters()[parameter.index];
}

TEST (HostedDiscreteParameters, readBackSaveAndRestoreGiveTheStepAHostWroteBetweenSteps)
{
    auto plugin = testsupport::loadHostedPlugin();
    ASSERT_NE (plugin, nullptr);
    const auto parameters = discreteParametersOf (*plugin);
    ASSERT_GT (parameters.size(), 60u);

    // Each raw value in turn, every parameter written with one of them.
    for (size_t round = 0; round < std::size (rawValues); ++round)
    {
        for (size_t i = 0; i < parameters.size(); ++i)
        {
            const auto raw = parameters[i].rawValue (i + round);
            hosted (*plugin, parameters[i]).setValue (raw);
            EXPECT_FLOAT_EQ (hosted (*plugin, parameters[i]).getValue(), parameters[i].stepOf (raw))
                << parameters[i].name << " written as " << raw << ", read back";
        }

        juce::MemoryBlock saved;
        plugin->getStateInformation (saved);

        // Every parameter moved to another step before the restore.
        for (const auto& parameter : parameters)
            hosted (*plugin, parameter).setValue (hosted (*plugin, parameter).getValue() < 0.5f ? 1.0f : 0.0f);
        plugin->setStateInformation (saved.getData(), (int) saved.getSize());

        auto fresh = testsupport::loadHostedPlugin();
        ASSERT_NE (fresh, nullptr);
        fresh->setStateInformation (saved.getData(), (int) saved.getSize());

        for (size_t i = 0; i < parameters.size(); ++i)
        {
            const auto raw = parameters[i].rawValue (i + round);
            const auto step = parameters[i].stepOf (raw);
            EXPECT_FLOAT_EQ (hosted (*plugin, parameters[i]).getValue(), step) << parameters[i].name << " written as " << raw << ", restored";
            EXPECT_FLOAT_EQ (hosted (*fresh, parameters[i]).getValue(), step)
                << parameters[i].name << " written as " << raw << ", restored into a new instance";
        }
    }
}
} // namespace discreteparametershostedtest
