#include "analysis/ReaperFixture.h"
#include "analysis/RoomAnalyzer.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <cmath>
#include <random>

namespace roomanalyzertest
{
namespace
{
constexpr double rate = 48000.0;

struct Tail
{
    int64_t start, end;
};

// Noisy voiced bursts, each followed by a tail of the same sound dying away
// with a known 60 dB reverberation time, then a pause at a faint floor.
struct ReverberantTake
{
    std::vector<float> samples;
    std::vector<Tail> tails;

    explicit ReverberantTake (double reverbTime, unsigned seed = 7)
    {
        std::mt19937 rng (seed);
        std::normal_distribution<float> noise (0.0f, 1.0f);
        for (int burst = 0; burst < 8; ++burst)
        {
            const auto burstLength = (size_t) (rate * (0.5 + 0.05 * (burst % 3)));
            const auto tailLength = (size_t) (rate * reverbTime * 1.2);
            const auto pause = (size_t) (rate * 0.6);
            double phase = 0.0;
            for (size_t i = 0; i < burstLength + tailLength + pause; ++i)
            {
                const auto t = (double) i / rate;
                double gain = 0.0;
                if (i < burstLength)
                    gain = std::min (1.0, t / 0.01);
                else if (i < burstLength + tailLength)
                    gain = std::exp (-6.908 * (t - (double) burstLength / rate) / reverbTime);
                phase += 2.0 * M_PI * 150.0 / rate;
                double voiced = 0.0;
                for (int h = 1; h <= 10; ++h)
                    voiced += std::sin (h * phase) / h;
                const auto x = 0.2 * gain * (0.5 * voiced + 0.5 * noise (rng)) + 1e-4 * noise (rng);
                samples.push_back ((float) x);
            }
            const auto tailStart = (int64_t) samples.size() - (int64_t) (tailLength + pause);
            tails.push_back ({ tailStart, tailStart + (int64_t) tailLength });
        }
    }
};

// Records the samples as a host would, in blocks at consecutive timeline positions.
void capture (RoomAnalyzer& analyzer, const std::vector<float>& samples, int blockSize, int64_t transportStart = 0)
{
    analyzer.prepare (rate, 1);
    for (size_t at = 0; at < samples.size(); at += (size_t) blockSize)
    {
        const auto n = (int) std::min<size_t> ((size_t) blockSize, samples.size() - at);
        float* channel = const_cast<float*> (samples.data() + at);
        juce::AudioBuffer<float> block (&channel, 1, n);
        analyzer.captureBlock (block, transportStart + (int64_t) at);
    }
}

std::vector<RoomRegion> analyse (RoomAnalyzer& analyzer)
{
    EXPECT_TRUE (analyzer.beginRun());
    analyzer.runAnalysis (0.5f);
    const auto map = analyzer.readMap();
    return map ? map->regions : std::vector<RoomRegion> {};
}
} // namespace

class RoomTails : public ::testing::TestWithParam<double>
{
};

// The band times come out near the room's reverberation time, the regions sit
// on the tails, and the suggestions follow.
TEST_P (RoomTails, findTheReverberationTimeAndTheTails)
{
    const auto reverbTime = GetParam();
    const ReverberantTake take (reverbTime);
    RoomAnalyzer analyzer;
    capture (analyzer, take.samples, 4096, 96000);
    const auto regions = analyse (analyzer);

    // The band times are 13.8 falls of the envelope to 1/e, about twice the
    // room's 60 dB time (6.908 falls); the suggestions follow the band times.
    ASSERT_EQ (analyzer.status.state.load(), AnalysisStatus::ready);
    const auto bandScaleTime = reverbTime * 13.8 / 6.908;
    EXPECT_NEAR (analyzer.avgRT60.load(), bandScaleTime, 0.2 * bandScaleTime);
    EXPECT_NEAR (analyzer.physicalRT60(), reverbTime, 0.2 * reverbTime);
    EXPECT_FLOAT_EQ (analyzer.suggestedTailMs.load(), std::clamp (500.0f * analyzer.avgRT60.load(), 60.0f, 350.0f));
    EXPECT_GT (analyzer.suggestedAmount.load(), 0.0f);
    ASSERT_FALSE (regions.empty());
    EXPECT_EQ (analyzer.status.found.load(), (int) regions.size());

    // Every region lies on a tail: its core begins inside one (timeline = capture + 96000).
    for (const auto& region : regions)
    {
        const bool onTail = std::any_of (take.tails.begin(), take.tails.end(), [&] (const Tail& t)
                                         { return region.coreStart >= t.start + 96000 - 256 && region.coreStart < t.end + 96000; });
        EXPECT_TRUE (onTail) << "core starts at " << region.coreStart;
        EXPECT_GT (region.confidence, 0.0f);
        EXPECT_GT (*std::max_element (region.band, region.band + 4), 0.0f);
    }
}

INSTANTIATE_TEST_SUITE_P (ReverbTimes, RoomTails, ::testing::Values (0.3, 0.6),
                          [] (const auto& p) { return "rt60_" + std::to_string ((int) std::lround (p.param * 1000)) + "ms"; });

// A live capture is cut into host blocks; the result must not depend on their size.
TEST (RoomAnalyzer, resultDoesNotDependOnTheHostBlockSize)
{
    const ReverberantTake take (0.4);
    RoomAnalyzer large, small;
    capture (large, take.samples, 4096);
    capture (small, take.samples, 61);
    const auto a = analyse (large);
    const auto b = analyse (small);

    EXPECT_EQ (large.avgRT60.load(), small.avgRT60.load());
    ASSERT_EQ (a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
    {
        EXPECT_EQ (a[i].start, b[i].start);
        EXPECT_EQ (a[i].end, b[i].end);
        EXPECT_EQ (a[i].confidence, b[i].confidence);
    }
}

// A steady signal has no speech offsets and no tails: the defaults, which the
// run's map dump reports when the analysis log is on.
TEST (RoomAnalyzer, steadySignalGivesTheDefaults)
{
    reapertest::ScratchHome home;
    home.set ("KESTRELDUNE_ANALYSIS_LOG", "1");
    std::vector<float> steady ((size_t) (rate * 3));
    for (size_t i = 0; i < steady.size(); ++i)
        steady[i] = 0.3f * (float) std::sin (2.0 * M_PI * 220.0 * (double) i / rate);
    RoomAnalyzer analyzer;
    capture (analyzer, steady, 512);
    const auto regions = analyse (analyzer);

    EXPECT_EQ (analyzer.status.state.load(), AnalysisStatus::ready);
    EXPECT_TRUE (regions.empty());
    EXPECT_EQ (analyzer.status.found.load(), 0);
    EXPECT_FLOAT_EQ (analyzer.avgRT60.load(), 0.3f);
    EXPECT_FLOAT_EQ (analyzer.suggestedTailMs.load(), 150.0f);
    EXPECT_EQ (analyzer.suggestedAmount.load(), 0.0f);

    const auto dump = home.home().getChildFile ("Desktop").getChildFile ("kestreldune_roommap.txt").loadFileAsString();
    EXPECT_TRUE (dump.startsWith ("=== Room Map Dump ===\r\ntime=")) << dump;
    EXPECT_TRUE (dump.contains ("\r\nsr=48000\r\ncaptureLen=144000 (3.00s)\r\n")) << dump;
    EXPECT_TRUE (dump.contains ("\r\navgRT60=0.300s\r\nsuggestedAmount=0.00 suggestedTailMs=150\r\nregions=0\r\ncapturePositions=282\r\n")) << dump;
    EXPECT_TRUE (dump.endsWith ("  totalPosSamples=144000\r\n\r\n")) << dump;
}

// Too little audio leaves the analyzer idle: below half a second at once, and
// with three frames or fewer after a compaction that kept only the last take.
TEST (RoomAnalyzer, tooLittleAudioReturnsToIdle)
{
    RoomAnalyzer shortOne;
    capture (shortOne, std::vector<float> ((size_t) (rate / 2) - 1, 0.1f), 512);
    analyse (shortOne);
    EXPECT_EQ (shortOne.status.state.load(), AnalysisStatus::idle);
    EXPECT_EQ (shortOne.status.progress.load(), 0.0f);

    // Two blocks on one stretch of timeline: the earlier is dropped, 1000 samples stay.
    RoomAnalyzer overlapped;
    overlapped.prepare (rate, 1);
    std::vector<float> first ((size_t) rate, 0.1f), second (1000, 0.1f);
    float* a = first.data();
    float* b = second.data();
    overlapped.captureBlock (juce::AudioBuffer<float> (&a, 1, (int) first.size()), 0);
    overlapped.captureBlock (juce::AudioBuffer<float> (&b, 1, (int) second.size()), 500);
    analyse (overlapped);
    EXPECT_EQ (overlapped.status.state.load(), AnalysisStatus::idle);
    EXPECT_FLOAT_EQ (overlapped.status.progress.load(), 0.05f);
}

// The regions of a run survive a save and a restore at another rate.
TEST (RoomAnalyzer, payloadRoundTrip)
{
    const ReverberantTake take (0.4);
    RoomAnalyzer analyzer;
    capture (analyzer, take.samples, 1024);
    const auto regions = analyse (analyzer);
    ASSERT_FALSE (regions.empty());

    juce::MemoryOutputStream payload;
    ASSERT_TRUE (analyzer.writeState (payload));
    EXPECT_EQ (payload.getDataSize(), 16 + 52 * regions.size());

    RoomAnalyzer restored;
    ASSERT_TRUE (restored.restoreState (payload.getData(), payload.getDataSize(), 96000.0));
    EXPECT_EQ (restored.status.state.load(), AnalysisStatus::ready);
    const auto map = restored.readMap();
    ASSERT_TRUE (map);
    ASSERT_EQ (map->regions.size(), regions.size());
    for (size_t i = 0; i < regions.size(); ++i)
    {
        EXPECT_EQ (map->regions[i].start, 2 * regions[i].start);
        EXPECT_EQ (map->regions[i].coreEnd, 2 * regions[i].coreEnd);
        EXPECT_EQ (map->regions[i].confidence, regions[i].confidence);
        EXPECT_EQ (map->regions[i].band[2], regions[i].band[2]);
    }

    // A payload that ends after its rate holds no regions: taken, ready, nothing found.
    RoomAnalyzer headerOnly;
    ASSERT_TRUE (headerOnly.restoreState (payload.getData(), 12, 0.0));
    EXPECT_EQ (headerOnly.status.state.load(), AnalysisStatus::ready);
    EXPECT_EQ (headerOnly.status.found.load(), 0);
    EXPECT_DOUBLE_EQ (headerOnly.capture.captureRate, 48000.0) << "the stored rate, with no current one";
}
} // namespace roomanalyzertest
