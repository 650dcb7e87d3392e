/*
 * Tests OfflineAnalysisRun, which reads listed media items from disk into an analyzer's capture as
 * timeline chunks and then calls the analysis callback on the calling thread. FakeAnalyzer
 * supplies the run's Target and records how many analyses ran and the progress reported at that
 * moment. IdleThread is never started, so the run only polls its exit flag. The tests cover chunk
 * layout per kind, bringing items to one rate, falling back to the live capture, exit requests,
 * and the text written to the thread log.
 */
#include "analysis/AnalysisThreadLog.h"
#include "analysis/MediaFixture.h"
#include "analysis/OfflineAnalysisRun.h"
#include "analysis/ReaperFixture.h"
#include "support/TestNames.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace offlineanalysisruntest
{
using Kind = OfflineAnalysisRun::Kind;

namespace
{
// A thread that is never started: the run goes on the test's own thread and
// only reads the exit request.
class IdleThread : public juce::Thread
{
public:
    IdleThread() : juce::Thread ("idle") {}
    void run() override {}
};

// An analyzer stand-in: what the run leaves in it and what it saw when the
// analysis was called.
struct FakeAnalyzer
{
    AnalysisStatus status;
    AnalysisCapture capture;
    int analyses = 0;
    float progressAtAnalysis = -1.0f;
    std::function<void()> onAnalyse;

    // Sets the state to running before handing over the target. The callback counts calls, samples
    // progress, runs onAnalyse and only then stores ready, so a throwing onAnalyse skips that
    // store and leaves the final state to the run.
    OfflineAnalysisRun::Target target (Kind kind)
    {
        status.state.store (AnalysisStatus::running);
        return { kind, status, capture, {}, [this] {
                    ++analyses;
                    progressAtAnalysis = status.progress.load();
                    if (onAnalyse)
                        onAnalyse();
                    status.state.store (AnalysisStatus::ready);
                } };
    }
};

// Indexed by the Kind's integer value, so the order breath, room, noise, click must match the
// enum.
juce::String kindName (Kind kind)
{
    const char* names[] { "breath", "room", "noise", "click" };
    return names[(int) kind];
}

// Writes a repeating ramp of i % 100 / 100, so the audio is not silent.
juce::File writeTake (const testsupport::ScratchFolder& scratch, const juce::String& name, double rate, int samples, int channels = 1)
{
    const auto file = scratch.file (name);
    mediatest::writeAudioFile (file, mediatest::makeSignal (channels, samples, [] (int, int i) { return (float) (i % 100) / 100.0f; }), rate);
    return file;
}
} // namespace

TEST (OfflineAnalysisRun, LoadsItemsAsTimelineChunksPerKind)
{
    const testsupport::ScratchFolder scratch;
    const auto file = writeTake (scratch, "take.wav", 48000, 10000);
    // 1 s and three quarters of a sample: the breath run cuts toward zero, the others round.
    const double position = 48000.75 / 48000.0;

    struct Case
    {
        Kind kind;
        std::vector<CaptureChunk> chunks;
    };
    // Breath and room load one 10000-sample chunk; noise and click split it as 4096 + 4096 + 1808.
    const Case cases[] {
        { Kind::breath, { { 0, 48000, 10000 } } },
        { Kind::room, { { 0, 48001, 10000 } } },
        { Kind::noise, { { 0, 48001, 4096 }, { 4096, 48001 + 4096, 4096 }, { 8192, 48001 + 8192, 1808 } } },
        { Kind::click, { { 0, 48001, 4096 }, { 4096, 48001 + 4096, 4096 }, { 8192, 48001 + 8192, 1808 } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (kindName (c.kind));
        FakeAnalyzer analyzer;
        const IdleThread thread;
        // The last two fields are the source offset and the length in seconds, as the log test's
        // srcOff and toRead figures show.
        std::vector<TrackMediaInfo> media { { file.getFullPathName(), position, 0.0, 1.0 } };
        OfflineAnalysisRun (thread, analyzer.target (c.kind), 48000).run (media);

        EXPECT_EQ (analyzer.analyses, 1);
        EXPECT_TRUE (media.empty()) << "the run empties the list it read";
        EXPECT_EQ (analyzer.capture.writtenCount, 10000);
        EXPECT_EQ (analyzer.capture.channelCount, 1);
        // Capacity is sixty seconds at the run's 48000 rate: 2880000 samples.
        EXPECT_EQ (analyzer.capture.capacity, 48000 * 60);
        ASSERT_EQ (analyzer.capture.chunks.size(), c.chunks.size());
        for (size_t i = 0; i < c.chunks.size(); ++i)
        {
            EXPECT_EQ (analyzer.capture.chunks[i].captureOffset, c.chunks[i].captureOffset) << i;
            EXPECT_EQ (analyzer.capture.chunks[i].transportPos, c.chunks[i].transportPos) << i;
            EXPECT_EQ (analyzer.capture.chunks[i].numSamples, c.chunks[i].numSamples) << i;
        }
    }
}

TEST (OfflineAnalysisRun, ReportsReadingProgressAndBringsItemsToOneRate)
{
    const testsupport::ScratchFolder scratch;
    const auto first = writeTake (scratch, "first.wav", 44100, 44100);
    const auto second = writeTake (scratch, "second.wav", 48000, 48000, 2);

    // Four items; before the host gave a rate, the first file's rate is the
    // working rate and the others are brought to it.
    FakeAnalyzer analyzer;
    const IdleThread thread;
    std::vector<TrackMediaInfo> media { { first.getFullPathName(), 0, 0, 1 }, { second.getFullPathName(), 2, 0, 1 },
                                        { scratch.file ("missing.wav").getFullPathName(), 4, 0, 1 }, { second.getFullPathName(), 6, 0.5, 0.25 } };
    // Host rate 0.0: the first file's 44100 becomes the working rate. The stereo 48000 file at 2 s
    // comes in as 44100 samples, the missing item at 4 s is skipped, and the last item reads 0.25
    // s from 0.5 s, which is 11025 samples.
    OfflineAnalysisRun (thread, analyzer.target (Kind::room), 0.0).run (media);

    // 3 × 0.03 / 4 + 0.01 = 0.0325.
    EXPECT_FLOAT_EQ (analyzer.progressAtAnalysis, 3 * 0.03f / 4 + 0.01f);
    EXPECT_DOUBLE_EQ (analyzer.capture.captureRate, 44100.0);
    EXPECT_EQ (analyzer.capture.writtenCount, 44100 + 44100 + 11025);
    ASSERT_EQ (analyzer.capture.chunks.size(), 3u);
    EXPECT_EQ (analyzer.capture.chunks[1].transportPos, 2 * 44100);
    // The third chunk follows 44100 + 44100 samples and sits at 6 s × 44100 = 264600 on the
    // timeline.
    EXPECT_EQ (analyzer.capture.chunks[2].captureOffset, 88200);
    EXPECT_EQ (analyzer.capture.chunks[2].transportPos, 6 * 44100);
}

TEST (OfflineAnalysisRun, WithoutMediaAudioFallsBackToTheLiveCapture)
{
    const testsupport::ScratchFolder scratch;
    struct Case
    {
        const char* what;
        double liveSeconds;
        bool withUnreadableItem;
        int expectedAnalyses;
        int32_t expectedState;
    };
    // Live capture of 2 s is 96000 samples at 48 kHz, while 0.4 s is 19200, too little to analyse,
    // so that run ends idle. An unreadable item also falls back to the live capture.
    const Case cases[] {
        { "two seconds live", 2.0, false, 1, AnalysisStatus::ready },
        { "too little live", 0.4, false, 0, AnalysisStatus::idle },
        { "unreadable media, two seconds live", 2.0, true, 1, AnalysisStatus::ready },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        for (const auto kind : { Kind::breath, Kind::room, Kind::noise, Kind::click })
        {
            SCOPED_TRACE (kindName (kind));
            FakeAnalyzer analyzer;
            analyzer.capture.captureRate = 48000;
            // Setting the count stands in for audio already captured live.
            analyzer.capture.writtenCount = (int64_t) (c.liveSeconds * 48000);
            const IdleThread thread;
            std::vector<TrackMediaInfo> media;
            if (c.withUnreadableItem)
                media.push_back ({ scratch.file ("gone.wav").getFullPathName(), 0, 0, 1 });
            OfflineAnalysisRun (thread, analyzer.target (kind), 48000).run (media);
            EXPECT_EQ (analyzer.analyses, c.expectedAnalyses);
            EXPECT_EQ (analyzer.status.state.load(), c.expectedState);
        }
    }
}

TEST (OfflineAnalysisRun, AnExitRequestEndsIdleWithCaptureAndListKept)
{
    const testsupport::ScratchFolder scratch;
    const auto file = writeTake (scratch, "take.wav", 48000, 48000);
    for (const auto kind : { Kind::breath, Kind::room, Kind::noise, Kind::click })
    {
        SCOPED_TRACE (kindName (kind));
        FakeAnalyzer analyzer;
        analyzer.capture.captureRate = 48000;
        analyzer.capture.writtenCount = 96000;
        IdleThread thread;
        // Exit is signalled before the run starts, so even 2 s of live audio is not analysed, and
        // the list and capture count stay as they were.
        thread.signalThreadShouldExit();
        std::vector<TrackMediaInfo> media (3, TrackMediaInfo { file.getFullPathName(), 0, 0, 1 });
        OfflineAnalysisRun (thread, analyzer.target (kind), 48000).run (media);
        EXPECT_EQ (analyzer.analyses, 0);
        EXPECT_EQ (analyzer.status.state.load(), AnalysisStatus::idle);
        EXPECT_EQ (media.size(), 3u);
        EXPECT_EQ (analyzer.capture.writtenCount, 96000);
    }
}

TEST (OfflineAnalysisRun, ThreadLogTellsTheBreathReadAndTheRoomFailure)
{
    reapertest::ScratchHome home;
    // Switches the analysis log on for this test through the scratch home.
    home.set ("KESTRELDUNE_ANALYSIS_LOG", "1");
    const testsupport::ScratchFolder scratch;
    const auto file = writeTake (scratch, "take.wav", 44100, 88200);
    const IdleThread thread;

    FakeAnalyzer breath;
    // The missing item produces a SKIP line. The second item starts at 1.2345 s, which is 54441.45
    // samples, logged as 54441, and reads 0.5 s, which is 22050 samples.
    std::vector<TrackMediaInfo> media { { scratch.file ("gone.wav").getFullPathName(), 0, 0, 1 }, { file.getFullPathName(), 0, 1.2345, 0.5 } };
    OfflineAnalysisRun (thread, breath.target (Kind::breath), 44100).run (media);

    FakeAnalyzer room;
    // The run catches the thrown error, logs it as a ROOM EXCEPTION and leaves the state idle.
    room.onAnalyse = [] { throw std::runtime_error ("no room to think"); };
    std::vector<TrackMediaInfo> roomMedia { { file.getFullPathName(), 0, 0, 1 } };
    OfflineAnalysisRun (thread, room.target (Kind::room), 44100).run (roomMedia);
    EXPECT_EQ (room.status.state.load(), AnalysisStatus::idle);

    const auto log = AnalysisThreadLog::getLogFile().loadFileAsString();
    // The return line in the log uses this dash, built here from its UTF-8 bytes.
    const juce::String dash (juce::CharPointer_UTF8 ("\xe2\x80\x94"));
    // Each fragment must appear verbatim, with CRLF line ends, somewhere in the log.
    for (const auto& line : juce::StringArray { "\r\n=== BreathOfflineThread ", "Priority1: 2 media segments\r\n",
                                                "  SKIP: can't read " + scratch.file ("gone.wav").getFullPathName() + "\r\n",
                                                "  seg: take.wav SR=44100 len=88200 ch=1 soffs=1.23 srcOff=54441 toRead=22050\r\n",
                                                "FileRead done: allMono=22050 positions=1 commonSR=44100 projectSR=44100\r\n",
                                                "Calling loadAndAnalyze with 22050 samples, SR=44100\r\n",
                                                "loadAndAnalyze returned " + dash + " state=3 regions=0\r\n", "\r\n=== RoomOfflineThread ",
                                                "Priority1: 1 room media segments\r\nRoom calling loadAndAnalyze with 44100 samples, SR=44100\r\nROOM EXCEPTION: no room to think\r\n" })
        EXPECT_TRUE (log.contains (line)) << line << "\n--- log ---\n" << log;
}
} // namespace offlineanalysisruntest
