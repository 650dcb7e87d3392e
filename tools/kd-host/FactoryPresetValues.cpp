/*
 * Owns a private processor instance whose preset manager supplies the preset names. Applying a
 * preset to that instance and reading back its parameters gives the normalised values, which are
 * then copied onto a hosted plug-in by parameter ID. applyNamed chains find, valuesOf and applyTo.
 */
#include "FactoryPresetValues.h"

#include "PluginLoader.h"
#include "processor/KestrelDuneAudioProcessor.h"
#include "state/PresetManager.h"

FactoryPresetValues::FactoryPresetValues()
    : processor (std::make_unique<KestrelDuneAudioProcessor>())
{
}

FactoryPresetValues::~FactoryPresetValues() = default;

juce::StringArray FactoryPresetValues::names() const
{
    juce::StringArray result;
    for (const auto& preset : processor->getPresetManager().getFactoryPresets())
        result.add (preset.name);
    return result;
}

int FactoryPresetValues::find (const juce::String& name) const
{
    // Trims the requested name but not the stored ones; when two presets share a name, the first
    // match wins.
    const auto all = names();
    for (int i = 0; i < all.size(); ++i)
        if (all[i].equalsIgnoreCase (name.trim()))
            return i;
    return -1;
}

FactoryPresetValues::Values FactoryPresetValues::valuesOf (int index)
{
    // Changes the private processor's parameters; the values read below are whatever this leaves
    // there.
    processor->getPresetManager().applyFactoryPreset (index);

    Values values;
    // Parameters without an ID cannot be matched on the hosted side, so they are skipped.
    for (auto* parameter : static_cast<juce::AudioProcessor&> (*processor).getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            values.push_back ({ withId->getParameterID(), withId->getValue() });
    return values;
}

bool FactoryPresetValues::applyTo (juce::AudioPluginInstance& instance, const Values& values, juce::String& error)
{
    for (const auto& value : values)
    {
        auto* parameter = findParameter (instance, value.id);
        // Stops at the first missing ID; parameters set earlier in the list keep their new values.
        if (parameter == nullptr)
        {
            error = "the plug-in has no parameter " + value.id;
            return false;
        }

        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (value.normalised);
        parameter->endChangeGesture();
    }
    return true;
}

bool FactoryPresetValues::applyNamed (juce::AudioPluginInstance& instance, const juce::String& name, juce::String& error)
{
    const auto index = find (name);
    if (index < 0)
    {
        error = unknownPresetMessage (name);
        return false;
    }
    return applyTo (instance, valuesOf (index), error);
}

juce::String FactoryPresetValues::unknownPresetMessage (const juce::String& name) const
{
    return "unknown preset \"" + name + "\"; the factory presets are: " + names().joinIntoString (", ");
}
