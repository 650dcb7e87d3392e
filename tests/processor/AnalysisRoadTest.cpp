/*
 * Runs the analysis features end to end on a prepared processor. A REAPER project written into a
 * scratch home is looked up, its media is analysed offline, and the result is checked on the
 * project timeline, through saved state and in playback. Other tests cover analysis of the live
 * capture when no media is given, how quickly the processor closes while an offline run is busy,
 * and the room, noise and click analyzers reading WAV and MP3 items. The helpers build a stereo
 * take, play a buffer in 512-sample blocks on a HostTransport, and poll an AnalysisStatus until it
 * leaves running.
 */
#include "analysis/MediaFixture.h"
#include "analysis/ReaperFixture.h"
#include "analysis/ReaperProjectLookup.h"
#include "analysis/SyntheticTake.h"
#include "kd-host/HostTransport.h"
#include "processor/ProcessorFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace analysisroadtest
{
namespace
{
// The take's own rate, so its samples and the timeline positions below need no conversion.
constexpr double rate = breathtest::takeRate;
constexpr int blockSize = 512;
// The take starts this far into the project.
constexpr double itemPosition = 2.0;


// Copies the seeded mono synthetic take into both channels, so the same seed always gives the same
// stereo buffer.
juce::AudioBuffer<float> takeBuffer (unsigned seed)
{
    const breathtest::SyntheticTake take (seed);
    juce::AudioBuffer<float> buffer (2, (int) take.samples.size());
    for (int c = 0; c < 2; ++c)
        buffer.copyFrom (c, 0, take.samples.data(), buffer.getNumSamples());
    return buffer;
}

// The processor with Clean and de-breath on, prepared at the take's rate.
void prepareForDebreath (ProcessorFixture& f)
{
    f.set ("cleanOn", 1.0f);
    f.set ("cleanDebreathAmount", 1.0f);
    f.prepare (rate, blockSize);
}

// Plays the input through the processor from a timeline sample on.
juce::AudioBuffer<float> play (ProcessorFixture& f, const juce::AudioBuffer<float>& input, int64_t from)
{
    // The transport is local, so the play head is cleared before returning and the processor is
    // not left pointing at it.
    HostTransport transport;
    transport.setSampleRate (rate);
    f.processor.setPlayHead (&transport);
    // Processing happens in place on this copy; the input stays untouched, so several processors
    // can play the same take.
    juce::AudioBuffer<float> output (input);
    for (int start = 0; start < output.getNumSamples(); start += blockSize)
    {
        // Each block is given its timeline sample, so with from set to an item start the processor
        // sees the take where the project puts it.
        transport.moveTo (from + start);
        // A view on the copy's channels, at most 512 samples long: 1000 samples would go through
        // as 512 and then 488.
        juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), 2, start, std::min (blockSize, output.getNumSamples() - start));
        f.processor.processBlock (view, f.midi);
    }
    f.processor.setPlayHead (nullptr);
    return output;
}

// Waits while an analysis runs (a guard against a hang, not a speed check).
int32_t waitWhileRunning (AnalysisStatus& status)
{
    // At most 6000 polls of 20 ms, about two minutes; the state is returned as it stands then, so
    // a hang shows up as running instead of blocking the test.
    for (int i = 0; i < 6000 && status.state.load() == AnalysisStatus::running; ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    return status.state.load();
}

int32_t waitWhileRunning (BreathAnalyzer& analyzer)
{
    return waitWhileRunning (analyzer.status);
}

// A saved REAPER project whose track "Vox" carries the plug-in and the take.
std::vector<TrackMediaInfo> lookUpFixtureProject (const reapertest::ScratchHome& home, const juce::AudioBuffer<float>& take)
{
    // The take is written as a 24-bit WAV under Session/Audio of the ScratchHome's projects
    // folder. The project lists it on track Vox at itemPosition with its length in seconds, and
    // the ini names the project before the lookup for Vox runs.
    const auto folder = home.projectsFolder().getChildFile ("Session");
    folder.getChildFile ("Audio").createDirectory();
    testsupport::writeWav (folder.getChildFile ("Audio").getChildFile ("vox.wav"), take, rate, 24);
    const auto project = folder.getChildFile ("session.rpp");
    project.replaceWithText (reapertest::projectText (
        { { "Vox", true, { { "Audio/vox.wav", juce::String (itemPosition), juce::String ((double) take.getNumSamples() / rate) } } } }));
    home.writeIni ({ "lastproject=" + project.getFullPathName() });
    return reaperlookup::lookupReaperTrackMedia ("Vox");
}
} // namespace

TEST (AnalysisRoad, OfflineAnalysisOfAProjectSurvivesTheStateIntoAFreshInstance)
{
    const reapertest::ScratchHome home;
    const auto take = takeBuffer (11);
    auto media = lookUpFixtureProject (home, take);
    ASSERT_EQ (media.size(), 1u);

    ProcessorFixture analysed;
    prepareForDebreath (analysed);
    analysed.processor.startOfflineAnalysis (std::move (media));
    auto& breath = analysed.processor.getBreathAnalyzer();
    ASSERT_EQ (waitWhileRunning (breath), AnalysisStatus::ready);
    ASSERT_GT (breath.status.found.load(), 0);
    const auto map = breath.readMap();
    ASSERT_TRUE (map);
    // The item's start in samples, 2.0 s times the take rate; regions must lie between here and
    // here plus the take's length.
    const auto itemStart = (int64_t) (itemPosition * rate);
    EXPECT_GE (map->regions.front().start, itemStart) << "regions sit on the project timeline";
    EXPECT_LE (map->regions.back().end, itemStart + take.getNumSamples());

    // The restored instance gets only this state and the unanalysed one gets nothing, so any
    // difference in playback comes from the map carried in the state.
    juce::MemoryBlock state;
    analysed.processor.getStateInformation (state);
    ProcessorFixture restored, unanalysed;
    prepareForDebreath (restored);
    prepareForDebreath (unanalysed);
    restored.processor.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (restored.processor.getBreathAnalyzer().status.found.load(), breath.status.found.load());

    // All three play the take from the same item start, so the map's timeline regions line up with
    // the audio.
    const auto fromAnalysed = play (analysed, take, itemStart);
    const auto fromRestored = play (restored, take, itemStart);
    const auto withoutMap = play (unanalysed, take, itemStart);
    for (int c = 0; c < 2; ++c)
    {
        // memcmp compares the bits, so restored playback must match the analysed one exactly, not
        // within a tolerance.
        const auto bytes = sizeof (float) * (size_t) take.getNumSamples();
        EXPECT_EQ (std::memcmp (fromAnalysed.getReadPointer (c), fromRestored.getReadPointer (c), bytes), 0) << "channel " << c;
        EXPECT_NE (std::memcmp (fromAnalysed.getReadPointer (c), withoutMap.getReadPointer (c), bytes), 0) << "de-breath follows the map";
    }
}

TEST (AnalysisRoad, StartsWithoutMediaAnalyseTheLiveCapture)
{
    const auto take = takeBuffer (5);
    struct Case
    {
        const char* what;
        bool offline;
    };
    for (const auto& c : { Case { "live breath start", false }, Case { "offline start without media", true } })
    {
        SCOPED_TRACE (c.what);
        ProcessorFixture f;
        prepareForDebreath (f);
        // Playing first from this timeline sample fills the live capture; the regions found must
        // then start at or after it, on the played span.
        const int64_t from = 480000;
        play (f, take, from);

        // Neither case gives a media list, so both starts work from what was captured live.
        if (c.offline)
            f.processor.startOfflineAnalysis ({});
        else
            f.processor.startBreathAnalysis();
        auto& breath = f.processor.getBreathAnalyzer();
        ASSERT_EQ (waitWhileRunning (breath), AnalysisStatus::ready);
        ASSERT_GT (breath.status.found.load(), 0);
        EXPECT_GE (breath.readMap()->regions.front().start, from);
    }
}

TEST (AnalysisRoad, ClosingThePluginStopsALongAnalysisWithinItsTimeOut)
{
    const reapertest::ScratchHome home;
    const auto take = takeBuffer (3);
    const auto oneItem = lookUpFixtureProject (home, take);
    ASSERT_EQ (oneItem.size(), 1u);

    struct Case
    {
        const char* what;
        size_t items;
        bool waitForAnalysis;
    };
    // 400 copies keep the run reading media when the plug-in closes; 6 copies are few enough to
    // wait until the analysis proper has begun.
    for (const auto& c : { Case { "while reading", 400, false }, Case { "while analysing", 6, true } })
    {
        SCOPED_TRACE (c.what);
        auto f = std::make_unique<ProcessorFixture>();
        prepareForDebreath (*f);
        std::vector<TrackMediaInfo> media (c.items, oneItem.front());
        // Copies sit 20 s apart on the timeline, at 2, 22, 42 seconds and so on.
        for (size_t i = 0; i < media.size(); ++i)
            media[i].position = itemPosition + (double) i * 20.0;
        f->processor.startOfflineAnalysis (std::move (media));

        // The analysis reports progress from 0.05 on, once the reading is done.
        auto& status = f->processor.getBreathAnalyzer().status;
        // Polls every 5 ms for up to 30 s, and only in the waiting case.
        for (int i = 0; c.waitForAnalysis && i < 6000 && status.progress.load() < 0.05f; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        EXPECT_EQ (status.state.load(), AnalysisStatus::running) << "the analysis is still on when the plug-in closes";

        const auto closing = std::chrono::steady_clock::now();
        // Destroying the processor must stop the running analysis; the measured time runs from
        // here until the destructor returns.
        f.reset();
        const auto closeMs = std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - closing).count();
        EXPECT_LT (closeMs, 5000) << "the offline breath thread's time-out";
    }
}

TEST (AnalysisRoad, RoomNoiseAndClickRunsAnalyseTheProjectMediaOnItsTimeline)
{
    const reapertest::ScratchHome home;
    const auto take = takeBuffer (7);
    const auto media = lookUpFixtureProject (home, take);
    ASSERT_EQ (media.size(), 1u);

    struct Case
    {
        const char* what;
        std::function<void (KestrelDuneAudioProcessor&, std::vector<TrackMediaInfo>)> start;
        std::function<AnalysisStatus& (KestrelDuneAudioProcessor&)> status;
        std::function<AnalysisCapture& (KestrelDuneAudioProcessor&)> capture;
    };
    // Each case reaches one analyzer through the same three calls, so the loop below checks room,
    // noise and click in one way.
    const Case cases[] {
        { "room", [] (auto& p, auto m) { p.startRoomAnalysis (std::move (m)); }, [] (auto& p) -> AnalysisStatus& { return p.getRoomAnalyzer().status; },
          [] (auto& p) -> AnalysisCapture& { return p.getRoomAnalyzer().capture; } },
        { "noise", [] (auto& p, auto m) { p.startNoiseAnalysis (std::move (m)); }, [] (auto& p) -> AnalysisStatus& { return p.getNoiseAnalyzer().status; },
          [] (auto& p) -> AnalysisCapture& { return p.getNoiseAnalyzer().capture; } },
        { "click", [] (auto& p, auto m) { p.startClickAnalysis (std::move (m)); }, [] (auto& p) -> AnalysisStatus& { return p.getClickAnalyzer().status; },
          [] (auto& p) -> AnalysisCapture& { return p.getClickAnalyzer().capture; } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ProcessorFixture f;
        prepareForDebreath (f);
        // Given the looked-up item, the analyzer reads the file instead of the live capture.
        c.start (f.processor, media);
        EXPECT_EQ (waitWhileRunning (c.status (f.processor)), AnalysisStatus::ready);
        const auto& capture = c.capture (f.processor);
        // The whole take was read, and its first chunk sits at the item's start on the timeline,
        // 2.0 s times the rate.
        EXPECT_EQ (capture.writtenCount, take.getNumSamples());
        ASSERT_FALSE (capture.chunks.empty());
        EXPECT_EQ (capture.chunks.front().transportPos, (int64_t) (itemPosition * rate));

        // A start without a list after a stopped run takes the live capture
        // (empty here), not the items the stopped run left behind.
        ProcessorFixture fresh;
        prepareForDebreath (fresh);
        // A run over 400 copies is started, and a start with an empty list follows straight after.
        c.start (fresh.processor, std::vector<TrackMediaInfo> (400, media.front()));
        c.start (fresh.processor, {});
        // The live capture is empty here, so the analyzer ends idle, and the zero written count
        // shows that none of the 400 items were read.
        EXPECT_EQ (waitWhileRunning (c.status (fresh.processor)), AnalysisStatus::idle);
        EXPECT_EQ (c.capture (fresh.processor).writtenCount, 0);
    }
}

// A project whose track's only item is an MP3, its source saved as REAPER 7
// writes one (a flag after the path): the noise and room analyses read its
// 1.5 s and finish with the audio on the project timeline.
TEST (AnalysisRoad, NoiseAndRoomAnalysesRunOnAnMp3Item)
{
    const reapertest::ScratchHome home;
    const auto folder = home.projectsFolder().getChildFile ("Episode");
    const auto mp3 = folder.getChildFile ("Media").getChildFile ("sweep.mp3");
    ASSERT_TRUE (mp3.getParentDirectory().createDirectory());
    ASSERT_TRUE (mediatest::sweepMp3().copyFileTo (mp3));
    const auto project = folder.getChildFile ("episode.rpp");
    // This item carries two fields more than the WAV item in the helper above, the last one being
    // MP3.
    project.replaceWithText (reapertest::projectText ({ { "Vox", true, { { "Media/sweep.mp3", juce::String (itemPosition), "1.5", "0", "MP3" } } } }));
    home.writeIni (reapertest::iniText (project.getFullPathName(), { project.getFullPathName() }));
    const auto media = reaperlookup::lookupReaperTrackMedia ("Vox");
    ASSERT_EQ (media.size(), 1u);

    ProcessorFixture f;
    // Prepared at the sweep's rate, so the item position converts to the sample position checked
    // below.
    f.prepare (mediatest::sweepRate, blockSize);
    // Both analyses are started before either is waited on.
    f.processor.startNoiseAnalysis (media);
    f.processor.startRoomAnalysis (media);
    EXPECT_EQ (waitWhileRunning (f.processor.getNoiseAnalyzer().status), AnalysisStatus::ready);
    EXPECT_EQ (waitWhileRunning (f.processor.getRoomAnalyzer().status), AnalysisStatus::ready);
    for (const auto* capture : { &f.processor.getNoiseAnalyzer().capture, &f.processor.getRoomAnalyzer().capture })
    {
        EXPECT_EQ (capture->writtenCount, mediatest::sweepSamples);
        ASSERT_FALSE (capture->chunks.empty());
        EXPECT_EQ (capture->chunks.front().transportPos, (int64_t) (itemPosition * mediatest::sweepRate));
    }
}
} // namespace analysisroadtest
