#include "processor/KestrelDuneAudioProcessor.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace discreteparametershostedtest
{
// On/off and choice parameters written by a host with values between their
// steps, through the bundle as a DAW (or a validator) loads it: reading back
// gives the step at once, and a saved state restores that step.

constexpr float rawValues[] { 0.14f, 0.36f, 0.64f, 0.86f };

struct DiscreteParameter
{
    juce::String id;
    juce::AudioProcessorParameter* hosted = nullptr;
    int steps = 2;

    // The normalised value of the step a raw value selects: halves go up,
    // as the switch's "at least one half is on" rule does.
    float stepOf (float raw) const
    {
        const auto last = (float) (steps - 1);
        return std::floor (raw * last + 0.5f) / last;
    }
};

std::vector<DiscreteParameter> discreteParametersOf (juce::AudioPluginInstance& plugin)
{
    KestrelDuneAudioProcessor own;
    std::vector<DiscreteParameter> found;
    for (auto* parameter : own.juce::AudioProcessor::getParameters())
    {
        const auto isBool = dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr;
        auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter);
        if (! isBool && choice == nullptr)
            continue;

        const auto id = dynamic_cast<juce::RangedAudioParameter*> (parameter)->getParameterID();
        found.push_back ({ id, testsupport::findHostedParameter (plugin, id), isBool ? 2 : choice->choices.size() });
    }
    return found;
}

TEST (HostedDiscreteParameters, readBackGivesTheStepAtOnceForEverySwitchAndChoice)
{
    auto plugin = testsupport::loadHostedPlugin();
    ASSERT_NE (plugin, nullptr);

    const auto parameters = discreteParametersOf (*plugin);
    ASSERT_GT (parameters.size(), 60u);

    for (const auto& parameter : parameters)
    {
        ASSERT_NE (parameter.hosted, nullptr) << parameter.id;
        for (auto raw : rawValues)
        {
            parameter.hosted->setValue (raw);
            EXPECT_FLOAT_EQ (parameter.hosted->getValue(), parameter.stepOf (raw)) << parameter.id << " written as " << raw;
        }
    }
}

TEST (HostedDiscreteParameters, savedStateRestoresTheStepsAHostWrote)
{
    auto plugin = testsupport::loadHostedPlugin();
    ASSERT_NE (plugin, nullptr);
    const auto parameters = discreteParametersOf (*plugin);

    // Each raw value in turn, every parameter written with one of them.
    for (size_t round = 0; round < std::size (rawValues); ++round)
    {
        std::vector<float> readBack;
        for (size_t i = 0; i < parameters.size(); ++i)
        {
            parameters[i].hosted->setValue (rawValues[(i + round) % std::size (rawValues)]);
            readBack.push_back (parameters[i].hosted->getValue());
        }

        juce::MemoryBlock saved;
        plugin->getStateInformation (saved);

        // Every parameter moved to another step before the restore.
        for (const auto& parameter : parameters)
            parameter.hosted->setValue (parameter.hosted->getValue() < 0.5f ? 1.0f : 0.0f);

        plugin->setStateInformation (saved.getData(), (int) saved.getSize());

        for (size_t i = 0; i < parameters.size(); ++i)
        {
            const auto raw = rawValues[(i + round) % std::size (rawValues)];
            // What the host read back before saving is what it reads after restoring.
            EXPECT_FLOAT_EQ (parameters[i].hosted->getValue(), readBack[i])
                << parameters[i].id << " written as " << raw << ", saved and restored";
            EXPECT_FLOAT_EQ (readBack[i], parameters[i].stepOf (raw)) << parameters[i].id << " written as " << raw;
        }
    }
}
} // namespace discreteparametershostedtest
