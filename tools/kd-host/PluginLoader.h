#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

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
