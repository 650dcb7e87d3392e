#pragma once

#include "analysis/TrackMediaInfo.h"

#include <vector>

namespace reaperlookup
{
// Reads one saved REAPER project (UTF-8, or UTF-16 with a byte-order mark)
// and returns the media items of the chosen track, in timeline order, with
// their files resolved against the project's folder and only those that
// exist. Only items directly inside a track are on its timeline, not those a
// frozen track keeps in its FREEZE block, and a plug-in kept there does not
// count as the track's. An item's file and source offset are those of the
// take REAPER plays (the one selected, else the first); an item whose playing
// take has no source is left out. A take whose source is a section of its
// file reads from the section's start, for the item's length but no further
// than the section's end. With a host track name the first named track of
// that name (in any case and any script, both names trimmed) that has media
// is chosen; without one, the only track carrying the plug-in. Items that the
// track does not play as written are left out, each with a report line that
// says why: muted items, items whose playing take is a sub-project, plays
// reversed, at a rate other than 1, or stretched by its stretch markers, and
// items whose numbers are not finite or not plausible. A track whose items
// are all left out has no media. Appends report lines.
std::vector<TrackMediaInfo> parseRppTrackMedia (const juce::File& projectFile, juce::String& report, const juce::String& hostTrackName);

// An item's file text as a full path: absolute as written, else joined to the
// project folder; either separator accepted, "." and ".." resolved, and a
// network path (two separators first) kept as one.
juce::String resolveMediaPath (const juce::String& fileText, const juce::File& projectFolder);
} // namespace reaperlookup
