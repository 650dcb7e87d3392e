#include "Commands.h"
#include "FactoryPresetValues.h"
#include "PluginLoader.h"

#include <iostream>

// Lists the factory presets, one name a line, in the order of the plug-in's
// preset menu. The bundle is loaded first so a wrong path is refused rather
// than answered with a list.
int runPresetsCommand (const HostOptions& options)
{
    PluginLoader loader;
    juce::String error;
    if (loader.load (options.bundle, 48000.0, 512, error) == nullptr)
        return fail (error);

    for (const auto& name : FactoryPresetValues().names())
        std::cout << name << "\n";
    std::cout.flush();
    return 0;
}
