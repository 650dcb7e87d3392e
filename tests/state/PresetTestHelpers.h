#pragma once

#include "support/TestEnvironment.h"

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <optional>

namespace presettest
{
// Points XDG_CONFIG_HOME (the application-data folder on Linux) at a scratch
// folder for one test and puts the old value back afterwards. Construct it
// before the processor, whose preset manager creates the preset folder.
class ScopedConfigHome
{
public:
    ScopedConfigHome()
    {
        if (const char* old = std::getenv (variable))
            previous = juce::String::fromUTF8 (old);
        setenv (variable, scratch.file ("config").getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedConfigHome()
    {
        if (previous)
            setenv (variable, previous->toRawUTF8(), 1);
        else
            unsetenv (variable);
    }

    juce::File presetFolder() const { return scratch.file ("config").getChildFile ("KestrelDune").getChildFile ("Presets"); }

private:
    static constexpr const char* variable = "XDG_CONFIG_HOME";
    testsupport::ScratchFolder scratch;
    std::optional<juce::String> previous;
};
} // namespace presettest
