#include "analysis/RppTrackMedia.h"

#include "dsp/core/CaseFolding.h"
#include "dsp/core/NumberText.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace reaperlookup
{
namespace
{
// Times beyond this many seconds (about 115 days) are no real item's: they
// could only overflow the sample counters of the analysis.
constexpr double maxPlausibleSeconds = 1.0e7;

// REAPER writes rates such as 1.00000000000052 for a take it plays at 1; a
// rate further from 1 than this (0.1 %) stretches the take's audio.
constexpr double playRateTolerance = 0.001;

// Stretch markers that keep one distance between the source and the item, to
// within this many seconds (1 ms), play the source one to one.
constexpr double stretchTolerance = 0.001;

// A section of a take's source: REAPER plays length seconds of the source
// from start on, looping the section or ending the item there, and plays it
// reversed when the mode has the value 2 set.
struct SectionText
{
    int depth = 0;
    double start = 0.0;
    std::optional<double> length = std::nullopt; // none: the rest of the source
    double mode = 0.0;
};

// One take of an item: its media file, where in its source it starts, the
// rate it plays at, the sections its source is wrapped in (outermost first),
// how far each stretch marker's source position lies from its position in
// the item, and whether its source is a sub-project, whose render REAPER
// plays rather than the project file it names.
struct TakeText
{
    juce::String file;
    double sourceOffset = 0.0;
    double playRate = 1.0;
    std::vector<SectionText> sections;
    std::vector<double> stretchMarkerOffsets;
    bool unreadableStretchMarkers = false;
    bool subProject = false;
};

// Where in its media file an item's playing take reads, and for how long.
struct FileReading
{
    double offset = 0.0;
    double length = 0.0;
};

// An item's takes in project order: the first is the item's own lines before
// any TAKE line. REAPER plays the take whose TAKE line says SEL, else the first.
struct ItemText
{
    double position = 0.0;
    double length = 0.0;
    bool muted = false;
    std::vector<TakeText> takes { TakeText {} };
    size_t activeTake = 0;

    const TakeText& active() const { return takes[activeTake]; }
};

struct TrackText
{
    int ordinal = 0;
    juce::String name;
    bool carriesPlugin = false;
    std::vector<ItemText> items;
};

struct NamedTrack
{
    juce::String name;
    std::vector<TrackMediaInfo> media;
};

struct ParseResult
{
    int trackCount = 0;
    std::vector<NamedTrack> pluginTracks;
    std::vector<NamedTrack> namedTracks;
};

juce::String textAfterFirstSpace (const juce::String& line)
{
    return line.fromFirstOccurrenceOf (" ", false, false);
}

double leadingNumber (const juce::String& line)
{
    return dspcore::parseNumberText (textAfterFirstSpace (line).toStdString());
}

// The type of a source block: the word after its tag ("<SOURCE SECTION").
juce::String sourceType (const juce::String& line)
{
    return textAfterFirstSpace (line).trim().upToFirstOccurrenceOf (" ", false, false);
}

// REAPER writes a flag after the quoted path of some sources (FILE "a.mp3" 1):
// a quoted path ends at its closing quote.
juce::String unquotedFileText (const juce::String& line)
{
    const auto text = textAfterFirstSpace (line);
    if (text.startsWithChar ('"'))
        return text.substring (1).upToFirstOccurrenceOf ("\"", false, false);
    return text.trimCharactersAtEnd ("\"").trim();
}

// REAPER quotes a name with the first of ", ' and ` that the name does not hold.
bool isQuote (juce::juce_wchar c)
{
    return c == '"' || c == '\'' || c == '`';
}

juce::String unquotedName (const juce::String& line)
{
    auto text = textAfterFirstSpace (line);
    if (isQuote (text[0]))
    {
        text = text.substring (1);
        if (isQuote (text.getLastCharacter()))
            text = text.dropLastCharacters (1);
    }
    return text.trim();
}

// Where the playing take reads its file: from its offset, for the item's
// length, through each section of its source, outermost first. The reading
// ends no later than the section does (REAPER loops the section or ends the
// item there), then moves into the section's own source by the section's
// start. A section length that is not a number makes the length none, so the
// item is left out.
FileReading fileReading (const ItemText& item)
{
    const auto& take = item.active();
    FileReading reading { take.sourceOffset, item.length };
    for (const auto& section : take.sections)
    {
        if (section.length)
        {
            const auto left = *section.length - reading.offset;
            if (! (left >= reading.length))
                reading.length = left;
        }
        reading.offset += section.start;
    }
    return reading;
}

bool playsReversed (const SectionText& section)
{
    constexpr juce::int64 reversedBit = 2;
    const auto mode = section.mode;
    return std::isfinite (mode) && mode >= 0.0 && mode < 1.0e9 && (static_cast<juce::int64> (mode) & reversedBit) != 0;
}

bool playsReversed (const TakeText& take)
{
    return std::any_of (take.sections.begin(), take.sections.end(), [] (const SectionText& s) { return playsReversed (s); });
}

// An SM line lists a take's stretch markers, " + " between them; each starts
// with its position in the item and its position in the source, and further
// numbers may follow. Each marker keeps the source position minus the item
// position; one without two finite numbers makes the markers unreadable.
void readStretchMarkers (const juce::String& line, TakeText& take)
{
    auto rest = textAfterFirstSpace (line);
    while (rest.isNotEmpty())
    {
        const auto marker = rest.upToFirstOccurrenceOf (" + ", false, false);
        rest = rest.fromFirstOccurrenceOf (" + ", false, false);

        juce::StringArray numbers;
        numbers.addTokens (marker, " \t", {});
        numbers.removeEmptyStrings();
        const auto offset = numbers.size() >= 2 ? dspcore::parseNumberText (numbers[1].toStdString()) - dspcore::parseNumberText (numbers[0].toStdString())
                                                : std::nan ("");
        if (std::isfinite (offset))
            take.stretchMarkerOffsets.push_back (offset);
        else
            take.unreadableStretchMarkers = true;
    }
}

// Markers that all keep one offset between source and item leave the take
// playing one to one; any other set stretches part of it.
bool stretchesItsSource (const TakeText& take)
{
    const auto& offsets = take.stretchMarkerOffsets;
    if (offsets.empty())
        return false;
    const auto [lowest, highest] = std::minmax_element (offsets.begin(), offsets.end());
    return *highest - *lowest > stretchTolerance;
}

bool isPlausible (double position, const FileReading& reading)
{
    const auto inRange = [] (double seconds) { return std::isfinite (seconds) && std::abs (seconds) <= maxPlausibleSeconds; };
    return inRange (position) && inRange (reading.offset) && inRange (reading.length) && reading.length > 0.0;
}

// Why the analyses leave an item out, or empty when they read it: they read
// what the track plays, a file forward and one to one onto the timeline.
juce::String reasonToLeaveOut (const ItemText& item, const FileReading& reading)
{
    const auto& take = item.active();
    if (item.muted)
        return "is muted";
    if (take.subProject)
        return "plays a sub-project";
    if (playsReversed (take))
        return "plays reversed";
    if (! (std::abs (take.playRate - 1.0) <= playRateTolerance))
        return "plays at rate " + juce::String::formatted ("%g", take.playRate);
    if (take.unreadableStretchMarkers)
        return "has stretch markers that cannot be read";
    if (stretchesItsSource (take))
        return "is stretched by its stretch markers";
    if (! isPlausible (item.position, reading))
        return "has an unusable position, offset or length";
    return {};
}

std::vector<TrackMediaInfo> existingMedia (const TrackText& track, const juce::File& projectFolder, juce::String& report)
{
    std::vector<TrackMediaInfo> media;
    for (const auto& item : track.items)
    {
        const auto path = resolveMediaPath (item.active().file, projectFolder);
        if (path.isEmpty() || ! juce::File (path).existsAsFile())
            continue;

        const auto reading = fileReading (item);
        if (const auto reason = reasonToLeaveOut (item, reading); reason.isNotEmpty())
        {
            report << "  SKIP: item of " << path << " " << reason << "\n";
            continue;
        }
        media.push_back ({ path, item.position, reading.offset, reading.length });
    }
    std::stable_sort (media.begin(), media.end(), [] (const TrackMediaInfo& a, const TrackMediaInfo& b) { return a.position < b.position; });
    return media;
}

void endTrack (const TrackText& track, const juce::File& projectFolder, ParseResult& result, juce::String& report)
{
    auto media = existingMedia (track, projectFolder, report);
    if (media.empty())
        return;

    if (track.carriesPlugin)
    {
        report << "  >> Track " << track.ordinal << " \"" << track.name << "\" has KestrelDune + " << (int) media.size() << " item(s)\n";
        result.pluginTracks.push_back ({ track.name, media });
    }
    if (track.name.isNotEmpty())
        result.namedTracks.push_back ({ track.name, std::move (media) });
}

// Walks the project's block structure: tracks, their items and the plug-in
// blocks inside them. Only items directly inside a track are on its timeline;
// a frozen track keeps its items and plug-ins from before the freeze in its
// FREEZE block, which REAPER no longer plays.
class ProjectWalker
{
public:
    ProjectWalker (const juce::File& folder, juce::String& reportText) : projectFolder (folder), report (reportText) {}

    void line (const juce::String& text)
    {
        if (text.startsWithChar ('<'))
            openBlock (text);
        else if (text == ">")
            closeBlock();
        else if (trackDepth >= 0)
            valueLine (text);
    }

    ParseResult result;

private:
    void openBlock (const juce::String& text)
    {
        ++depth;
        const auto tag = text.substring (1).upToFirstOccurrenceOf (" ", false, false).trim();

        if (tag.equalsIgnoreCase ("TRACK") && trackDepth < 0)
        {
            trackDepth = depth;
            freezeDepth = -1;
            track = TrackText { ++result.trackCount, {}, false, {} };
        }
        else if (tag.equalsIgnoreCase ("ITEM") && trackDepth >= 0 && itemDepth < 0)
        {
            // An item elsewhere in the track is still read as an item, so its
            // lines do not count as the track's.
            itemDepth = depth;
            itemOnTimeline = depth == trackDepth + 1;
            item = ItemText {};
            openSections.clear();
        }
        else if (tag.equalsIgnoreCase ("SOURCE") && itemDepth >= 0)
        {
            openSource (sourceType (text));
        }
        else if (tag.equalsIgnoreCase ("FREEZE") && trackDepth >= 0 && freezeDepth < 0)
        {
            freezeDepth = depth;
        }
        else if (tag.equalsIgnoreCase ("VST") && trackDepth >= 0 && freezeDepth < 0 && text.containsIgnoreCase ("KestrelDune"))
        {
            track.carriesPlugin = true;
        }
    }

    void closeBlock()
    {
        if (! openSections.empty() && depth == openSection().depth)
            openSections.pop_back();
        if (depth == freezeDepth)
            freezeDepth = -1;

        if (itemDepth >= 0 && depth == itemDepth)
        {
            if (itemOnTimeline && item.active().file.isNotEmpty())
                track.items.push_back (item);
            itemDepth = -1;
        }
        else if (trackDepth >= 0 && depth == trackDepth)
        {
            endTrack (track, projectFolder, result, report);
            trackDepth = -1;
        }
        --depth;
    }

    SectionText& openSection() { return item.takes.back().sections[openSections.back()]; }

    void openSource (const juce::String& type)
    {
        auto& take = item.takes.back();
        if (type.equalsIgnoreCase ("SECTION"))
        {
            take.sections.push_back ({ depth });
            openSections.push_back (take.sections.size() - 1);
        }
        else if (type.equalsIgnoreCase ("RPP_PROJECT"))
        {
            take.subProject = true;
        }
    }

    void valueLine (const juce::String& text)
    {
        if (itemDepth >= 0)
            itemLine (text);
        else if (text.startsWithIgnoreCase ("NAME "))
            track.name = unquotedName (text);
    }

    // A FILE, SOFFS, PLAYRATE or SM line belongs to the take it follows;
    // POSITION, LENGTH and MUTE to the item, whose length is its own line, not
    // one nested in a block of the item. LENGTH, STARTPOS and MODE directly
    // inside a section describe the section.
    void itemLine (const juce::String& text)
    {
        if (! openSections.empty() && depth == openSection().depth && sectionLine (text))
            return;

        if (depth == itemDepth && text.upToFirstOccurrenceOf (" ", false, false).equalsIgnoreCase ("TAKE"))
            startTake (text);
        else if (text.startsWithIgnoreCase ("FILE "))
            item.takes.back().file = unquotedFileText (text);
        else if (text.startsWithIgnoreCase ("POSITION "))
            item.position = leadingNumber (text);
        else if (text.startsWithIgnoreCase ("LENGTH ") && depth == itemDepth)
            item.length = leadingNumber (text);
        else if (text.startsWithIgnoreCase ("SOFFS "))
            item.takes.back().sourceOffset = leadingNumber (text);
        else if (text.startsWithIgnoreCase ("PLAYRATE ") && depth == itemDepth)
            item.takes.back().playRate = leadingNumber (text);
        else if (text.startsWithIgnoreCase ("MUTE ") && depth == itemDepth)
            item.muted = leadingNumber (text) != 0.0;
        else if (text.startsWithIgnoreCase ("SM ") && depth == itemDepth)
            readStretchMarkers (text, item.takes.back());
    }

    bool sectionLine (const juce::String& text)
    {
        auto& section = openSection();
        if (text.startsWithIgnoreCase ("LENGTH "))
            section.length = leadingNumber (text);
        else if (text.startsWithIgnoreCase ("STARTPOS "))
            section.start = leadingNumber (text);
        else if (text.startsWithIgnoreCase ("MODE "))
            section.mode = leadingNumber (text);
        else
            return false;
        return true;
    }

    // A TAKE line starts the item's next take, the active one when it says SEL
    // ("TAKE SEL", or "TAKE NULL SEL" for an active take without a source).
    void startTake (const juce::String& text)
    {
        juce::StringArray words;
        words.addTokens (text, false);
        item.takes.push_back ({});
        if (words.contains ("SEL", true))
            item.activeTake = item.takes.size() - 1;
    }

    const juce::File projectFolder;
    juce::String& report;
    int depth = 0, trackDepth = -1, itemDepth = -1, freezeDepth = -1;
    bool itemOnTimeline = false;
    TrackText track;
    ItemText item;
    std::vector<size_t> openSections; // indices into the current take's sections, innermost last
};

juce::String emDash()
{
    return juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x94"));
}

// Two names that differ only in case, in any script: each character is
// compared by its Unicode case folding, the same on every system and whatever
// the C locale is.
bool namesMatchIgnoringCase (const juce::String& a, const juce::String& b)
{
    for (auto p = a.getCharPointer(), q = b.getCharPointer();;)
    {
        const auto x = p.getAndAdvance(), y = q.getAndAdvance();
        if (dspcore::foldCase (static_cast<char32_t> (x)) != dspcore::foldCase (static_cast<char32_t> (y)))
            return false;
        if (x == 0)
            return true;
    }
}

// The host's name is trimmed as the project's names are, so a name typed
// with a space at its end matches; a name of spaces alone counts as none.
std::vector<TrackMediaInfo> chooseTrack (const ParseResult& result, juce::String& report, const juce::String& hostTrackName)
{
    if (const auto wanted = hostTrackName.trim(); wanted.isNotEmpty())
    {
        for (const auto& named : result.namedTracks)
            if (namesMatchIgnoringCase (named.name, wanted))
            {
                report << "  Matched track \"" << wanted << "\" by name " << emDash() << " "
                       << (int) named.media.size() << " media item(s)\n";
                return named.media;
            }

        report << "  No track named \"" << wanted << "\" found in this project\n";
        return {};
    }

    if (result.pluginTracks.size() == 1)
    {
        report << "  Unique KestrelDune track " << emDash() << " returning its media\n";
        return result.pluginTracks.front().media;
    }
    if (result.pluginTracks.size() > 1)
        report << "  Multiple KestrelDune tracks " << emDash() << " no track name, skipping\n";
    return {};
}

// Unifies the separators and resolves "." and ".." segments; a ".." never
// climbs above the root, a drive or a network share. A network path
// (\\server\share\...) keeps its leading double separator.
juce::String normalisePath (const juce::String& path)
{
    const auto unified = path.replaceCharacter ('\\', '/');
    const bool network = unified.startsWith ("//");
    const bool rooted = unified.startsWithChar ('/');

    juce::StringArray parts;
    parts.addTokens (unified, "/", {});
    juce::StringArray kept;
    for (const auto& part : parts)
    {
        if (part.isEmpty() || part == ".")
            continue;
        if (part == "..")
        {
            const bool atTop = (kept.size() == 1 && kept[0].endsWithChar (':')) || (network && kept.size() <= 2);
            if (! kept.isEmpty() && ! atTop)
                kept.remove (kept.size() - 1);
            continue;
        }
        kept.add (part);
    }

    const juce::String separator (juce::File::getSeparatorString());
    const auto root = network ? separator + separator : rooted ? separator : juce::String();
    return root + kept.joinIntoString (separator);
}
} // namespace

juce::String resolveMediaPath (const juce::String& fileText, const juce::File& projectFolder)
{
    if (fileText.isEmpty())
        return {};

    const bool absolute = fileText.startsWithChar ('\\') || fileText.startsWithChar ('/') || fileText.substring (1, 2) == ":";
    const auto path = normalisePath (absolute ? fileText : juce::File::addTrailingSeparator (projectFolder.getFullPathName()) + fileText);
    return juce::File::isAbsolutePath (path) ? path : juce::String();
}

std::vector<TrackMediaInfo> parseRppTrackMedia (const juce::File& projectFile, juce::String& report, const juce::String& hostTrackName)
{
    const auto text = projectFile.existsAsFile() ? projectFile.loadFileAsString() : juce::String();
    if (text.isEmpty())
    {
        report << "  RPP is empty or unreadable\n";
        return {};
    }

    juce::StringArray lines;
    lines.addLines (text);
    report << "  RPP: " << lines.size() << " lines, " << text.length() << " chars\n";

    ProjectWalker walker (projectFile.getParentDirectory(), report);
    for (const auto& raw : lines)
    {
        const auto line = raw.trim();
        if (line.isNotEmpty())
            walker.line (line);
    }

    const auto& result = walker.result;
    report << "  Scanned " << result.trackCount << " track(s), " << (int) result.pluginTracks.size() << " with KestrelDune, "
           << (int) result.namedTracks.size() << " with media\n";
    return chooseTrack (result, report, hostTrackName);
}
} // namespace reaperlookup
