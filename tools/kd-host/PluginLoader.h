#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>

// Loads the first plug-in of a VST3 bundle through JUCE's VST3 hosting layer.
class PluginLoader
{
public:
    PluginLoader();

    // Returns the instance, or null with a message in error.
    std::unique_ptr<juce::AudioPluginInstance> load (const juce::String& bundlePath,
                                                     double sampleRate,
                                                     int blockSize,
                                                     juce::String& error);

private:
    juce::VST3PluginFormat format;
};

// Finds a hosted parameter by the plug-in's string ID. The VST3 layer carries
// numeric IDs only; JUCE plug-ins derive them from a hash of the string ID, so
// the same hash finds the parameter. A decimal numeric ID is accepted too.
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& id);

// The numeric VST3 ID a JUCE plug-in gives a parameter with this string ID.
juce::String vst3IdForParameterId (const juce::String& id);

// The plug-in's string parameter IDs by their numeric VST3 IDs. The VST3 layer
// carries no string IDs, but a JUCE plug-in's saved parameter tree names each
// parameter by its string ID, so they are read from the component's state.
// Empty when the state is not such a tree.
std::map<juce::String, juce::String> stringIdsByVst3Id (juce::AudioPluginInstance& instance);
