#pragma once

#include "HostOptions.h"
#include "HostTransport.h"
#include "PluginLoader.h"

#include <juce_audio_processors/juce_audio_processors.h>

// A loaded plug-in set up the way a DAW track would: bus layout, parameter
// values, saved state, transport and prepare.
class HostSession
{
public:
    // Loads the bundle and applies --state, then --preset, then --set. Channels is 1 or 2.
    bool open (const HostOptions& options, double sampleRate, int blockSize, int channels, juce::String& error);

    // Prepares with the given rate and block size.
    void prepare();

    // Runs the message loop briefly so the plug-in's pending notifications
    // (latency changes) reach the host.
    void settle();

    // Processes one block in place and advances the transport.
    void process (juce::AudioBuffer<float>& buffer);

    void release();

    // Writes the plug-in's state to the file --save-state names (relative to
    // the working directory), after letting its housekeeping timer run as it
    // would in a DAW between playing and saving the project. Nothing without
    // the option; false with a message when the file cannot be written.
    bool saveStateIfAsked (const HostOptions& options, juce::String& error);

    juce::AudioPluginInstance& getInstance() { return *instance; }
    HostTransport& getTransport() { return transport; }

    static bool setParameterPlain (juce::AudioPluginInstance& instance, const juce::String& assignment, juce::String& error);

private:
    PluginLoader loader;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    HostTransport transport;
    juce::MidiBuffer midi;
    double rate = 48000.0;
    int maxBlock = 512;
};
