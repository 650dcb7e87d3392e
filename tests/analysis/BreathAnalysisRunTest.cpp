/*
 * Drives the breath analyzer end to end and checks its published regions, its stop and too-short
 * paths, candidate scoring, ranking and rejection, capture compaction, and its optional text log.
 * The helpers feed samples through prepare and captureBlock in 4096-sample blocks, call beginRun,
 * then runAnalysis, and read the result back with readMap. Tests that need an analyzer build their
 * own. The log tests also change process environment variables and put them back afterwards.
 */
#include "analysis/BreathAnalyzer.h"
#include "analysis/BreathCandidateSearch.h"
#include "analysis/SyntheticTake.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <random>

namespace breathanalysisruntest
{
namespace
{
using breathtest::Breath;
using breathtest::SyntheticTake;
// The log test below expects "sr=48000", so here rate is 48 kHz and rate * 2 is 96000 samples.
constexpr double rate = breathtest::takeRate;

// Prepares a mono analyzer and feeds it blocks of 4096 samples, each tagged with its transport
// position. A 96000-sample capture arrives as 23 full blocks and one of 1792, which is the
// chunks=24 the log test expects.
void load (BreathAnalyzer& analyzer, const std::vector<float>& samples, int64_t transportStart = 0)
{
    analyzer.prepare (rate, 1);
    juce::AudioBuffer<float> block (1, static_cast<int> (samples.size()));
    block.copyFrom (0, 0, samples.data(), static_cast<int> (samples.size()));
    for (int at = 0; at < block.getNumSamples(); at += 4096)
    {
        const auto n = std::min (4096, block.getNumSamples() - at);
        // This view refers to block's own samples starting at at, so each call sees the next slice
        // without a new allocation.
        juce::AudioBuffer<float> part (block.getArrayOfWritePointers(), 1, at, n);
        analyzer.captureBlock (part, transportStart + at);
    }
}

// Runs a whole analysis with the given model switch and number of scoring tasks. Returns the
// published regions, or an empty list when readMap gives no map.
std::vector<BreathRegion> analyse (const std::vector<float>& samples, bool useModel, int tasks, float sensitivity = 0.5f)
{
    BreathAnalyzer analyzer;
    load (analyzer, samples);
    analyzer.useModel.store (useModel);
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_TRUE (analyzer.beginRun());
    analyzer.runAnalysis (sensitivity, tasks);
    const auto map = analyzer.readMap();
    return map ? map->regions : std::vector<BreathRegion> {};
}

// Lists match only when their lengths are equal and every listed field is exactly equal, floats
// included, so any run-to-run drift in scoring shows up.
bool sameRegions (const std::vector<BreathRegion>& a, const std::vector<BreathRegion>& b)
{
    return a.size() == b.size()
        && std::equal (a.begin(), a.end(), b.begin(), [] (const BreathRegion& x, const BreathRegion& y) {
               return x.start == y.start && x.end == y.end && x.coreStart == y.coreStart && x.coreEnd == y.coreEnd
                   && x.confidence == y.confidence && x.avg == y.avg;
           });
}
} // namespace

TEST (BreathAnalysisRun, silenceGivesNoRegionsWithOrWithoutTheModel)
{
    for (const bool model : { false, true })
    {
        BreathAnalyzer analyzer;
        load (analyzer, std::vector<float> (static_cast<size_t> (rate * 3), 0.0f));
        analyzer.useModel.store (model);
        ASSERT_TRUE (analyzer.beginRun());
        analyzer.runAnalysis (0.5f, 2);
        // Silence still completes to ready with nothing found, unlike the too-short captures
        // below, which fall back to idle.
        EXPECT_EQ (analyzer.status.state.load(), AnalysisStatus::ready);
        EXPECT_EQ (analyzer.status.found.load(), 0) << "model " << model;
    }
}

TEST (BreathAnalysisRun, tooShortCapturesReturnToIdle)
{
    // At 48 kHz these are 9120 and 100 samples of constant level.
    for (const auto length : { static_cast<size_t> (rate * 0.19), static_cast<size_t> (100) })
    {
        BreathAnalyzer analyzer;
        load (analyzer, std::vector<float> (length, 0.1f));
        ASSERT_TRUE (analyzer.beginRun());
        analyzer.runAnalysis (0.5f);
        EXPECT_EQ (analyzer.status.state.load(), AnalysisStatus::idle);
    }
}

TEST (BreathAnalysisRun, aStopRequestEndsTheRunIdle)
{
    BreathAnalyzer analyzer;
    load (analyzer, SyntheticTake (3).samples);
    ASSERT_TRUE (analyzer.beginRun());
    // The third argument is polled as a stop request; one that always answers true ends the run
    // idle rather than ready.
    analyzer.runAnalysis (0.5f, 1, [] { return true; });
    EXPECT_EQ (analyzer.status.state.load(), AnalysisStatus::idle);
}

TEST (BreathAnalysisRun, energyRegionsCoverTheBreathsOfASyntheticTake)
{
    const SyntheticTake take (11);
    const auto regions = analyse (take.samples, false, 1);
    int found = 0;
    for (const auto& b : take.breaths)
        found += std::any_of (regions.begin(), regions.end(), [&] (const BreathRegion& r) { return r.start < b.end && b.start < r.end; });
    EXPECT_GE (found, 7) << regions.size() << " regions";
    for (const auto& r : regions)
    {
        const auto hitsBreath = std::any_of (take.breaths.begin(), take.breaths.end(), [&] (const Breath& b) { return r.start < b.end && b.start < r.end; });
        EXPECT_TRUE (hitsBreath) << "region " << r.start << ".." << r.end;
        EXPECT_LE (r.coreStart, r.coreEnd);
        // 0.86 s at 48 kHz is llround (41280.0) = 41280 samples.
        EXPECT_LE (r.end - r.start, std::llround (0.86 * rate));
    }
}

TEST (BreathAnalysisRun, resultsAreTheSameForOneTwoAndEightScoringTasks)
{
    const SyntheticTake take (5);
    // The model path is used so that splitting the scoring across tasks is exercised; results must
    // match exactly, not just closely.
    const auto one = analyse (take.samples, true, 1);
    EXPECT_TRUE (sameRegions (one, analyse (take.samples, true, 2)));
    EXPECT_TRUE (sameRegions (one, analyse (take.samples, true, 8)));
}

TEST (BreathAnalysisRun, aWindowScoresTheSameAloneAsAmongWindowsFromItsStart)
{
    // At 48 kHz every window is resampled for the model; windows from one
    // start share their resampled samples, in whatever order they come.
    const SyntheticTake take (3);
    AnalysisCapture capture;
    capture.samples = take.samples;
    capture.writtenCount = static_cast<int64_t> (take.samples.size());
    capture.captureRate = rate;
    // Windows are counted in 256-sample frames.
    const auto frames = capture.writtenCount / 256;
    std::vector<BreathCandidate> windows;
    // Start 40 appears twice so that duplicate windows occur, and frames - 20 with lengths up to
    // 135 gives windows running past the last frame. Four starts times five lengths gives 20
    // windows, each with -1 in the probability slot.
    for (const int64_t start : { int64_t { 40 }, int64_t { 40 }, int64_t { 300 }, frames - 20 })
        for (const int length : { 28, 10, 135, 34, 14 })
            windows.push_back ({ start, start + length, 1.0f, length, -1.0f, true });

    const auto together = BreathCandidateSearch::scoreCandidates (windows, capture, 1);
    ASSERT_EQ (together.size(), windows.size());
    for (size_t i = 0; i < windows.size(); ++i)
        EXPECT_EQ (together[i], BreathCandidateSearch::scoreCandidates ({ windows[i] }, capture, 1)[0]) << "window " << i;
}

TEST (BreathAnalysisRun, reRecordedStretchKeepsOnlyItsLatestTake)
{
    AnalysisCapture capture;
    // Each chunk is capture offset, transport position, then length (the lengths sum to 10). The
    // second chunk covers transport 102..105 and overlaps 102..103 of the first chunk's 100..103.
    capture.samples = { 1, 1, 1, 1, 2, 2, 2, 2, 3, 3 };
    capture.chunks = { { 0, 100, 4 }, { 4, 102, 4 }, { 8, 200, 2 } };
    capture.writtenCount = 10;
    // The whole first chunk is dropped, not just its two overlapped samples, leaving 6 samples
    // with offsets renumbered from 0.
    BreathAnalyzer::compactCapture (capture);
    EXPECT_EQ (capture.writtenCount, 6);
    EXPECT_EQ (capture.samples, (std::vector<float> { 2, 2, 2, 2, 3, 3 }));
    ASSERT_EQ (capture.chunks.size(), 2u);
    EXPECT_EQ (capture.chunks[0].captureOffset, 0);
    EXPECT_EQ (capture.chunks[0].transportPos, 102);
    EXPECT_EQ (capture.chunks[1].captureOffset, 4);
}

TEST (BreathCandidates, rejectionThresholdsDifferForProbesAndEnergyCandidates)
{
    // A probe with probability -1 is kept. Energy candidates are rejected below 0.85 and probes
    // below 0.92; each boundary is checked from both sides.
    const struct { float p; bool probe; bool rejected; } cases[] = {
        { -1.0f, true, false }, { 0.85f, false, false }, { 0.849f, false, true }, { 0.92f, true, false }, { 0.91f, true, true },
    };
    for (const auto& c : cases)
    {
        BreathCandidate cand;
        cand.probability = c.p;
        cand.isProbe = c.probe;
        EXPECT_EQ (isBreathCandidateRejected (cand), c.rejected) << c.p << (c.probe ? " probe" : " energy");
    }
}

TEST (BreathCandidates, probesRankByProbabilityLessTheLengthPenalty)
{
    // 0.42 s at 48 kHz is 78.75 frames: a shorter probe with equal probability ranks below.
    std::vector<BreathCandidate> probes { { 0, 20, 1, 20, 0.95f, true }, { 0, 79, 1, 79, 0.95f, true }, { 0, 79, 1, 79, 0.97f, true } };
    // Equal probabilities are separated by length, and the 0.97 probe outranks the same-length
    // 0.95 one.
    sortBreathCandidates (probes, rate);
    EXPECT_EQ (probes[0].probability, 0.97f);
    EXPECT_EQ (probes[1].endFrame, 79);
    EXPECT_EQ (probes[2].endFrame, 20);
}

namespace
{
// Points the Desktop at a fresh folder and sets the two switches for one test.
struct LogSwitches
{
    // Its path is made a directory and used as HOME for the test.
    juce::TemporaryFile home;
    // Read during member initialisation, before the constructor body changes HOME, so the
    // destructor can restore it.
    juce::String oldHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});

    LogSwitches (const char* log, const char* demo)
    {
        home.getFile().createDirectory();
        // The overwrite flag 1 replaces any existing value. The log then lands in this home's
        // Desktop folder.
        setenv ("HOME", home.getFile().getFullPathName().toRawUTF8(), 1);
        setenv ("KESTRELDUNE_ANALYSIS_LOG", log, 1);
        setenv ("KESTRELDUNE_DEMO", demo, 1);
    }
    // Restores HOME but unsets the two switches rather than restoring any earlier values; it
    // deletes the folder together with any log in it.
    ~LogSwitches()
    {
        home.getFile().deleteRecursively();
        setenv ("HOME", oldHome.toRawUTF8(), 1);
        unsetenv ("KESTRELDUNE_ANALYSIS_LOG");
        unsetenv ("KESTRELDUNE_DEMO");
    }
    juce::File logFile() const { return home.getFile().getChildFile ("Desktop/kestreldune_analysis_log.txt"); }
};

// Runs one model-enabled analysis at sensitivity 0.25 on a constant-level capture. Returns the
// whole log text, which holds every run logged under these switches so far.
juce::String logOfRun (const LogSwitches& switches, size_t samples, float level)
{
    BreathAnalyzer analyzer;
    load (analyzer, std::vector<float> (samples, level));
    analyzer.useModel.store (true);
    EXPECT_TRUE (analyzer.beginRun());
    analyzer.runAnalysis (0.25f, 1);
    return switches.logFile().loadFileAsString();
}
} // namespace

TEST (BreathAnalysisLog, aSwitchedOnRunAppendsItsLinesWithCarriageReturns)
{
    const LogSwitches switches ("1", "0");
    const auto text = logOfRun (switches, static_cast<size_t> (rate * 2), 0.0f);
    // The figures follow from the input: 96000 samples at 48000 is 2.0 s, 96000 / 256 is 375
    // frames, and 4096-sample blocks make 24 chunks. Entries that end early are matched only up to
    // their run-dependent figures.
    for (const auto* expected : { "ML enabled=true (in-process forest, selfTest=ok)\r\n",
                                  "captureLen=96000 (2.0s) sr=48000 sensitivity=0.25 chunks=24\r\n",
                                  "Step2: 375 frames maxScore=",
                                  "AudioCheck: first 10000 samples RMS=0.000000 peak=0.000000\r\n",
                                  "Step3: noiseFloor=0.000000 speechLevel=0.000000 ratio=1.00 speechValid=0 gapThresh=",
                                  "Step4: gapFrames=375 aboveFloor=0 bothGates=0 contrastPass=0 maxGatedScore=0.0000 floorMult=2.16",
                                  "ML dense 720ms recall probes: added=",
                                  "DONE: 0 breath regions found\r\n" })
        EXPECT_TRUE (text.contains (expected)) << expected << "\n" << text;

    // 0.1 s is 4800 samples, which is too short. Its text must follow the first run's, so the log
    // is appended to rather than rewritten.
    const auto again = logOfRun (switches, static_cast<size_t> (rate * 0.1), 0.1f);
    EXPECT_TRUE (again.startsWith (text));
    EXPECT_TRUE (again.endsWith (juce::CharPointer_UTF8 ("TOO SHORT \xe2\x80\x94 returning to Idle\r\n")));
}

TEST (BreathAnalysisLog, demoModeOrAnOffSwitchWritesNothing)
{
    // Demo mode "1" blocks logging even with the log switch on, and the value "true" does not
    // switch the log on.
    const struct { const char* log; const char* demo; } cases[] = { { "1", "1" }, { "0", "0" }, { "true", "0" } };
    for (const auto& c : cases)
    {
        const LogSwitches switches (c.log, c.demo);
        logOfRun (switches, static_cast<size_t> (rate * 2), 0.0f);
        // No log file may even be created.
        EXPECT_FALSE (switches.logFile().exists()) << c.log << "/" << c.demo;
    }
}
} // namespace breathanalysisruntest
