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

// A REAPER project's text as REAPER 7 saves it, with the lines it writes
// around tracks and items: tracks of name, plug-in flag and items, muted
// items, items of one take or several, takes at a play rate or with stretch
// markers, sources that are a section of their file or a sub-project, and
// frozen tracks.

// A take's source as a section of its file: REAPER writes one for a loop of
// part of a file (LENGTH seconds from STARTPOS on) and for a reversed item
// (MODE 3: the whole file, reversed).
struct SectionSpec
{
    juce::String startPos = "0", length = "1";
    juce::String mode = {}; // empty: no MODE line
};

// A take after an item's first one: its TAKE line ("TAKE", "TAKE SEL" for the
// active take, "TAKE NULL SEL" for an active take without a source), then,
// when it has a file, its own lines and source block.
struct TakeSpec
{
    juce::String takeLine = {};
    juce::String file = {}; // empty: no source
    juce::String sourceOffset = "0";
    juce::String playRate = "1";
    juce::String stretchMarkers = {}; // the SM line after "SM "; empty: none
};

struct ItemSpec
{
    juce::String file; // the first take's
    juce::String position = "0", length = "1", sourceOffset = "0";
    juce::String source = "WAVE"; // the source block's type; "MP3" sources carry a flag after the path,
                                  // an "RPP_PROJECT" source names a sub-project
    std::vector<TakeSpec> laterTakes = {};
    juce::String playRate = "1"; // the first take's
    std::optional<SectionSpec> section = {}; // the first take's source as a section of its file
    juce::String mute = "0 0"; // the MUTE line after "MUTE "; a first number of 1 mutes the item
    juce::String stretchMarkers = {}; // the first take's SM line after "SM "; empty: none
};

struct TrackSpec
{
    juce::String name; // empty: no NAME line
    bool carriesPlugin = false;
    std::vector<ItemSpec> items;
    // Not empty: the track is frozen. Its FREEZE block keeps these items from
    // before the freeze and its plug-in chain; items holds the frozen render.
    std::vector<ItemSpec> frozenItems = {};
};

// A string value as REAPER writes it: bare when it holds no space or quote,
// else between the first of ", ' and ` that it does not hold.
inline juce::String reaperQuoted (const juce::String& text)
{
    if (text.isNotEmpty() && ! text.containsAnyOf (" \t\"'`"))
        return text;
    for (const auto* quote : { "\"", "'", "`" })
        if (! text.contains (quote))
            return quote + text + quote;
    return "`" + text.replaceCharacter ('`', '\'') + "`";
}

// Every line of a block written one level deeper.
inline juce::String indented (const juce::String& text)
{
    juce::StringArray lines;
    lines.addLines (text.trimCharactersAtEnd ("\n"));
    return "  " + lines.joinIntoString ("\n  ") + "\n";
}

// A source block of a file, as a section of it when one is given.
inline juce::String sourceText (const juce::String& file, const juce::String& source, const std::optional<SectionSpec>& section)
{
    const auto fileSource = "      <SOURCE " + source + "\n        FILE \"" + file + "\"" + (source == "MP3" ? " 1" : "") + "\n      >\n";
    if (! section)
        return fileSource;

    juce::String text;
    text << "      <SOURCE SECTION\n        LENGTH " << section->length << "\n";
    if (section->mode.isNotEmpty())
        text << "        MODE " << section->mode << "\n";
    text << "        STARTPOS " << section->startPos << "\n        OVERLAP 0.01\n" << indented (fileSource) << "      >\n";
    return text;
}

// One take's own lines inside its item: name, offset and play rate; its
// source block follows them.
inline juce::String takeText (const juce::String& file, const juce::String& sourceOffset, const juce::String& playRate, const juce::String& source)
{
    juce::String text;
    text << "      NAME " << reaperQuoted (file.fromLastOccurrenceOf ("/", false, false)) << "\n      VOLPAN 1 0 1 -1\n      SOFFS " << sourceOffset
         << "\n      PLAYRATE " << playRate << " 1 0 -1 0 0.0025\n      CHANMODE 0\n      GUID {0D9E3B7A-21C4-4F58-8E6B-3A1D5C7F9B22}\n";
    return text;
}

// A take's stretch markers follow its source block.
inline juce::String stretchMarkerText (const juce::String& markers)
{
    return markers.isEmpty() ? juce::String() : "      SM " + markers + "\n";
}

inline juce::String itemText (const ItemSpec& item)
{
    juce::String text;
    text << "    <ITEM\n      POSITION " << item.position << "\n      SNAPOFFS 0\n      LENGTH " << item.length
         << "\n      LOOP 1\n      ALLTAKES 0\n      FADEIN 1 0 0 1 0 0 0\n      FADEOUT 1 0 0 1 0 0 0\n      MUTE " << item.mute
         << "\n      SEL 0\n      IGUID {5A0C1F52-7D3B-4E1A-9C55-0B7E2D4F6A10}\n      IID 1\n"
         << takeText (item.file, item.sourceOffset, item.playRate, item.source) << sourceText (item.file, item.source, item.section)
         << stretchMarkerText (item.stretchMarkers);
    for (const auto& take : item.laterTakes)
    {
        text << "      " << take.takeLine << "\n";
        if (take.file.isNotEmpty())
            text << takeText (take.file, take.sourceOffset, take.playRate, "WAVE") << sourceText (take.file, "WAVE", {})
                 << stretchMarkerText (take.stretchMarkers);
    }
    return text + "    >\n";
}

inline juce::String fxChainText (bool carriesPlugin)
{
    juce::String text = "    <FXCHAIN\n      SHOW 0\n      LASTSEL 0\n      DOCKED 0\n      BYPASS 0 0 0\n";
    if (carriesPlugin)
        text << "      <VST \"VST3: KestrelDune (Quillhaven)\" KestrelDune.vst3 0 \"\" 1735294063{ABCDEF0123456789ABCDEF0123456789} \"\"\n        AAAA\n      >\n";
    else
        text << "      <VST \"VST3: ReaEQ (Cockos)\" reaeq.vst3 0 \"\" 1919247729{56535472656571726561657100000000} \"\"\n        BBBB\n      >\n";
    return text + "      FXID {7C1E2A3B-4D5E-4F60-8172-93A4B5C6D7E8}\n      WAK 0 0\n    >\n";
}

// A frozen track keeps its plug-in chain and its items from before the
// freeze in its FREEZE block.
inline juce::String freezeText (const TrackSpec& track)
{
    juce::String stored = fxChainText (track.carriesPlugin);
    for (const auto& item : track.frozenItems)
        stored << itemText (item);
    return "    <FREEZE 1\n" + indented (stored) + "    >\n";
}

inline juce::String projectText (const std::vector<TrackSpec>& tracks)
{
    juce::String text = "<REAPER_PROJECT 0.1 \"7.40/linux-x86_64\" 1751390000 0\n  <NOTES 0 2\n  >\n  RIPPLE 0 0\n  GROUPOVERRIDE 0 0 0 0\n"
                        "  AUTOXFADE 129\n  RECORD_PATH \"Media\" \"\"\n  SAMPLERATE 48000 0 0\n  TEMPO 120 4 4 0\n  <PROJBAY\n  >\n";
    for (const auto& track : tracks)
    {
        text << "  <TRACK {1B2C3D4E-5F60-4172-8394-A5B6C7D8E9F0}\n";
        if (track.name.isNotEmpty())
            text << "    NAME " << reaperQuoted (track.name) << "\n";
        text << "    PEAKCOL 16576\n    BEAT -1\n    AUTOMODE 0\n    VOLPAN 1 0 -1 -1 1\n    MUTESOLO 0 0 0\n    NCHAN 2\n    FX 1\n"
                "    TRACKID {1B2C3D4E-5F60-4172-8394-A5B6C7D8E9F0}\n    MAINSEND 1 0\n"
             << (track.frozenItems.empty() ? fxChainText (track.carriesPlugin) : freezeText (track));
        for (const auto& item : track.items)
            text << itemText (item);
        text << "  >\n";
    }
    return text + ">\n";
}

// reaper.ini as REAPER 7 keeps it: the last project among the settings, and
// the recent projects oldest first, the newest at the highest number.
inline juce::StringArray iniText (const juce::String& lastProject, const juce::StringArray& recentProjects)
{
    juce::StringArray lines { "[REAPER]", "autosaveint=5", "lastproject=" + lastProject, "lastprojuiref=0", "projecttab=1", "[Recent]" };
    for (int i = 0; i < recentProjects.size(); ++i)
        lines.add ("recent" + juce::String (i + 1).paddedLeft ('0', 2) + "=" + recentProjects[i]);
    lines.addArray (juce::StringArray { "[RecentFX]", "Count=1", "RecentFX01=VST3: KestrelDune (Quillhaven)" });
    return lines;
}
} // namespace reapertest
