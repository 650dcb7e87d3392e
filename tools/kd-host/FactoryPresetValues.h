#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

class KestrelDuneAudioProcessor;

// The plug-in's factory presets, read from an instance of its processor made
// in this process: their names in menu order and the parameter values each
// one sets. The values reach a hosted instance by parameter ID, so a hosted
// plug-in ends up with exactly the setting its own preset menu would make.
class FactoryPresetValues
{
public:
    struct ParameterValue
    {
        juce::String id;
        float normalised = 0.0f;
    };
    using Values = std::vector<ParameterValue>;

    FactoryPresetValues();
    ~FactoryPresetValues();

    // The preset names in menu order.
    juce::StringArray names() const;

    // The index of the preset with this name, ignoring case, or -1.
    int find (const juce::String& name) const;

    // Every parameter's normalised value after preset `index` is applied over
    // the defaults.
    Values valuesOf (int index);

    // Sets every listed parameter of a hosted instance, each within its own
    // change gesture. False, with a message, when the instance lacks one.
    static bool applyTo (juce::AudioPluginInstance& instance, const Values& values, juce::String& error);

    // Applies the preset of this name (any case) to a hosted instance. An
    // unknown name is refused with the list of names and nothing is set.
    bool applyNamed (juce::AudioPluginInstance& instance, const juce::String& name, juce::String& error);

    // "unknown preset "NAME"; the factory presets are: Init, Clean Voice, ..."
    juce::String unknownPresetMessage (const juce::String& name) const;

private:
    std::unique_ptr<KestrelDuneAudioProcessor> processor;

    JUCE_DECLARE_NON_COPYABLE (FactoryPresetValues)
};
