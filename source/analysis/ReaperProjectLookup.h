#pragma once

#include "analysis/TrackMediaInfo.h"

#include <vector>

// Finds the recorded media of the host's track in REAPER's saved projects:
// the recent projects named in "reaper.ini", then project files in the
// folders around them and in the user's projects folder, parsed in turn until
// one yields the track's items. Every step appends report lines to a text
// that a lookup writes to "kestreldune_reaper_api.log" on the Desktop while
// the analysis log is on. Message thread; nothing is kept between calls.
namespace reaperlookup
{
// The items of the track named hostTrackName (any case, spaces around either
// name ignored), or of the single track carrying the plug-in when the name is
// empty; empty when none is found.
std::vector<TrackMediaInfo> lookupReaperTrackMedia (const juce::String& hostTrackName);

// REAPER's configuration folder (application data joined with "REAPER") when
// it exists, else an empty text.
juce::String findReaperConfigDir();

// The project files to try, most likely first.
juce::StringArray collectReaperProjects (const juce::String& configDir, juce::String& report);

juce::File reaperLookupLogFile();

// Appends text with CR LF line ends to the lookup log while the analysis log is on.
void appendReaperLog (const juce::String& text);
} // namespace reaperlookup
