/*
 * Finds the host track's media by locating the REAPER project that holds it.
 * lookupReaperTrackMedia builds a text report and finds the config folder. It then gathers
 * candidate project paths: first lastproject and the recent entries of reaper.ini, up to 10, then
 * projects found by scanning around them and in the music folder, newest modified first.
 * Candidates are parsed in order until one yields media. Each return goes through finish, which
 * appends the report to a desktop log when analysis logging is enabled; an oversized log is
 * emptied before the lookup starts.
 */
#include "analysis/ReaperProjectLookup.h"
#include "analysis/RppTrackMedia.h"

#include "platform/Platform.h"
#include "processor/Diagnostics.h"

#include <algorithm>

namespace reaperlookup
{
namespace
{
// The cap counts the lastproject entry as well, since readRecentProjects checks the list's total
// size.
constexpr int maxIniProjects = 10;
// Checked only after a whole folder is scanned, so the total can pass 200; the check only stops
// further folders.
constexpr int scanLimit = 200;
constexpr juce::int64 logSizeLimit = 200000;

struct ScannedProject
{
    juce::String path;
    juce::int64 modifiedMs = 0;
};

juce::String valueAfterEquals (const juce::String& line)
{
    return line.fromFirstOccurrenceOf ("=", false, false).trim();
}

bool namesExistingFile (const juce::String& path)
{
    return path.isNotEmpty() && juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile();
}

bool isRecentKey (const juce::String& key)
{
    // "recent" is six characters, so a key needs at least one character after it, and every one of
    // those must be a digit.
    return key.length() >= 7 && key.substring (6).containsOnly ("0123456789");
}

struct RecentEntry
{
    juce::String number; // the key's digits without leading zeros
    juce::String path;
};

// Compares the numbers of two entries as written, of any length.
bool isNewer (const RecentEntry& a, const RecentEntry& b)
{
    // With leading zeros gone, a longer number is the larger one, so "12" beats "9".
    if (a.number.length() != b.number.length())
        return a.number.length() > b.number.length();
    // At equal length, comparing the text orders the numbers the same way as their values.
    return a.number.compare (b.number) > 0;
}

void readLastProject (const juce::StringArray& lines, juce::StringArray& projects, juce::String& report)
{
    // Only the first lastproject line is used, whether or not its file exists.
    for (const auto& raw : lines)
    {
        const auto line = raw.trim();
        if (! line.startsWith ("lastproject="))
            continue;

        const auto value = valueAfterEquals (line);
        if (namesExistingFile (value))
        {
            report << "  lastproject = " << value << "\n";
            projects.add (value);
        }
        else
        {
            report << "  lastproject = " << value << " (NOT FOUND on disk)\n";
        }
        return;
    }
}

// REAPER appends a newly opened project at the highest number, so the recent
// entries are taken newest first: highest number first, then file order.
void readRecentProjects (const juce::StringArray& lines, juce::StringArray& projects)
{
    std::vector<RecentEntry> entries;
    for (const auto& raw : lines)
    {
        const auto line = raw.trim();
        const auto key = line.upToFirstOccurrenceOf ("=", false, false);
        if (line.startsWith ("recent") && line.containsChar ('=') && isRecentKey (key))
            entries.push_back ({ key.substring (6).trimCharactersAtStart ("0"), valueAfterEquals (line) });
    }
    // The stable sort keeps file order among entries with equal numbers.
    std::stable_sort (entries.begin(), entries.end(), isNewer);

    for (const auto& entry : entries)
    {
        if (projects.size() >= maxIniProjects)
            return;
        // The lastproject path is not added twice.
        if (namesExistingFile (entry.path) && ! projects.contains (entry.path))
            projects.add (entry.path);
    }
}

void addScanFolder (juce::Array<juce::File>& folders, const juce::File& folder)
{
    // Skips a default File, non-directories and folders already listed.
    if (folder != juce::File() && folder.isDirectory() && ! folders.contains (folder))
        folders.add (folder);
}

juce::Array<juce::File> scanFolders (const juce::StringArray& iniProjects)
{
    juce::Array<juce::File> folders;
    for (const auto& project : iniProjects)
    {
        // Both the project's folder and its parent are scanned, to catch sibling project folders.
        const auto folder = juce::File (project).getParentDirectory();
        addScanFolder (folders, folder);
        addScanFolder (folders, folder.getParentDirectory());
    }
    const auto music = platform::getMusicFolder();
    addScanFolder (folders, music);
    if (music != juce::File())
        addScanFolder (folders, music.getChildFile ("Projects"));
    return folders;
}

void scanOneFolder (const juce::File& folder, const juce::StringArray& iniProjects, std::vector<ScannedProject>& scanned)
{
    const auto take = [&] (const juce::File& file) {
        const auto path = file.getFullPathName();
        // Backup files and projects already taken from reaper.ini are left out.
        if (path.endsWithIgnoreCase (".rpp-bak") || ! path.endsWithIgnoreCase (".rpp") || iniProjects.contains (path))
            return;
        scanned.push_back ({ path, file.getLastModificationTime().toMilliseconds() });
    };

    // A folder is searched to one level below it: its own files, then the files of each direct
    // subfolder.
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false))
        take (file);
    for (const auto& sub : folder.findChildFiles (juce::File::findDirectories, false))
        for (const auto& file : sub.findChildFiles (juce::File::findFiles, false))
            take (file);
}

std::vector<ScannedProject> scanForProjects (const juce::StringArray& iniProjects)
{
    std::vector<ScannedProject> scanned;
    for (const auto& folder : scanFolders (iniProjects))
    {
        scanOneFolder (folder, iniProjects, scanned);
        if ((int) scanned.size() > scanLimit)
            break;
    }
    // Newest modification first; ties keep scan order.
    std::stable_sort (scanned.begin(), scanned.end(), [] (const ScannedProject& a, const ScannedProject& b) { return a.modifiedMs > b.modifiedMs; });
    return scanned;
}

void emptyOversizedLog()
{
    const auto log = reaperLookupLogFile();
    // The empty temporary file takes the log's place, so the size limit is checked once per
    // lookup.
    if (isAnalysisLogEnabled() && log.existsAsFile() && log.getSize() > logSizeLimit)
    {
        juce::TemporaryFile replacement (log);
        if (replacement.getFile().replaceWithText ({}))
            replacement.overwriteTargetFileWithTemporary();
    }
}

juce::String fileNameOf (const juce::String& path)
{
    return path.fromLastOccurrenceOf ("\\", false, false).fromLastOccurrenceOf ("/", false, false);
}

// Every exit of the lookup appends the report; the result defaults to no media.
std::vector<TrackMediaInfo> finish (juce::String& report, std::vector<TrackMediaInfo> result = {})
{
    appendReaperLog (report);
    return result;
}
} // namespace

juce::String findReaperConfigDir()
{
    const auto appData = platform::getApplicationDataFolder();
    // With no application-data folder there is no config directory to report.
    if (appData == juce::File())
        return {};
    const auto folder = appData.getChildFile ("REAPER");
    return folder.isDirectory() ? folder.getFullPathName() : juce::String();
}

juce::StringArray collectReaperProjects (const juce::String& configDir, juce::String& report)
{
    const auto ini = juce::File (configDir).getChildFile ("reaper.ini");
    if (! ini.existsAsFile())
    {
        report << "  reaper.ini not found at " << ini.getFullPathName() << "\n";
        return {};
    }

    juce::StringArray lines;
    lines.addLines (ini.loadFileAsString());

    juce::StringArray iniProjects;
    readLastProject (lines, iniProjects, report);
    readRecentProjects (lines, iniProjects);
    report << "  reaper.ini: " << iniProjects.size() << " project path(s)\n";

    // reaper.ini projects come before scanned ones, so they are parsed first.
    auto candidates = iniProjects;
    const auto scanned = scanForProjects (iniProjects);
    for (const auto& project : scanned)
        candidates.add (project.path);

    report << "  Found " << candidates.size() << " project candidate(s) (" << iniProjects.size() << " from reaper.ini, " << (int) scanned.size()
           << " scanned)\n";
    return candidates;
}

juce::File reaperLookupLogFile()
{
    const auto desktop = platform::getDesktopFolder();
    // An empty File when there is no desktop folder; appendReaperLog then writes nothing.
    return desktop == juce::File() ? juce::File() : desktop.getChildFile ("kestreldune_reaper_api.log");
}

void appendReaperLog (const juce::String& text)
{
    const auto log = reaperLookupLogFile();
    // Linux has no Desktop folder until someone makes one.
    if (! isAnalysisLogEnabled() || log == juce::File() || ! log.getParentDirectory().createDirectory())
        return;

    // JUCE's FileOutputStream appends to an existing file, so each lookup adds a report to the
    // same log.
    juce::FileOutputStream out (log);
    if (out.openedOk())
        out.writeText (text.replace ("\r\n", "\n").replace ("\n", "\r\n"), false, false, nullptr);
}

std::vector<TrackMediaInfo> lookupReaperTrackMedia (const juce::String& hostTrackName)
{
    emptyOversizedLog();

    juce::String report;
    report << "\n=== KestrelDune REAPER Track Media Lookup ===\n";
    report << "Time: " << juce::Time::getCurrentTime().toString (true, true, true, false) << "\n";
    report << "Track: \"" << (hostTrackName.isEmpty() ? juce::String ("(unknown)") : hostTrackName) << "\"\n\n";

    const auto configDir = findReaperConfigDir();
    if (configDir.isEmpty())
    {
        report << "FAIL: REAPER config directory not found\n" << "  (Looked in %APPDATA%\\REAPER)\n";
        return finish (report);
    }

    report << "Config: " << configDir << "\n";
    const auto candidates = collectReaperProjects (configDir, report);
    if (candidates.isEmpty())
    {
        report << "\nFAIL: No .rpp project files found in reaper.ini\n";
        return finish (report);
    }

    // The first candidate that yields any media wins, and the remaining candidates are not parsed.
    for (const auto& candidate : candidates)
    {
        report << "\nParsing: " << fileNameOf (candidate) << "\n";
        auto media = parseRppTrackMedia (juce::File (candidate), report, hostTrackName);
        if (! media.empty())
        {
            report << "\nSUCCESS: " << (int) media.size() << " media segment(s) ready for analysis\n";
            return finish (report, std::move (media));
        }
    }

    report << "\nFAIL: KestrelDune track with media items not found in any project\n"
           << "  Make sure you have saved the REAPER project (Ctrl+S) before analyzing.\n";
    return finish (report);
}
} // namespace reaperlookup
