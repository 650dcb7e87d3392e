#pragma once

#include "support/TestEnvironment.h"

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

namespace reapertest
{
// A home folder of its own for one test: HOME and XDG_CONFIG_HOME point into a
// scratch folder, so REAPER's configuration, the projects folder and the
// Desktop logs are the test's files. The analysis-log switches start unset.
// Everything is put back afterwards.
class ScratchHome
{
public:
    ScratchHome()
    {
        set ("HOME", home().getFullPathName());
        set ("XDG_CONFIG_HOME", home().getChildFile (".config").getFullPathName());
        set ("KESTRELDUNE_ANALYSIS_LOG", std::nullopt);
        set ("KESTRELDUNE_DEMO", std::nullopt);
        home().createDirectory();
    }

    ~ScratchHome()
    {
        for (auto it = saved.rbegin(); it != saved.rend(); ++it)
            apply (it->first, it->second);
    }

    // Sets or removes a variable until the test ends.
    void set (const char* name, std::optional<juce::String> value)
    {
        std::optional<juce::String> old;
        if (const char* text = std::getenv (name))
            old = juce::String::fromUTF8 (text);
        saved.emplace_back (name, old);
        apply (name, value);
    }

    juce::File home() const { return scratch.file ("home"); }
    juce::File configFolder() const { return home().getChildFile (".config").getChildFile ("REAPER"); }
    juce::File projectsFolder() const { return home().getChildFile ("Music"); }
    juce::File lookupLog() const { return home().getChildFile ("Desktop").getChildFile ("kestreldune_reaper_api.log"); }

    // Writes reaper.ini from its lines.
    void writeIni (const juce::StringArray& lines) const
    {
        configFolder().createDirectory();
        configFolder().getChildFile ("reaper.ini").replaceWithText (lines.joinIntoString ("\n") + "\n");
    }

    // An existing file (its content does not matter to the lookup).
    static juce::File touch (const juce::File& file, juce::int64 modifiedMs = 0)
    {
        file.getParentDirectory().createDirectory();
        file.replaceWithText ("x");
        if (modifiedMs > 0)
            file.setLastModificationTime (juce::Time (modifiedMs));
        return file;
    }

private:
    static void apply (const char* name, const std::optional<juce::String>& value)
    {
        if (value)
            setenv (name, value->toRawUTF8(), 1);
        else
            unsetenv (name);
    }

    testsupport::ScratchFolder scratch;
    std::vector<std::pair<const char*, std::optional<juce::String>>> saved;
};

// A REAPER project's text: tracks of name, plug-in flag and items.
struct ItemSpec
{
    juce::String file;
    juce::String position = "0", length = "1", sourceOffset = "0";
};

struct TrackSpec
{
    juce::String name; // empty: no NAME line
    bool carriesPlugin = false;
    std::vector<ItemSpec> items;
};

inline juce::String projectText (const std::vector<TrackSpec>& tracks)
{
    juce::String text = "<REAPER_PROJECT 0.1 \"7.0/linux-x86_64\" 1700000000\n  RIPPLE 0\n";
    for (const auto& track : tracks)
    {
        text << "  <TRACK {1B2C}\n";
        if (track.name.isNotEmpty())
            text << "    NAME \"" << track.name << "\"\n";
        text << "    <FXCHAIN\n";
        if (track.carriesPlugin)
            text << "      <VST \"VST3: KestrelDune (Quillhaven)\" KestrelDune.vst3 0 \"\" 1{ABC}\n        AAAA\n      >\n";
        else
            text << "      <VST \"VST3: ReaEQ (Cockos)\" reaeq.vst3 0 \"\" 2{DEF}\n        BBBB\n      >\n";
        text << "    >\n";
        for (const auto& item : track.items)
            text << "    <ITEM\n      POSITION " << item.position << "\n      LENGTH " << item.length << "\n      MUTE 0 0\n      SOFFS "
                 << item.sourceOffset << "\n      <SOURCE WAVE\n        FILE \"" << item.file << "\"\n      >\n    >\n";
        text << "  >\n";
    }
    return text + ">\n";
}
} // namespace reapertest
