// Every platform but Windows takes these stand-ins; only Linux is built.
#if ! defined (_WIN32)

#include "platform/Platform.h"

#include <cstdlib>
#include <random>
#include <thread>

namespace platform
{
namespace
{
juce::File getHomeFolder()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}
} // namespace

juce::File getTemporaryFolder()
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory);
}

juce::File getApplicationDataFolder()
{
    // The XDG base-directory rules ignore a relative or empty XDG_CONFIG_HOME.
    const auto configHome = getEnvironmentText ("XDG_CONFIG_HOME", {});
    // An unset variable arrives here as empty text, which is not absolute, so it falls back
    // exactly like a relative value.
    if (juce::File::isAbsolutePath (configHome))
        return juce::File (configHome);

    const auto home = getHomeFolder();
    // A home folder JUCE cannot find compares equal to the empty File, and that empty File is
    // returned instead of a child of it.
    return home == juce::File() ? juce::File() : home.getChildFile (".config");
}

juce::File getDesktopFolder()
{
    const auto home = getHomeFolder();
    return home == juce::File() ? juce::File() : home.getChildFile ("Desktop");
}

juce::File getMusicFolder()
{
    const auto home = getHomeFolder();
    if (home == juce::File())
        return {};

    const auto reaperMedia = home.getChildFile ("Documents").getChildFile ("REAPER Media");
    // isDirectory checks the disk at each call, so the answer follows the folder appearing or
    // vanishing.
    return reaperMedia.isDirectory() ? reaperMedia : home.getChildFile ("Music");
}

bool registerWindowsMediaFormat (juce::AudioFormatManager&)
{
    return false;
}

juce::String getEnvironmentText (const juce::String& name, const juce::String& defaultValue)
{
    // getenv gives null only for a missing variable; a set but empty one gives an empty C string,
    // hence empty text rather than defaultValue.
    if (const char* value = std::getenv (name.toRawUTF8()))
        return juce::String::fromUTF8 (value);

    return defaultValue;
}

void yieldThread() noexcept
{
    std::this_thread::yield();
}
uint32_t getRandomSeed()
{
    std::random_device device;
    // The cast keeps the low 32 bits of the unsigned int result.
    return (uint32_t) device();
}
} // namespace platform

#endif
