/*
 * Checks the analyzer's published breath map in three ways. It checks how getBreathWeightAt turns
 * regions into weights, how restoreState accepts or refuses a serialized payload, and how the map
 * is swapped while another thread reads it. Payloads come from writeBreathPayload and are then cut
 * short or patched at fixed byte offsets to make damaged input. Maps are published by
 * publishResult or restoreState and read through readMap, whose result a reader holds while it
 * uses the map.
 */
#include "analysis/BreathAnalyzer.h"
#include "analysis/AnalysisPayloadCodec.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace breathanalyzertest
{
namespace
{
// Serialises the regions with their rate into the byte form that restoreState reads.
juce::MemoryBlock payloadOf (double rate, const std::vector<BreathRegion>& regions)
{
    juce::MemoryOutputStream out;
    writeBreathPayload (out, rate, regions);
    return { out.getData(), out.getDataSize() };
}

// Keeps the first size bytes; size must not exceed the block's length.
juce::MemoryBlock cut (const juce::MemoryBlock& block, size_t size)
{
    return { block.getData(), size };
}

// A copy of the published map (an empty one when none is published).
BreathMap mapOf (const BreathAnalyzer& analyzer)
{
    const auto map = analyzer.readMap();
    return map ? *map.get() : BreathMap {};
}
} // namespace

TEST (BreathMapLookup, weightsFollowTheRegionFadesAndAreZeroElsewhere)
{
    BreathAnalyzer analyzer;
    // The fifth value is the weight in the core. The third region reads 0.6 inside its core and
    // 0.3 at 5500 and 8500, between core and edges.
    analyzer.publishResult ({ { 1000, 2000, 1000, 2000, 1.0f, 0.0f },      // core at the edges: fades of 96 and 128
                              { 3000, 3100, 3000, 3100, 1.0f, 0.0f },      // 100 samples: fades of 43 and 57
                              { 5000, 9000, 6000, 8000, 0.6f, 0.3f } },    // core fades of 1000 samples
                            48000.0);

    // The smoothstep 3x² - 2x³, so halfway through a fade gives exactly 0.5. 1048 is 48 samples
    // into the 96-sample rise, and 1936 is 64 samples before the end of the 128-sample fall.
    const auto ramp = [] (float x) { return (3.0f - 2.0f * x) * x * x; };
    struct Row { int64_t position; float weight; };
    // Both a region's first sample and its end read 0. The 100-sample region, shorter than 96 +
    // 128, gets fades of 43 and 57, so 3021 is 21 samples into its rise and 3099 is one sample
    // before its end.
    const Row rows[] = {
        { 0, 0.0f }, { 999, 0.0f }, { 1000, 0.0f }, { 1048, 0.5f }, { 1096, 1.0f }, { 1500, 1.0f }, { 1871, 1.0f },
        { 1936, 0.5f }, { 1999, ramp (1.0f / 128.0f) }, { 2000, 0.0f }, { 2500, 0.0f },
        { 3021, ramp (21.0f / 43.0f) }, { 3043, 1.0f }, { 3071, ramp (29.0f / 57.0f) }, { 3099, ramp (1.0f / 57.0f) }, { 3100, 0.0f },
        { 5500, 0.3f }, { 7000, 0.6f }, { 8500, 0.3f }, { 9000, 0.0f }, { 1000000, 0.0f },
    };
    for (const auto& row : rows)
        EXPECT_FLOAT_EQ (analyzer.getBreathWeightAt (row.position), row.weight) << "at " << row.position;

    // Expected to report 3 for this three-region map.
    EXPECT_EQ (analyzer.checkRegionLookup(), 3);

    // Only a ready map is looked up.
    for (const auto state : { AnalysisStatus::idle, AnalysisStatus::running })
    {
        // Once the state is not ready, the published map is ignored and lookups read 0.
        analyzer.status.state.store (state);
        EXPECT_EQ (analyzer.getBreathWeightAt (1500), 0.0f) << "state " << state;
    }
}

TEST (BreathMapRestore, payloadsAreRescaledOrRefusedAsAWhole)
{
    const std::vector<BreathRegion> stored { { 44100, 88200, 50000, 80000, 0.8f, 0.1f }, { 100001, 100003, 100001, 100002, 1.0f, 0.5f } };
    const auto good = payloadOf (44100.0, stored);

    struct Row
    {
        const char* name;
        juce::MemoryBlock bytes;
        double rate;
        bool accepted;
        double mapRate;
        std::vector<int64_t> starts;
    };
    // Overwrites four bytes at offset to forge one header field. The rows use offset 0 for the
    // version and offset 12 for the region count.
    const auto withInt32At = [] (juce::MemoryBlock block, size_t offset, int32_t value)
    {
        block.copyFrom (&value, (int) offset, sizeof (value));
        return block;
    };

    // Rescaling rounds to the nearest sample: 100001 × 48000 / 44100 ≈ 108844.63 becomes 108845.
    // Data ending at 12 bytes, right after the rate, is read as an empty map. One byte missing
    // from the last record refuses the whole payload.
    const Row rows[] = {
        { "at another rate every position moves", good, 48000.0, true, 48000.0, { 48000, 108845 } },
        { "without a rate the stored one stays", good, 0.0, true, 44100.0, { 44100, 100001 } },
        { "ending after the rate gives an empty map", cut (good, 12), 48000.0, true, 48000.0, {} },
        { "version 2", withInt32At (good, 0, 2), 48000.0, false, 0.0, {} },
        { "count 100001", withInt32At (good, 12, 100001), 48000.0, false, 0.0, {} },
        { "rate 0", payloadOf (0.0, stored), 48000.0, false, 0.0, {} },
        { "one record short", cut (good, good.getSize() - 1), 48000.0, false, 0.0, {} },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        BreathAnalyzer analyzer;
        // A distinct map at 22050 Hz, so a refused restore can be recognised by its rate and its
        // single region.
        analyzer.publishResult ({ { 7, 9, 7, 9, 0.5f, 0.0f } }, 22050.0); // the map before the restore

        EXPECT_EQ (analyzer.restoreState (row.bytes.getData(), row.bytes.getSize(), row.rate), row.accepted);
        // Accepted or refused, the analyzer ends ready with progress 1.
        EXPECT_EQ (analyzer.status.state.load(), AnalysisStatus::ready);
        EXPECT_EQ (analyzer.status.progress.load(), 1.0f);

        const auto map = mapOf (analyzer);
        if (! row.accepted)
        {
            EXPECT_EQ (map.sampleRate, 22050.0) << "a refused payload leaves the map as it was";
            ASSERT_EQ (map.regions.size(), 1u);
            continue;
        }

        EXPECT_EQ (analyzer.status.found.load(), (int32_t) row.starts.size());
        EXPECT_EQ (map.sampleRate, row.mapRate);
        // An accepted restore also sets the capture rate to the map's rate.
        EXPECT_EQ (analyzer.capture.captureRate, row.mapRate);
        ASSERT_EQ (map.regions.size(), row.starts.size());
        for (size_t i = 0; i < row.starts.size(); ++i)
            EXPECT_EQ (map.regions[i].start, row.starts[i]);
    }

    // While a run is in progress, a restore is refused and the running state is kept.
    BreathAnalyzer running;
    ASSERT_TRUE (running.beginRun());
    EXPECT_FALSE (running.restoreState (good.getData(), good.getSize(), 48000.0));
    EXPECT_EQ (running.status.state.load(), AnalysisStatus::running);
}

// The audio thread reads the map while restores, clears and new runs replace
// it: every weight it sees belongs to one whole map (0.25 or 0.75 in every
// region core) or to none, and no map is freed under it.
TEST (BreathMapHandOver, readersSeeOnlyWholeMapsWhileTheyAreReplaced)
{
    std::vector<BreathRegion> quarter, threeQuarters;
    // 400 regions, one every 1000 samples, each with its core at start + 100 .. start + 700. The
    // reader's probe at start + 400 therefore lies inside a core.
    for (int64_t start = 0; start < 400 * 1000; start += 1000)
    {
        quarter.push_back ({ start, start + 800, start + 100, start + 700, 0.25f, 0.0f });
        threeQuarters.push_back ({ start, start + 800, start + 100, start + 700, 0.75f, 0.0f });
    }
    const auto quarterPayload = payloadOf (48000.0, quarter);

    BreathAnalyzer analyzer;
    std::atomic<bool> stop { false };
    std::atomic<int> wrongWeights { 0 };
    std::atomic<int> reads { 0 };

    std::thread audio ([&]
    {
        juce::Random random (3);
        while (! stop.load())
        {
            // Like an audio callback: the map is held for one block, then let go.
            std::this_thread::sleep_for (std::chrono::microseconds (20));
            const auto map = analyzer.readMap();
            for (int i = 0; i < 64; ++i)
            {
                // nextInt (400) gives 0..399, so probes fall at 400 .. 399400.
                const auto core = random.nextInt (400) * 1000 + 400;
                const float w = map ? map->weightAt (core) : 0.0f;
                if (w != 0.0f && w != 0.25f && w != 0.75f)
                    ++wrongWeights;
                // The analyzer's own lookup must also give only 0, 0.25 or 0.75.
                const float viaAnalyzer = analyzer.getBreathWeightAt (core);
                if (viaAnalyzer != 0.0f && viaAnalyzer != 0.25f && viaAnalyzer != 0.75f)
                    ++wrongWeights;
            }
            ++reads;
        }
    });

    // Rounds go on until the reader has read through many of them (the
    // deadline only guards against a reader that never runs: a minute).
    const auto deadline = juce::Time::getMillisecondCounter() + 60000;
    // Runs at least 300 rounds, and until the reader has finished 300 blocks. The rounds take
    // turns: restore the quarter map, clear it, then begin a run and publish the three-quarters
    // map.
    for (int round = 0; (round < 300 || reads.load() < 300) && juce::Time::getMillisecondCounter() < deadline; ++round)
    {
        switch (round % 3)
        {
            case 0: ASSERT_TRUE (analyzer.restoreState (quarterPayload.getData(), quarterPayload.getSize(), 48000.0)); break;
            case 1: analyzer.clearResult(); break;
            default:
                // The restore in the next round is asserted to succeed, and a running analyzer
                // refuses restores, so publishResult must end this run.
                ASSERT_TRUE (analyzer.beginRun());
                analyzer.publishResult (threeQuarters, 48000.0);
                break;
        }
    }

    stop = true;
    audio.join();
    EXPECT_EQ (wrongWeights.load(), 0);
    // Hitting the deadline before 300 reads fails here.
    EXPECT_GE (reads.load(), 300);
}
} // namespace breathanalyzertest
