/*
 * Tests for finding a REAPER track's media. `collectReaperProjects` reads candidate project paths
 * from reaper.ini and then from scanned folders. `parseRppTrackMedia` reads one project and picks
 * a track and its playable items. `lookupReaperTrackMedia` joins the two and writes the Desktop
 * log. Each test first builds a `ScratchHome`, so the environment points into a scratch folder
 * before `findReaperConfigDir` is called. It then writes reaper.ini and project text with the
 * fixture's helpers and checks both the returned values and the report or log lines.
 */
#include "analysis/ReaperProjectLookup.h"
#include "analysis/RppTrackMedia.h"
#include "analysis/ReaperFixture.h"
#include "support/TestNames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace reaperprojectlookuptest
{
using namespace reaperlookup;
using reapertest::ItemSpec;
using reapertest::ScratchHome;
using reapertest::SectionSpec;
using reapertest::TrackSpec;

namespace
{
// Reduces full paths to their last component, so expectations can name files without knowing where
// the scratch folder lies.
juce::StringArray fileNames (const juce::StringArray& paths)
{
    juce::StringArray names;
    for (const auto& path : paths)
        names.add (juce::File (path).getFileName());
    return names;
}
} // namespace

// a.rpp and b.rpp keep the current time, because touch with no time leaves it alone. old.rpp and
// new.RPP get fixed, older times, with new.RPP the newer of the two, so the scan order is decided
// by those times alone.
TEST (ReaperProjects, IniEntriesComeFirstThenScannedProjectsNewestFirst)
{
    const ScratchHome scratch;
    const auto work = scratch.home().getChildFile ("work");
    const auto a = ScratchHome::touch (work.getChildFile ("a.rpp"));
    const auto b = ScratchHome::touch (work.getChildFile ("b.rpp"));
    ScratchHome::touch (work.getChildFile ("old.rpp"), 1'600'000'000'000);
    // The upper-case extension must still count as a project, while .rpp-bak in either case and
    // .txt must not.
    ScratchHome::touch (work.getChildFile ("sub").getChildFile ("new.RPP"), 1'700'000'000'000);
    ScratchHome::touch (work.getChildFile ("a.rpp-bak"));
    ScratchHome::touch (work.getChildFile ("A.RPP-BAK"));
    ScratchHome::touch (work.getChildFile ("notes.txt"));
    // The test expects keys to match case-sensitively after leading spaces are trimmed, with the
    // first match winning. So "LastProject" is ignored and a.rpp is the last project. Only
    // recentNN keys count, so "recentlist" and "recent" are ignored. a.rpp, repeated as recent01,
    // is kept once, and the missing recent03 is dropped. That leaves two paths: a.rpp, then b.rpp.
    scratch.writeIni ({ "[REAPER]", "LastProject=/nowhere/x.rpp", "  lastproject=" + a.getFullPathName(), "lastproject=" + b.getFullPathName(),
                        "recent01=" + a.getFullPathName(), "recentlist=" + b.getFullPathName(), "recent=" + b.getFullPathName(),
                        "recent02=" + b.getFullPathName(), "recent03=/gone/missing.rpp" });

    juce::String report;
    // `findReaperConfigDir` is expected to land in the scratch .config/REAPER, since `ScratchHome`
    // pointed `XDG_CONFIG_HOME` there.
    const auto candidates = collectReaperProjects (findReaperConfigDir(), report);

    // old.rpp is listed twice: from its own folder and from its parent's
    // subfolders; new.RPP, two levels below the parent, only once.
    const auto names = fileNames (candidates);
    ASSERT_GE (names.size(), 4);
    EXPECT_EQ (names[0], "a.rpp");
    EXPECT_EQ (names[1], "b.rpp");
    EXPECT_EQ (names[2], "new.RPP");
    EXPECT_FALSE (names.contains ("a.rpp-bak") || names.contains ("A.RPP-BAK") || names.contains ("notes.txt"));
    // Searching from index 3 onward, ignoring case, must find no second copy of new.RPP past its
    // place at index 2.
    EXPECT_EQ (names.indexOf ("new.RPP", false, 3), -1) << "new.RPP is reached only from the work folder";
    EXPECT_LT (names.indexOf ("new.RPP"), names.indexOf ("old.rpp")) << "newest first";
    // The first old.rpp sits two from the end, so its two copies fill the last two places.
    EXPECT_EQ (names.size() - names.indexOf ("old.rpp"), 2);
    EXPECT_TRUE (report.contains ("  lastproject = " + a.getFullPathName() + "\n"));
    EXPECT_TRUE (report.contains ("  reaper.ini: 2 project path(s)\n"));
    // The scanned count in the summary is the total less the two reaper.ini paths, so the check
    // holds whatever the scan adds.
    EXPECT_TRUE (report.contains ("  Found " + juce::String (candidates.size()) + " project candidate(s) (2 from reaper.ini, "
                                  + juce::String (candidates.size() - 2) + " scanned)\n"));
}

// The ini holds thirteen existing paths: last.rpp plus recent01 to recent12.
TEST (ReaperProjects, IniGivesAtMostTenPathsAndReportsAMissingLastProject)
{
    const ScratchHome scratch;
    juce::StringArray ini { "lastproject=" + ScratchHome::touch (scratch.home().getChildFile ("p/last.rpp")).getFullPathName() };
    for (int i = 1; i <= 12; ++i)
        ini.add ("recent" + juce::String (i).paddedLeft ('0', 2) + "=" + ScratchHome::touch (scratch.home().getChildFile ("p/r" + juce::String (i) + ".rpp")).getFullPathName());
    scratch.writeIni (ini);

    juce::String report;
    const auto candidates = collectReaperProjects (findReaperConfigDir(), report);
    EXPECT_TRUE (report.contains ("  reaper.ini: 10 project path(s)\n"));
    // Only ten are taken: last.rpp at index 0, then recent12 downwards. Index k for k of 1 or more
    // holds r(13-k), so index 9 is r4.rpp, and r3 to r1 are dropped.
    EXPECT_EQ (fileNames (candidates)[9], "r4.rpp") << "the highest numbers first";

    // The ini is rewritten so the only path is one that does not exist; the report must still name
    // it and mark it missing.
    scratch.writeIni ({ "lastproject=/gone/last.rpp" });
    juce::String missingReport;
    collectReaperProjects (findReaperConfigDir(), missingReport);
    EXPECT_TRUE (missingReport.contains ("  lastproject = /gone/last.rpp (NOT FOUND on disk)\n"));
}

namespace
{
// One project-parsing case. `tracks` become the project text, `hostName` is the track name asked
// for, and `reportLine`, when not empty, must appear in the report.
struct ParseCase
{
    const char* what;
    std::vector<TrackSpec> tracks;
    juce::String hostName;
    juce::StringArray expectedFiles; // in result order
    juce::String reportLine;
};

// Lets gtest print a case by its description instead of its raw bytes in failure messages.
void PrintTo (const ParseCase& c, std::ostream* out)
{
    *out << c.what;
}

class RppParse : public ::testing::TestWithParam<ParseCase>
{
};

// Builds each instantiated test's name from the case description.
std::string caseName (const ::testing::TestParamInfo<ParseCase>& info)
{
    return testsupport::nameFromText (info.param.what);
}
} // namespace

// Every file the cases use is created except gone.wav, so a case naming gone.wav shows that items
// with missing media are left out.
TEST_P (RppParse, ChoosesTheTrackAndItsExistingItems)
{
    const ScratchHome scratch;
    const auto folder = scratch.projectsFolder().getChildFile ("song");
    for (const char* name : { "v1.wav", "v2.wav", "v3.wav", "gtr.wav", "Audio/take 1.wav", "other.wav" })
        ScratchHome::touch (folder.getChildFile (name));

    const auto& c = GetParam();
    const auto project = folder.getChildFile ("song.rpp");
    project.replaceWithText (reapertest::projectText (c.tracks));

    juce::String report;
    const auto media = parseRppTrackMedia (project, report, c.hostName);

    juce::StringArray files;
    // Strips the song folder and its slash from each returned path. A path outside that folder
    // would come back empty and fail the comparison.
    for (const auto& item : media)
        files.add (item.file.fromFirstOccurrenceOf (folder.getFullPathName() + "/", false, false));
    EXPECT_EQ (files, c.expectedFiles) << report;
    if (c.reportLine.isNotEmpty())
    {
        EXPECT_TRUE (report.contains (c.reportLine)) << report;
    }
}

// The dash character the report lines use, built from its UTF-8 bytes so the source file stays
// ASCII.
const auto dash = juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x94"));

INSTANTIATE_TEST_SUITE_P (
    Tracks, RppParse,
    ::testing::Values (
        ParseCase { "name matches any case", { { "Guitar", false, { { "gtr.wav" } } }, { "VOX", false, { { "v1.wav" } } } }, "vox", { "v1.wav" },
                    "  Matched track \"vox\" by name " + dash + " 1 media item(s)\n" },
        ParseCase { "name wins over plugin", { { "Vox", false, { { "v1.wav" } } }, { "Lead", true, { { "v2.wav" } } } }, "Vox", { "v1.wav" }, {} },
        ParseCase { "unknown name finds nothing", { { "Lead", true, { { "v1.wav" } } } }, "Bass", {}, "  No track named \"Bass\" found in this project\n" },
        ParseCase { "unique plugin track without name", { { "", true, { { "v1.wav" } } }, { "Gtr", false, { { "gtr.wav" } } } }, "", { "v1.wav" },
                    "  Unique KestrelDune track " + dash + " returning its media\n" },
        ParseCase { "unnamed track is never matched by name", { { "", true, { { "v1.wav" } } } }, "Vox", {}, {} },
        ParseCase { "host name of spaces counts as none", { { "", true, { { "v1.wav" } } }, { "Gtr", false, { { "gtr.wav" } } } }, "  ", { "v1.wav" },
                    "  Unique KestrelDune track " + dash + " returning its media\n" },
        ParseCase { "two plugin tracks without name", { { "A", true, { { "v1.wav" } } }, { "B", true, { { "v2.wav" } } } }, "", {},
                    "  Multiple KestrelDune tracks " + dash + " no track name, skipping\n" },
        ParseCase { "plugin track with missing media does not count",
                    { { "A", true, { { "gone.wav" } } }, { "B", true, { { "v2.wav" } } } }, "", { "v2.wav" },
                    "  Scanned 2 track(s), 1 with KestrelDune, 1 with media\n" },
        ParseCase { "items in timeline order and relative paths resolved",
                    { { "Vox", true, { { "v3.wav", "9" }, { "Audio/take 1.wav", "4.5" }, { "./Audio/../v1.wav", "0.25" }, { "gone.wav", "1" } } } }, "",
                    { "v1.wav", "Audio/take 1.wav", "v3.wav" }, "  >> Track 1 \"Vox\" has KestrelDune + 3 item(s)\n" },
        ParseCase { "implausible numbers leave the item out",
                    { { "Vox", true, { { "v1.wav", "nan" }, { "v2.wav", "0", "1e300" }, { "v3.wav", "0", "-1" }, { "other.wav", "2", "1", "0.5" } } } }, "",
                    { "other.wav" }, {} }),
    caseName);

// The project is written as UTF-16 with a byte order mark and CR LF line ends. It sits in a folder
// whose name is not ASCII. Its track name is single-quoted and asked for in capitals, and its
// plug-in tag is lower case.
TEST (RppFile, ReadsUtf16ProjectsWithNestedTakesAndAbsolutePaths)
{
    const ScratchHome scratch;
    const auto folder = scratch.projectsFolder().getChildFile (juce::CharPointer_UTF8 ("S\xc3\xa5ng"));
    const auto first = ScratchHome::touch (folder.getChildFile ("take-a.wav"));
    const auto second = ScratchHome::touch (scratch.home().getChildFile ("elsewhere").getChildFile ("take-b.flac"));

    // Two takes, the second selected: its FILE and SOFFS are read; the item's
    // length is its own LENGTH, not the one nested in the take's source.
    const juce::String name = juce::CharPointer_UTF8 ("R\xc3\xb6st");
    const juce::String text = "<REAPER_PROJECT\n<TRACK\nNAME '" + name + "'\n<ITEM\nPOSITION 2.5\nLENGTH 3\nSOFFS 0.5\n<SOURCE WAVE\nFILE \""
                              + first.getFullPathName() + "\"\n>\nTAKE SEL\nSOFFS 1.25\n<SOURCE FLAC\nFILE \"" + second.getFullPathName()
                              + "\"\nLENGTH 2\n>\n>\n<VST \"VST3: kestreldune\"\n>\n>\n>\n";
    const auto project = folder.getChildFile ("utf16.rpp");
    juce::FileOutputStream out (project);
    ASSERT_TRUE (out.openedOk());
    // writeText's arguments ask for UTF-16, a byte order mark, and each newline replaced by CR LF.
    out.writeText (text, true, true, "\r\n");
    out.flush();

    juce::String report;
    const auto media = parseRppTrackMedia (project, report, name.toUpperCase());
    ASSERT_EQ (media.size(), 1u) << report;
    EXPECT_EQ (media[0].file, second.getFullPathName());
    EXPECT_DOUBLE_EQ (media[0].position, 2.5);
    EXPECT_DOUBLE_EQ (media[0].sourceOffset, 1.25);
    // The length of 3 comes from the item's LENGTH; the LENGTH 2 inside the selected take's source
    // must not override it.
    EXPECT_DOUBLE_EQ (media[0].length, 3.0);

    juce::String emptyReport;
    // A project file that does not exist yields no media and one report line.
    EXPECT_TRUE (parseRppTrackMedia (folder.getChildFile ("missing.rpp"), emptyReport, {}).empty());
    EXPECT_EQ (emptyReport, "  RPP is empty or unreadable\n");
}

// The effective offset is 4 + 2 + 0.5 = 6.5 into x.wav. The length is the smallest of 10 (the
// item), 6 - 0.5 = 5.5 (the outer section) and 3 - 2.5 = 0.5 (the inner section), so 0.5.
TEST (RppFile, SectionOfASectionReadsFromBothStartsAndEndsAtTheFirstEnd)
{
    const ScratchHome scratch;
    const auto folder = scratch.projectsFolder().getChildFile ("nested");
    ScratchHome::touch (folder.getChildFile ("x.wav"));
    ScratchHome::touch (folder.getChildFile ("y.wav"));

    // The outer section reads its source, the inner one, from 2 + 0.5 s: 0.5 s
    // before the inner section ends, and 4 + 2.5 s into the file. A reversed
    // inner section reverses the item too.
    const auto item = [] (const juce::String& file, const juce::String& innerMode) {
        return "<ITEM\nPOSITION 1\nLENGTH 10\nSOFFS 0.5\n<SOURCE SECTION\nLENGTH 6\nSTARTPOS 2\n<SOURCE SECTION\nLENGTH 3\nMODE " + innerMode
               + "\nSTARTPOS 4\n<SOURCE WAVE\nFILE \"" + file + "\"\n>\n>\n>\n>\n";
    };
    const auto project = folder.getChildFile ("nested.rpp");
    // Both items sit on one track named Vox. The y.wav item's inner section has MODE 2, which must
    // skip it as reversed; MODE 0 keeps x.wav forward.
    project.replaceWithText ("<REAPER_PROJECT\n<TRACK\nNAME Vox\n" + item ("x.wav", "0") + item ("y.wav", "2") + ">\n>\n");

    juce::String report;
    const auto media = parseRppTrackMedia (project, report, "Vox");
    ASSERT_EQ (media.size(), 1u) << report;
    EXPECT_EQ (media[0].file, folder.getChildFile ("x.wav").getFullPathName());
    EXPECT_DOUBLE_EQ (media[0].sourceOffset, 6.5);
    EXPECT_DOUBLE_EQ (media[0].length, 0.5);
    EXPECT_TRUE (report.contains ("  SKIP: item of " + folder.getChildFile ("y.wav").getFullPathName() + " plays reversed\n")) << report;
}

namespace
{
// A project saved under the projects folder as NAME/NAME.rpp, its media in its own folder.
struct SavedProject
{
    juce::String name;
    std::vector<TrackSpec> tracks;
};

struct ExpectedItem
{
    // The path below the projects folder, such as "ep1/Media/x.wav"; the test turns it into a full
    // path.
    juce::String file; // below the projects folder
    double position, sourceOffset, length;
};

struct SkippedItem
{
    juce::String file; // below the projects folder
    juce::String reason;
};

// Projects in the order REAPER saved them: the last one is the last project
// and the newest recent entry.
struct WrittenCase
{
    const char* what;
    std::vector<SavedProject> projects;
    juce::String hostName;
    // Compared one by one against the first candidates; an empty list skips the candidate check.
    juce::StringArray firstCandidates; // project names the candidates begin with
    std::vector<ExpectedItem> media;
    // Checked against the Desktop log, whose SKIP lines end in CR LF, unlike the bare LF of the
    // parse reports.
    std::vector<SkippedItem> skipped = {}; // items of existing files left out, with the reason the log gives
};

void PrintTo (const WrittenCase& c, std::ostream* out)
{
    *out << c.what;
}

class AsReaperWrites : public ::testing::TestWithParam<WrittenCase>
{
};

// Fourteen projects opened one after another; only the second and the
// thirteenth hold a track "Vox" with media.
std::vector<SavedProject> fourteenProjects()
{
    // Each project gets a Gtr track, so projects without Vox still have media, just not on the
    // asked-for track.
    std::vector<SavedProject> projects;
    for (int i = 1; i <= 14; ++i)
    {
        std::vector<TrackSpec> tracks { { "Gtr", false, { { "Media/gtr.wav" } } } };
        if (i == 2 || i == 13)
            tracks.push_back ({ "Vox", true, { { "Media/vox.wav", juce::String (i) } } });
        projects.push_back ({ "p" + juce::String (i).paddedLeft ('0', 2), tracks });
    }
    return projects;
}

// p14 down to p05: the ten candidates the fourteen-project case must start with, given that
// reaper.ini yields at most ten paths.
juce::StringArray newestTen()
{
    juce::StringArray names;
    for (int i = 14; i >= 5; --i)
        names.add ("p" + juce::String (i).paddedLeft ('0', 2) + ".rpp");
    return names;
}

// Every media file a track names, the items stored in its freeze included.
void touchMedia (const juce::File& folder, const TrackSpec& track)
{
    // Creates every file the specs name, frozen items and later takes included. That way the
    // lookup's own rules, not missing files, decide which items come back.
    for (const auto* items : { &track.items, &track.frozenItems })
        for (const auto& item : *items)
        {
            ScratchHome::touch (folder.getChildFile (item.file));
            for (const auto& take : item.laterTakes)
                if (take.file.isNotEmpty())
                    ScratchHome::touch (folder.getChildFile (take.file));
        }
}
} // namespace

TEST_P (AsReaperWrites, FindsTheTracksMedia)
{
    const auto& c = GetParam();
    ScratchHome scratch;
    // The log switch is on so the SKIP lines reach the Desktop log the test reads at the end.
    scratch.set ("KESTRELDUNE_ANALYSIS_LOG", "1");
    juce::StringArray paths;
    for (const auto& project : c.projects)
    {
        const auto folder = scratch.projectsFolder().getChildFile (project.name);
        for (const auto& track : project.tracks)
            touchMedia (folder, track);
        const auto file = folder.getChildFile (project.name + ".rpp");
        file.replaceWithText (reapertest::projectText (project.tracks));
        paths.add (file.getFullPathName());
    }
    // `iniText` numbers the recent entries oldest first, and the last written project also becomes
    // lastproject, as REAPER keeps it.
    scratch.writeIni (reapertest::iniText (paths[paths.size() - 1], paths));

    juce::String report;
    const auto candidates = fileNames (collectReaperProjects (findReaperConfigDir(), report));
    for (int i = 0; i < c.firstCandidates.size(); ++i)
        EXPECT_EQ (candidates[i], c.firstCandidates[i]) << i;

    const auto media = lookupReaperTrackMedia (c.hostName);
    // An assertion here, not an expectation, so the loop below never indexes past either vector.
    ASSERT_EQ (media.size(), c.media.size());
    for (size_t i = 0; i < media.size(); ++i)
    {
        EXPECT_EQ (media[i].file, scratch.projectsFolder().getChildFile (c.media[i].file).getFullPathName());
        EXPECT_DOUBLE_EQ (media[i].position, c.media[i].position);
        EXPECT_DOUBLE_EQ (media[i].sourceOffset, c.media[i].sourceOffset);
        EXPECT_DOUBLE_EQ (media[i].length, c.media[i].length);
    }

    const auto log = scratch.lookupLog().loadFileAsString();
    for (const auto& item : c.skipped)
    {
        // Each skip reason must appear as a full log line naming the item's full path.
        const auto line = "  SKIP: item of " + scratch.projectsFolder().getChildFile (item.file).getFullPathName() + " " + item.reason + "\r\n";
        EXPECT_TRUE (log.contains (line)) << line << "--- log ---\n" << log;
    }
}

// `ExpectedItem` lists position, source offset and length, while `ItemSpec` lists position, length
// and offset. So the mp3 item at 2 with length 1.5 and offset 0.25 expects {2, 0.25, 1.5}, and it
// comes after the wav at 0. For ep7, offset 10 + 1 = 11 and length min(16, 4 - 1) = 3. For ep8,
// offset 3 + 0.5 = 3.5 and length min(2, 20 - 0.5) = 2. In ep2, the name holds both ' and ", so it
// is written between backticks.
INSTANTIATE_TEST_SUITE_P (
    Reaper7, AsReaperWrites,
    ::testing::Values (
        WrittenCase { "mp3 item with its flag beside a wav item",
                      { { "ep1", { { "Vox", true, { { "Media/a b.mp3", "2", "1.5", "0.25", "MP3" }, { "Media/take 1.wav", "0", "2", "0.5" } } } } } }, "Vox",
                      { "ep1.rpp" }, { { "ep1/Media/take 1.wav", 0.0, 0.5, 2.0 }, { "ep1/Media/a b.mp3", 2.0, 0.25, 1.5 } } },
        WrittenCase { "name holding both quote kinds in backticks",
                      { { "ep2", { { "it's \"x\"", false, { { "Media/x.wav", "1" } } }, { "its x", true, { { "Media/y.wav" } } } } } }, "IT'S \"X\"", {},
                      { { "ep2/Media/x.wav", 1.0, 0.0, 1.0 } } },
        WrittenCase { "fourteen recent projects newest first", fourteenProjects(), "Vox", newestTen(), { { "p13/Media/vox.wav", 13.0, 0.0, 1.0 } } },
        WrittenCase { "first take plays when no take is selected",
                      { { "ep3", { { "Vox", true, { { "Media/take 1.wav", "0", "2", "0.5", "WAVE", { { "TAKE", "Media/take 2.wav", "1.5" } } } } } } } },
                      "Vox", {}, { { "ep3/Media/take 1.wav", 0.0, 0.5, 2.0 } } },
        WrittenCase { "selected middle take plays",
                      { { "ep4",
                          { { "Vox", true,
                              { { "Media/take 1.wav", "3", "2", "0.5", "WAVE",
                                  { { "TAKE SEL", "Media/take 2.wav", "1.25" }, { "TAKE", "Media/take 3.wav", "2" } } } } } } } },
                      "Vox", {}, { { "ep4/Media/take 2.wav", 3.0, 1.25, 2.0 } } },
        WrittenCase { "selected empty take leaves its item out",
                      { { "ep5",
                          { { "Vox", true,
                              { { "Media/take 1.wav", "0", "2", "0.5", "WAVE", { { "TAKE NULL SEL" } } },
                                { "Media/take 2.wav", "4", "1", "0.25" } } } } } },
                      "Vox", {}, { { "ep5/Media/take 2.wav", 4.0, 0.25, 1.0 } } },
        WrittenCase { "host name with a trailing space",
                      { { "ep6", { { "Whoosh 6 ", false, { { "Media/whoosh.wav", "1" } } }, { "Vox", true, { { "Media/vox.wav" } } } } } }, "Whoosh 6 ", {},
                      { { "ep6/Media/whoosh.wav", 1.0, 0.0, 1.0 } } },
        WrittenCase { "section shorter than its item ends the item where the section ends",
                      { { "ep7",
                          { { "Vox", true,
                              { { .file = "Media/loop.wav", .position = "2", .length = "16", .sourceOffset = "1", .section = SectionSpec { "10", "4" } } } } } } },
                      "Vox", {}, { { "ep7/Media/loop.wav", 2.0, 11.0, 3.0 } } },
        WrittenCase { "section longer than its item reads the item's length from the section's start",
                      { { "ep8",
                          { { "Vox", true,
                              { { .file = "Media/part.wav", .length = "2", .sourceOffset = "0.5", .section = SectionSpec { "3", "20" } } } } } } },
                      "Vox", {}, { { "ep8/Media/part.wav", 0.0, 3.5, 2.0 } } },
        WrittenCase { "reversed items are left out",
                      { { "ep9",
                          { { "Vox", true,
                              { { .file = "Media/rev.wav", .length = "20.2", .section = SectionSpec { "0", "20.2", "3" } },
                                { .file = "Media/rev 2.wav", .position = "21", .length = "4", .section = SectionSpec { "1", "4", "2" } },
                                { "Media/fwd.wav", "30", "2" } } } } } },
                      "Vox", {}, { { "ep9/Media/fwd.wav", 30.0, 0.0, 2.0 } },
                      { { "ep9/Media/rev.wav", "plays reversed" }, { "ep9/Media/rev 2.wav", "plays reversed" } } },
        WrittenCase { "frozen track reads its render, not the items stored in its freeze",
                      { { "ep10",
                          { { "Vox", true, { { "Media/Vox-freeze.wav", "0", "10" } }, { { "Media/vox.wav", "0", "5" }, { "Media/vox 2.wav", "5", "5" } } } } } },
                      "Vox", {}, { { "ep10/Media/Vox-freeze.wav", 0.0, 0.0, 10.0 } } },
        WrittenCase { "plugin stored in a freeze does not make its track carry it",
                      { { "ep11",
                          { { "Old", true, { { "Media/old-freeze.wav" } }, { { "Media/old.wav" } } }, { "Vox", true, { { "Media/vox.wav", "1" } } } } } },
                      "", {}, { { "ep11/Media/vox.wav", 1.0, 0.0, 1.0 } } },
        WrittenCase { "item at another play rate is left out",
                      { { "ep12", { { "Vox", true, { { .file = "Media/slow.wav", .length = "4", .playRate = "0.75" }, { "Media/vox.wav", "4" } } } } } },
                      "Vox", {}, { { "ep12/Media/vox.wav", 4.0, 0.0, 1.0 } }, { { "ep12/Media/slow.wav", "plays at rate 0.75" } } },
        WrittenCase { "item at a rate REAPER writes for 1 stays in",
                      { { "ep13", { { "Vox", true, { { .file = "Media/vox.wav", .position = "1", .length = "2", .playRate = "1.00000000000052" } } } } } },
                      "Vox", {}, { { "ep13/Media/vox.wav", 1.0, 0.0, 2.0 } } },
        WrittenCase { "each take plays at its own rate",
                      { { "ep14",
                          { { "Vox", true,
                              { { .file = "Media/take 1.wav", .length = "2", .laterTakes = { { "TAKE", "Media/take 2.wav", "0", "0.5" } } },
                                { .file = "Media/take 3.wav",
                                  .position = "3",
                                  .laterTakes = { { "TAKE SEL", "Media/take 4.wav", "0.25" } },
                                  .playRate = "0.5" } } } } } },
                      "Vox", {}, { { "ep14/Media/take 1.wav", 0.0, 0.0, 2.0 }, { "ep14/Media/take 4.wav", 3.0, 0.25, 1.0 } } },
        WrittenCase { "muted item over a played one is left out",
                      { { "ep15",
                          { { "Vox", true,
                              { { .file = "Media/take 1.wav", .position = "2", .length = "4", .mute = "1 0" },
                                { .file = "Media/take 2.wav", .position = "2", .length = "4", .sourceOffset = "0.5" } } } } } },
                      "Vox", {}, { { "ep15/Media/take 2.wav", 2.0, 0.5, 4.0 } }, { { "ep15/Media/take 1.wav", "is muted" } } },
        WrittenCase { "takes whose markers stretch are left out",
                      { { "ep16",
                          { { "Vox", true,
                              { { .file = "Media/stretched.wav", .length = "4", .stretchMarkers = "0 0 + 1.5 1.2 0 + 4 4" },
                                { .file = "Media/broken.wav", .position = "5", .stretchMarkers = "0 0 + 0.5" },
                                { "Media/vox.wav", "8", "2" } } } } } },
                      "Vox", {}, { { "ep16/Media/vox.wav", 8.0, 0.0, 2.0 } },
                      { { "ep16/Media/stretched.wav", "is stretched by its stretch markers" },
                        { "ep16/Media/broken.wav", "has stretch markers that cannot be read" } } },
        WrittenCase { "markers that keep one offset play one to one",
                      { { "ep17",
                          { { "Vox", true,
                              { { .file = "Media/vox.wav", .position = "2", .length = "4", .sourceOffset = "1", .stretchMarkers = "0 1 + 2.5 3.5004 0 + 4 5" },
                                { .file = "Media/take 1.wav",
                                  .position = "7",
                                  .laterTakes = { { "TAKE SEL", "Media/take 2.wav", "0.25" } },
                                  .stretchMarkers = "0 0 + 0.5 0.9" } } } } } },
                      "Vox", {}, { { "ep17/Media/vox.wav", 2.0, 1.0, 4.0 }, { "ep17/Media/take 2.wav", 7.0, 0.25, 1.0 } } },
        WrittenCase { "track whose only item is a subproject has no media",
                      { { "ep18",
                          { { "Vox", true, { { .file = "Media/chorus.rpp", .length = "8", .source = "RPP_PROJECT" } } },
                            { "Vox", false, { { "Media/vox.wav", "1", "2" } } } } } },
                      "Vox", {}, { { "ep18/Media/vox.wav", 1.0, 0.0, 2.0 } }, { { "ep18/Media/chorus.rpp", "plays a sub-project" } } },
        WrittenCase { "Cyrillic name asked for in capitals",
                      { { "ep19", { { juce::CharPointer_UTF8 ("\xd0\x92 \xd0\xbd\xd0\xbe\xd1\x87\xd1\x8c"), false, { { "Media/v.wav", "3" } } } } } },
                      juce::CharPointer_UTF8 ("\xd0\x92 \xd0\x9d\xd0\x9e\xd0\xa7\xd0\xac"), {}, { { "ep19/Media/v.wav", 3.0, 0.0, 1.0 } } },
        WrittenCase { "accented Latin name asked for in capitals",
                      { { "ep20", { { juce::CharPointer_UTF8 ("C\xc3\xa9sar"), false, { { "Media/v.wav", "4" } } } } } },
                      juce::CharPointer_UTF8 ("C\xc3\x89SAR"), {}, { { "ep20/Media/v.wav", 4.0, 0.0, 1.0 } } }),
    [] (const auto& param) { return testsupport::nameFromText (param.param.what); });

// The last project is an empty file, so its parse fails and the lookup goes on to the recent
// song.rpp.
TEST (ReaperLookup, FindsTheTrackThroughReaperIniAndLogsTheReport)
{
    ScratchHome scratch;
    scratch.set ("KESTRELDUNE_ANALYSIS_LOG", "1");
    const auto folder = scratch.home().getChildFile ("proj");
    ScratchHome::touch (folder.getChildFile ("vox.wav"));
    folder.getChildFile ("empty.rpp").replaceWithText ("");
    folder.getChildFile ("song.rpp").replaceWithText (reapertest::projectText ({ { "Vox", true, { { "vox.wav", "1.5" } } } }));
    scratch.writeIni ({ "lastproject=" + folder.getChildFile ("empty.rpp").getFullPathName(), "recent01=" + folder.getChildFile ("song.rpp").getFullPathName() });

    const auto media = lookupReaperTrackMedia ("Vox");
    ASSERT_EQ (media.size(), 1u);
    EXPECT_EQ (media[0].file, folder.getChildFile ("vox.wav").getFullPathName());
    EXPECT_DOUBLE_EQ (media[0].position, 1.5);

    const auto log = scratch.lookupLog().loadFileAsString();
    for (const auto* line : { "\r\n=== KestrelDune REAPER Track Media Lookup ===\r\nTime: ", "Track: \"Vox\"\r\n\r\nConfig: ", "\r\nParsing: empty.rpp\r\n  RPP is empty or unreadable\r\n",
                              "\r\nParsing: song.rpp\r\n", "\r\nSUCCESS: 1 media segment(s) ready for analysis\r\n" })
        EXPECT_TRUE (log.contains (line)) << line << "\n--- log ---\n" << log;
    // Removing every CR LF pair must leave no bare LF, so no line in the log ends in LF alone.
    EXPECT_FALSE (log.replace ("\r\n", "").containsChar ('\n')) << "every line ends in CR LF";
}

TEST (ReaperLookup, FailuresEndEmptyWithTheirReportLines)
{
    ScratchHome scratch;
    scratch.set ("KESTRELDUNE_ANALYSIS_LOG", "1");
    // The Desktop folder is created up front so the log written there can be read back after each
    // lookup.
    scratch.home().getChildFile ("Desktop").createDirectory();

    // An empty host name is shown as "(unknown)". There is no .config/REAPER yet, so the config
    // directory is reported missing.
    EXPECT_TRUE (lookupReaperTrackMedia ({}).empty());
    EXPECT_TRUE (scratch.lookupLog().loadFileAsString().contains ("Track: \"(unknown)\"\r\n\r\nFAIL: REAPER config directory not found\r\n  (Looked in %APPDATA%\\REAPER)\r\n"));

    // With the config folder present but no reaper.ini, the lookup finds no project paths.
    scratch.configFolder().createDirectory();
    EXPECT_TRUE (lookupReaperTrackMedia ("Vox").empty());
    EXPECT_TRUE (scratch.lookupLog().loadFileAsString().contains ("reaper.ini not found at " + scratch.configFolder().getChildFile ("reaper.ini").getFullPathName()
                                                                  + "\r\n\r\nFAIL: No .rpp project files found in reaper.ini\r\n"));

    const auto song = scratch.home().getChildFile ("p").getChildFile ("song.rpp");
    // The only project has a plug-in track whose media is missing, so no track qualifies and the
    // final failure advice is logged.
    ScratchHome::touch (song).replaceWithText (reapertest::projectText ({ { "Gtr", true, { { "gone.wav" } } } }));
    scratch.writeIni ({ "lastproject=" + song.getFullPathName() });
    EXPECT_TRUE (lookupReaperTrackMedia ("Vox").empty());
    EXPECT_TRUE (scratch.lookupLog().loadFileAsString().contains ("\r\nFAIL: KestrelDune track with media items not found in any project\r\n"
                                                                  "  Make sure you have saved the REAPER project (Ctrl+S) before analyzing.\r\n"));
}

// The log is preloaded with `startSize` bytes. Past 200000 bytes it is emptied before the new
// report is appended; at exactly 200000 it is kept. With the switch unset, or in demo mode, it is
// left as it was.
TEST (ReaperLookup, LogIsEmptiedPastItsLimitAndSilentInDemoMode)
{
    struct Case
    {
        const char* what;
        juce::int64 startSize;
        const char* analysisLog;
        const char* demo;
        bool emptied, appended;
    };
    const Case cases[] {
        { "over the limit", 200001, "1", nullptr, true, true },
        { "at the limit", 200000, "1", nullptr, false, true },
        { "switch off", 200001, nullptr, nullptr, false, false },
        { "demo mode", 200001, "1", "1", false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ScratchHome scratch;
        // A null switch value removes the variable for this case; `ScratchHome` restores all of
        // them when it leaves scope.
        scratch.set ("KESTRELDUNE_ANALYSIS_LOG", c.analysisLog ? std::optional<juce::String> (c.analysisLog) : std::nullopt);
        scratch.set ("KESTRELDUNE_DEMO", c.demo ? std::optional<juce::String> (c.demo) : std::nullopt);
        const auto log = ScratchHome::touch (scratch.lookupLog());
        log.replaceWithText (juce::String::repeatedString ("y", (int) c.startSize));

        lookupReaperTrackMedia ({});
        const auto text = log.loadFileAsString();
        // The log still starting with the filler shows it was not emptied.
        EXPECT_EQ (text.startsWith ("y"), ! c.emptied);
        EXPECT_EQ (text.contains ("=== KestrelDune REAPER Track Media Lookup ==="), c.appended);
    }
}
} // namespace reaperprojectlookuptest
