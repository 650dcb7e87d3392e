#pragma once

#include "analysis/TrackMediaInfo.h"

#include <vector>

namespace reaperlookup
{
// Reads one saved REAPER project (UTF-8, or UTF-16 with a byte-order mark)
// and returns the media items of the chosen track, in timeline order, with
// their files resolved against the project's folder and only those that
// exist. An item's file and source offset are those of the take REAPER plays
// (the one selected, else the first); an item whose playing take has no
// source is left out. With a host track name the first named track of that
// name (any case, both names trimmed) that has media is chosen; without one,
// the only track carrying the plug-in. Items whose numbers are not finite or
// not plausible are left out. Appends report lines.
std::vector<TrackMediaInfo> parseRppTrackMedia (const juce::File& projectFile, juce::String& report, const juce::String& hostTrackName);

// An item's file text as a full path: absolute as written, else joined to the
// project folder; either separator accepted, "." and ".." resolved, and a
// network path (two separators first) kept as one.
juce::String resolveMediaPath (const juce::String& fileText, const juce::File& projectFolder);
} // namespace reaperlookup
