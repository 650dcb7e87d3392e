#include "analysis/AnalysisThreadLog.h"
#include "analysis/HostileMedia.h"
#include "analysis/ReaperFixture.h"
#include "analysis/ReaperProjectLookup.h"
#include "processor/ProcessorFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <iostream>
#include <thread>

namespace hostilemediatest
{
// A REAPER project whose track holds media no host writes: the 45-byte WAV that
// declares 2000 channels of 24-bit PCM (the framework's reader would never
// finish reading it) and the AIFF whose marker chunk claims 60000 markers (it
// would take seconds to open). Every offline analysis refuses both with a line
// in its thread log and ends, with or without other media to analyse.

namespace
{
constexpr double rate = 48000.0;
constexpr int takeSamples = 96000;

struct Kind
{
    const char* what;
    std::function<void (KestrelDuneAudioProcessor&, std::vector<TrackMediaInfo>)> start;
    std::function<AnalysisStatus& (KestrelDuneAudioProcessor&)> status;
    std::function<AnalysisCapture& (KestrelDuneAudioProcessor&)> capture;
    bool logs;
};

const Kind kinds[] {
    { "breath", [] (auto& p, auto m) { p.startOfflineAnalysis (std::move (m)); }, [] (auto& p) -> AnalysisStatus& { return p.getBreathAnalyzer().status; },
      [] (auto& p) -> AnalysisCapture& { return p.getBreathAnalyzer().capture; }, true },
    { "room", [] (auto& p, auto m) { p.startRoomAnalysis (std::move (m)); }, [] (auto& p) -> AnalysisStatus& { return p.getRoomAnalyzer().status; },
      [] (auto& p) -> AnalysisCapture& { return p.getRoomAnalyzer().capture; }, true },
    { "noise", [] (auto& p, auto m) { p.startNoiseAnalysis (std::move (m)); }, [] (auto& p) -> AnalysisStatus& { return p.getNoiseAnalyzer().status; },
      [] (auto& p) -> AnalysisCapture& { return p.getNoiseAnalyzer().capture; }, false },
    { "click", [] (auto& p, auto m) { p.startClickAnalysis (std::move (m)); }, [] (auto& p) -> AnalysisStatus& { return p.getClickAnalyzer().status; },
      [] (auto& p) -> AnalysisCapture& { return p.getClickAnalyzer().capture; }, false },
};

// Waits while the analysis runs, for a minute at most: the point is that it
// ends at all. Returns how long it ran.
std::chrono::milliseconds waitWhileRunning (AnalysisStatus& status)
{
    const auto start = std::chrono::steady_clock::now();
    while (status.state.load() == AnalysisStatus::running && std::chrono::steady_clock::now() - start < std::chrono::minutes (1))
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    return std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - start);
}

struct HostileProject
{
    juce::File wide, marks;
    std::vector<TrackMediaInfo> media;
};

// Track "Vox" with the two files at 0 s and 1 s and, when asked, a two-second take at 2 s.
HostileProject saveProject (const reapertest::ScratchHome& home, bool withTake)
{
    const auto audio = home.projectsFolder().getChildFile ("Session").getChildFile ("Audio");
    audio.createDirectory();
    HostileProject project;
    project.wide = hostilemedia::write (audio.getChildFile ("wide.wav"), hostilemedia::twoThousandChannelWav());
    project.marks = hostilemedia::write (audio.getChildFile ("marks.aif"), hostilemedia::manyMarkerAiff());
    testsupport::writeSineWav (audio.getChildFile ("take.wav"), rate, 1, takeSamples, 0.3f, 220.0);

    std::vector<reapertest::ItemSpec> items { { "Audio/wide.wav", "0", "1" }, { "Audio/marks.aif", "1", "1" } };
    if (withTake)
        items.push_back ({ "Audio/take.wav", "2", "2" });
    const auto file = audio.getParentDirectory().getChildFile ("session.rpp");
    file.replaceWithText (reapertest::projectText ({ { "Vox", true, items } }));
    home.writeIni ({ "lastproject=" + file.getFullPathName() });
    project.media = reaperlookup::lookupReaperTrackMedia ("Vox");
    return project;
}
} // namespace

TEST (HostileMedia, ImpossibleFilesAreRefusedWithAReportLineAndTheAnalysisEnds)
{
    for (const bool withTake : { false, true })
    {
        SCOPED_TRACE (withTake ? "with a take after them" : "nothing else to read");
        for (const auto& kind : kinds)
        {
            SCOPED_TRACE (kind.what);
            reapertest::ScratchHome home;
            home.set ("KESTRELDUNE_ANALYSIS_LOG", "1");
            const auto project = saveProject (home, withTake);
            ASSERT_EQ (project.media.size(), withTake ? 3u : 2u);

            ProcessorFixture f;
            f.prepare (rate, 512);
            kind.start (f.processor, project.media);
            auto& status = kind.status (f.processor);
            const auto ran = waitWhileRunning (status);
            ASSERT_NE (status.state.load(), AnalysisStatus::running) << "the analysis never ended";
            std::cout << "[ figure ] " << kind.what << (withTake ? " with the take" : " alone") << ": ended after " << ran.count() << " ms\n";

            // Only the take is analysed; without it there is nothing (no live capture either).
            EXPECT_EQ (status.state.load(), withTake ? AnalysisStatus::ready : AnalysisStatus::idle);
            EXPECT_EQ (kind.capture (f.processor).writtenCount, withTake ? takeSamples : 0);

            // The breath run writes its log only once it has media to analyse.
            if (! kind.logs || (kind.what == juce::String ("breath") && ! withTake))
                continue;
            // The run writes its log as its thread ends, just after the state
            // has left running: wait for the lines (a generous time-out).
            const auto wide = "  SKIP: refused " + project.wide.getFullPathName() + ": 2000 channels (more than 64)\r\n";
            const auto marks = "  SKIP: refused " + project.marks.getFullPathName() + ": its MARK chunk claims 60000 entries (more than 4096)\r\n";
            auto log = AnalysisThreadLog::getLogFile().loadFileAsString();
            for (int waited = 0; ! (log.contains (wide) && log.contains (marks)) && waited < 30000; waited += 5)
            {
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
                log = AnalysisThreadLog::getLogFile().loadFileAsString();
            }
            EXPECT_TRUE (log.contains (wide)) << log;
            EXPECT_TRUE (log.contains (marks)) << log;
        }
    }
}
} // namespace hostilemediatest
