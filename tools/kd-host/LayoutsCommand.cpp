/*
 * Loads the bundle at 48 kHz with 512-sample blocks and tries every pairing of mono, stereo and
 * 5.1 as one input and one output bus, nine in all. It prints one accepted or refused line per
 * pair, with the input layout varying slowest.
 */
#include "Commands.h"
#include "PluginLoader.h"

#include <iostream>

int runLayoutsCommand (const HostOptions& options)
{
    PluginLoader loader;
    juce::String error;
    auto instance = loader.load (options.bundle, 48000.0, 512, error);
    if (instance == nullptr)
        return fail (error);

    struct NamedSet
    {
        const char* name;
        juce::AudioChannelSet set;
    };

    const NamedSet sets[] {
        { "mono", juce::AudioChannelSet::mono() },
        { "stereo", juce::AudioChannelSet::stereo() },
        { "5.1", juce::AudioChannelSet::create5point1() },
    };

    // Each layout is offered through the VST3 bus arrangement call; the
    // plug-in accepts it only when the layout reads back unchanged.
    for (const auto& in : sets)
    {
        for (const auto& out : sets)
        {
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (in.set);
            layout.outputBuses.add (out.set);

            // Reading the layout back catches a call that reports success while the instance keeps
            // a different layout.
            const bool accepted = instance->setBusesLayout (layout) && instance->getBusesLayout() == layout;
            std::cout << "layout " << in.name << ">" << out.name << ": " << (accepted ? "accepted" : "refused") << "\n";
        }
    }

    std::cout.flush();
    return 0;
}
