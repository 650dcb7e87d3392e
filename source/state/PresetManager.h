#pragma once

#include "state/FactoryPreset.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

// The processor's keeper of presets: the default setting captured right after
// the parameter tree was built (the base of every factory preset), the nine
// factory presets, and the user presets, each an XML file in the "Presets"
// folder under the user's application-data folder. Loading a user preset goes
// through the state validator; saving writes through a temporary file, so an
// existing preset is never left half-written. Every operation that can fail
// leaves the live setting as it was and says why in the status text. Message
// thread only.
class PresetManager
{
public:
    // Construct before anything adds root properties to the parameter tree:
    // the default setting taken here holds only the parameters.
    explicit PresetManager (juce::AudioProcessorValueTreeState& parameterState);

    // <application data>/KestrelDune/Presets; an empty File when the system
    // names no application-data folder.
    static juce::File getPresetDirectory();
    // The name made safe as a file name, or empty when it cannot be used.
    static juce::String sanitisePresetName (const juce::String& name);
    // The file of the sanitised name in the preset folder.
    static juce::File getPresetFile (const juce::String& name);
    // The names of the "*.xml" files in the preset folder, without extension,
    // sorted ignoring case.
    static juce::StringArray getUserPresetNames();

    // False, with nothing written, when the name is unusable, the file exists
    // and overwriting is not allowed, or writing fails.
    bool savePreset (const juce::String& name, bool allowOverwrite);
    // Loads a listed preset (the listed file itself, whatever its name) or the
    // file of the sanitised name. False, with nothing changed, on any failure.
    bool loadPreset (const juce::String& name);
    // Deletes a listed preset (the listed file itself) or the file of the
    // sanitised name. Deleting the current preset makes the name "Init".
    bool deletePreset (const juce::String& name);
    // Returns every parameter to its default and writes factory preset
    // `index`'s values; an index beyond the list is ignored.
    void applyFactoryPreset (int index);

    const std::vector<FactoryPreset>& getFactoryPresets() const noexcept { return factoryPresets; }
    const juce::ValueTree& getDefaultState() const noexcept { return defaultState; }
    const juce::String& getCurrentPresetName() const noexcept { return currentPresetName; }
    void setCurrentPresetName (const juce::String& name) { currentPresetName = name; }
    // What the last save, load or delete did, for example "Preset saved" or
    // "Preset XML is malformed".
    const juce::String& getStatusText() const noexcept { return statusText; }

    // The largest preset file that is loaded.
    static constexpr juce::int64 maxPresetFileBytes = 4194304; // 4 MiB
    static constexpr int maxNameCharacters = 64;

private:
    void buildFactoryPresets();
    bool fail (const juce::String& message);
    static juce::File findListedPresetFile (const juce::String& name);
    static juce::File findPresetFile (const juce::String& name);

    juce::AudioProcessorValueTreeState& parameterState;
    juce::ValueTree defaultState;
    juce::String currentPresetName { "Init" };
    std::vector<FactoryPreset> factoryPresets;
    juce::String statusText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetManager)
};
