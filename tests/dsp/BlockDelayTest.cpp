#include "dsp/BlockDelay.h"

#include <gtest/gtest.h>

#include <vector>

namespace blockdelaytest
{
namespace
{
// Two channels of a ramp, the second one negated, run through the delay in
// blocks of the given sizes (cycled); writeOnly blocks go in without being read.
std::vector<std::vector<float>> runRamp (BlockDelay& delay, int total, int delaySamples, std::vector<int> blocks,
                                         int writeOnlyFrom = -1)
{
    std::vector<std::vector<float>> out (2, std::vector<float> ((size_t) total));
    for (int i = 0; i < total; ++i)
    {
        out[0][(size_t) i] = (float) (i + 1);
        out[1][(size_t) i] = -(float) (i + 1);
    }

    size_t next = 0;
    for (int start = 0; start < total;)
    {
        const auto count = std::min (blocks[next++ % blocks.size()], total - start);
        float* channels[2] { out[0].data() + start, out[1].data() + start };
        if (writeOnlyFrom >= 0 && start >= writeOnlyFrom)
            delay.write (channels, 2, count);
        else
            delay.process (channels, 2, count, delaySamples);
        start += count;
    }
    return out;
}
} // namespace

TEST (BlockDelay, DelaysEveryChannelByWholeSamplesWhateverTheBlocks)
{
    struct Row
    {
        int delay;
        std::vector<int> blocks;
    };
    // Delays shorter and longer than a block, none, the longest, and blocks
    // longer than the delay was prepared for (taken in pieces).
    const Row rows[] { { 7, { 64 } }, { 100, { 3, 64, 1, 17 } }, { 0, { 32 } }, { 300, { 64 } }, { 40, { 200, 5 } } };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (testing::Message() << "delay " << row.delay);
        BlockDelay delay;
        delay.prepare (2, 300, 64);
        const auto out = runRamp (delay, 1000, row.delay, row.blocks);
        for (int i = 0; i < 1000; ++i)
        {
            const auto expected = i < row.delay ? 0.0f : (float) (i - row.delay + 1);
            ASSERT_EQ (out[0][(size_t) i], expected) << "sample " << i;
            ASSERT_EQ (out[1][(size_t) i], -expected) << "sample " << i;
        }
    }
}

TEST (BlockDelay, WrittenBlocksAreReadLaterAsIfProcessedAndClearStartsSilent)
{
    // The first 600 samples only go in; the process that follows reads them back.
    BlockDelay fed;
    fed.prepare (2, 200, 64);
    runRamp (fed, 600, 150, { 64 }, 0);
    std::vector<float> tail (100);
    for (int i = 0; i < 100; ++i)
        tail[(size_t) i] = (float) (601 + i);
    float* one[1] { tail.data() };
    fed.process (one, 1, 100, 150);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ (tail[(size_t) i], (float) (601 + i - 150)) << i;

    fed.clear();
    float* again[1] { tail.data() };
    fed.process (again, 1, 100, 150);
    for (float sample : tail)
        EXPECT_EQ (sample, 0.0f);
}
} // namespace blockdelaytest
