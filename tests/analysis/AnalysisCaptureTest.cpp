/*
 * Checks how BreathAnalyzer records incoming audio into its AnalysisCapture. Prepare sizes the
 * sample and chunk storage for sixty seconds at the given rate. captureBlock then appends a mono
 * mix and one chunk for each block it accepts. The chunk list maps capture offsets to timeline
 * positions and back. The tests drive the analyzer through its public status and capture members,
 * set the state by hand where a case needs it, and read the results straight out of the capture.
 */
#include "analysis/BreathAnalyzer.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

namespace analysiscapturetest
{
#if defined(__linux__)
    #include <sys/mman.h>
    #include <unistd.h>
#endif

namespace
{
// 100 Hz: a capacity of 6000 samples and room for 6000 / 16 + 256 = 631 chunks.
constexpr double smallRate = 100.0;
constexpr int64_t smallCapacity = 6000;
constexpr size_t smallChunkRoom = 631;

// A block whose channel c holds the value (c + 1) x (sample index + 1).
juce::AudioBuffer<float> rampBlock (int channels, int samples)
{
    juce::AudioBuffer<float> block (channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            block.setSample (c, i, (float) ((c + 1) * (i + 1)));
    return block;
}

// One row of the push table: the analysis state forced before the push, the block's channel count
// and transport position, whether its eight samples should be recorded, and the expected first
// value of the recorded mix.
struct PushCase
{
    const char* name;
    int32_t state;
    int channels;
    int64_t position;
    bool recorded;
    float firstSample; // of the recorded mono mix
};

// Names each instantiated case after its row rather than its index, so a failing case is reported
// by name.
std::string pushCaseName (const testing::TestParamInfo<PushCase>& info)
{
    return info.param.name;
}
} // namespace

class CapturePush : public testing::TestWithParam<PushCase>
{
};

TEST_P (CapturePush, recordsOnlyIdleWithAPositionAndMixesTheFirstTwoChannels)
{
    const auto& c = GetParam();
    BreathAnalyzer analyzer;
    analyzer.prepare (smallRate, 2);
    // The state is stored directly rather than reached through a run, so the running and ready
    // rows need no analysis behind them.
    analyzer.status.state.store (c.state);

    // Eight ramp samples. With two or more channels, sample i of the mix is (i + 1) x 1.5, because
    // channel 0 gives i + 1 and channel 1 gives 2(i + 1), averaged half and half.
    analyzer.captureBlock (rampBlock (c.channels, 8), c.position);

    const auto& capture = analyzer.capture;
    ASSERT_EQ (capture.writtenCount, c.recorded ? 8 : 0);
    // The sample vector grows only by what is written, so its size follows writtenCount even
    // though prepare reserves the full capacity.
    ASSERT_EQ (capture.samples.size(), (size_t) capture.writtenCount);
    ASSERT_EQ (capture.chunks.size(), c.recorded ? 1u : 0u);
    if (! c.recorded)
        return;

    // The first chunk starts at capture offset 0 and carries the block's own transport position
    // and length.
    EXPECT_EQ (capture.chunks[0].captureOffset, 0);
    EXPECT_EQ (capture.chunks[0].transportPos, c.position);
    EXPECT_EQ (capture.chunks[0].numSamples, 8);
    EXPECT_EQ (capture.samples[0], c.firstSample);
    // Both channels ramp linearly, so the last sample is eight times the first: for stereo (8 +
    // 16) / 2 = 12 = 8 x 1.5.
    EXPECT_EQ (capture.samples[7], 8.0f * c.firstSample);
}

// A position of -1 means no transport position and is not recorded, and the running and ready
// states also block recording. The four-channel row expects 1.5 like stereo, because channels 3
// and 4 (3 and 4 times the ramp) are left out of the mix.
INSTANTIATE_TEST_SUITE_P (Table, CapturePush, testing::Values (
    PushCase { "monoIdleCopiesChannel0", AnalysisStatus::idle, 1, 0, true, 1.0f },
    PushCase { "stereoIdleMixesHalfAndHalf", AnalysisStatus::idle, 2, 44100, true, 1.5f },
    PushCase { "fourChannelsMixOnlyTheFirstTwo", AnalysisStatus::idle, 4, 7, true, 1.5f },
    PushCase { "noPosition", AnalysisStatus::idle, 2, -1, false, 0.0f },
    PushCase { "running", AnalysisStatus::running, 2, 0, false, 0.0f },
    PushCase { "ready", AnalysisStatus::ready, 2, 0, false, 0.0f }), pushCaseName);

TEST (Capture, preparesSixtySecondsAndDropsWholeBlocksPastTheCapacity)
{
    BreathAnalyzer analyzer;
    // Zero channels is raised to one, and 100 Hz gives 60 x 100 = 6000 samples of capacity.
    analyzer.prepare (smallRate, 0);
    auto& capture = analyzer.capture;
    EXPECT_EQ (capture.captureRate, smallRate);
    EXPECT_EQ (capture.channelCount, 1) << "at least one channel";
    ASSERT_EQ (capture.capacity, smallCapacity);

    const auto block = rampBlock (1, 2500);
    // Each accepted block adds one chunk, so after two blocks 5000 of the 6000 samples are used.
    analyzer.captureBlock (block, 0);
    analyzer.captureBlock (block, 2500);
    analyzer.captureBlock (block, 5000); // 7500 > 6000: dropped whole
    EXPECT_EQ (capture.writtenCount, 5000);
    EXPECT_EQ (capture.chunks.size(), 2u);

    analyzer.captureBlock (rampBlock (1, 1000), 9000); // exactly fills the capture
    // A block that lands exactly on the capacity is still taken whole: 5000 + 1000 = 6000.
    EXPECT_EQ (capture.writtenCount, smallCapacity);
    ASSERT_EQ (capture.chunks.size(), 3u);
    // The chunk starts where the written samples ended and keeps the block's own position 9000,
    // although the timeline skipped past 7500; the capture itself has no gap.
    EXPECT_EQ (capture.chunks[2].captureOffset, 5000);
    EXPECT_EQ (capture.chunks[2].transportPos, 9000);

    // The capture is full, so even a single sample is refused.
    analyzer.captureBlock (rampBlock (1, 1), 10000);
    EXPECT_EQ (capture.writtenCount, smallCapacity);
}

TEST (Capture, shortBlocksFillTheChunkListBeforeTheSamples)
{
    BreathAnalyzer analyzer;
    analyzer.prepare (smallRate, 2);
    const auto one = rampBlock (2, 1);
    // 641 one-sample blocks reach the 631-chunk limit long before the 6000-sample capacity, and
    // each block past the limit is dropped whole, samples included.
    for (size_t i = 0; i < smallChunkRoom + 10; ++i)
        analyzer.captureBlock (one, (int64_t) i);

    // Chunks stop at the limit and the samples stop with them, one per accepted block.
    EXPECT_EQ (analyzer.capture.chunks.size(), smallChunkRoom);
    EXPECT_EQ (analyzer.capture.writtenCount, (int64_t) smallChunkRoom);
}

TEST (Capture, aPrepareEmptiesTheCaptureAndKeepsAReadyMapOnlyAtTheSameRate)
{
    BreathAnalyzer analyzer;
    // Prepares at 48000.05 Hz, records 64 samples and publishes one region whose core 1200..1800
    // has confidence 0.5.
    analyzer.prepare (48000.05, 2);
    analyzer.captureBlock (rampBlock (2, 64), 0);
    analyzer.publishResult ({ { 1000, 2000, 1200, 1800, 0.5f, 0.0f } }, 48000.05);

    // 48000.0 against 48000.05 counts as the same rate here. The capture is emptied, but the ready
    // map survives with its found count and its weight of 0.5 at position 1500 inside the core.
    analyzer.prepare (48000.0, 2);
    EXPECT_EQ (analyzer.capture.writtenCount, 0);
    EXPECT_TRUE (analyzer.capture.chunks.empty());
    EXPECT_EQ (analyzer.status.state.load(), AnalysisStatus::ready);
    EXPECT_EQ (analyzer.status.found.load(), 1);
    EXPECT_EQ (analyzer.getBreathWeightAt (1500), 0.5f);

    // A real rate change drops the map: the status returns to idle with no regions and no
    // progress, and lookups give 0.
    analyzer.prepare (44100.0, 2);
    EXPECT_EQ (analyzer.status.state.load(), AnalysisStatus::idle);
    EXPECT_EQ (analyzer.status.found.load(), 0);
    EXPECT_EQ (analyzer.status.progress.load(), 0.0f);
    EXPECT_EQ (analyzer.getBreathWeightAt (1500), 0.0f);

    // A running analysis owns the record: the prepare leaves capture and status alone.
    analyzer.captureBlock (rampBlock (2, 64), 0);
    // beginRun must report success on the 64 fresh samples, and the checks below then hold while
    // the status is running.
    ASSERT_TRUE (analyzer.beginRun());
    analyzer.prepare (48000.0, 2);
    EXPECT_EQ (analyzer.capture.writtenCount, 64);
    EXPECT_EQ (analyzer.status.state.load(), AnalysisStatus::running);
}

#if defined(__linux__)
// The audio thread must not take the first page faults of a fresh capture:
// after prepare every page of the sample and chunk storage is resident.
TEST (Capture, prepareTouchesEveryPageOfTheStorage)
{
    BreathAnalyzer analyzer;
    analyzer.prepare (48000.0, 2);
    const auto& capture = analyzer.capture;

    // Asks the kernel which pages of [data, data + bytes) are in memory and returns the resident
    // share, or -1 when mincore fails. The range is widened to whole pages: with 4096-byte pages,
    // 8192 bytes at 0x1010 become 0x1000..0x4000, which is three pages.
    const auto residentFraction = [] (const void* data, size_t bytes)
    {
        const auto page = (uintptr_t) sysconf (_SC_PAGESIZE);
        const auto begin = (uintptr_t) data & ~(page - 1);
        const auto end = ((uintptr_t) data + bytes + page - 1) & ~(page - 1);
        std::vector<unsigned char> resident ((end - begin) / page);
        if (mincore ((void*) begin, end - begin, resident.data()) != 0)
            return -1.0;
        size_t count = 0;
        // mincore sets the lowest bit of a page's byte when that page is resident; the other bits
        // are ignored.
        for (auto r : resident)
            count += (r & 1u);
        return (double) count / (double) resident.size();
    };

    // The samples vector holds no elements after prepare, so the residency check runs over its
    // reserved capacity, which must cover the whole capture.
    ASSERT_GE (capture.samples.capacity(), (size_t) capture.capacity);
    EXPECT_EQ (residentFraction (capture.samples.data(), (size_t) capture.capacity * sizeof (float)), 1.0);
    // The chunk storage is checked over chunkLimit entries, the most the chunk list may hold.
    EXPECT_EQ (residentFraction (capture.chunks.data(), capture.chunkLimit * sizeof (CaptureChunk)), 1.0);
}
#endif

TEST (Capture, offsetsMapToTheTimelineThroughTheirChunk)
{
    // A default capture has no chunks, and both lookups return -1 for it.
    AnalysisCapture capture;
    EXPECT_EQ (capture.captureToTransport (0), -1) << "no chunks";
    EXPECT_EQ (capture.transportToCapture (0), -1) << "no chunks";

    // A jump back on the timeline between the second and third chunk.
    capture.chunks = { { 0, 1000, 512 }, { 512, 5000, 512 }, { 1024, 3000, 100 } };

    struct Row { int64_t offset; int64_t transport; };
    // Inside a chunk, transport = transportPos + (offset - captureOffset): offset 1123 falls in
    // the third chunk, giving 3000 + (1123 - 1024) = 3099. Past the end, the last chunk is
    // extended: 3000 + (2000 - 1024) = 3976.
    const Row toTransport[] = {
        { 0, 1000 }, { 511, 1511 }, { 512, 5000 }, { 1023, 5511 }, { 1024, 3000 }, { 1123, 3099 },
        { 2000, 3976 }, // beyond the capture: extrapolated from the last chunk
    };
    for (const auto& row : toTransport)
        EXPECT_EQ (capture.captureToTransport (row.offset), row.transport) << "offset " << row.offset;

    // The reverse lookup finds the chunk whose transport span holds the position: 3050 lies in
    // 3000..3099, so it maps to 1024 + 50 = 1074. A position in no chunk uses the last chunk even
    // below that chunk's start: 6000 gives 1024 + 3000 = 4024, and 0 gives 1024 - 3000 = -1976.
    const Row toCapture[] = {
        { 0, 1000 }, { 511, 1511 }, { 512, 5000 }, { 1074, 3050 },
        { 4024, 6000 }, { -1976, 0 }, // outside every chunk: from the last chunk
    };
    for (const auto& row : toCapture)
        EXPECT_EQ (capture.transportToCapture (row.transport), row.offset) << "position " << row.transport;

    // With two chunks, the last one is the second: 5000 + (2000 - 512) = 6488, again by extension
    // past the captured samples.
    capture.chunks = { { 0, 1000, 512 }, { 512, 5000, 512 } };
    EXPECT_EQ (capture.captureToTransport (2000), 6488);
}
} // namespace analysiscapturetest
