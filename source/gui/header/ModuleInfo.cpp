#include "gui/header/ModuleInfo.h"

juce::String moduleFilePath()
{
    // The framework finds this from the address of its own code, which is
    // linked into the module, without loading the module again.
    const auto file = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    return file.existsAsFile() ? file.getFullPathName() : juce::String();
}

juce::String uiRevisionString()
{
    const auto path = moduleFilePath();
    const auto written = path.isNotEmpty() ? juce::File (path).getLastModificationTime() : juce::Time();

    if (written.toMilliseconds() <= 0)
        return juce::String ("v0.1 LayoutFix2 ") + __DATE__ + " " + __TIME__;

    return "v0.1 LayoutFix2 "
           + juce::String::formatted ("%04d-%02d-%02d %02d:%02d", written.getYear(), written.getMonth() + 1,
                                      written.getDayOfMonth(), written.getHours(), written.getMinutes());
}
