#include "effects/DuckGain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace duckgaintest
{
namespace
{
std::vector<float> envelopeLevels()
{
    std::vector<float> levels;
    for (int i = 0; i < 203; ++i)
        levels.push_back (i < 40 ? 0.0f : 0.3f * (1.0f + std::sin (0.07f * (float) i)) * (i > 150 ? 1.0e-4f : 1.0f));
    return levels;
}
} // namespace

// The block form of the ducking law gives every sample the gain single calls
// give it and leaves the follower where they leave it, also when the block is
// not a multiple of the four lanes.
TEST (DuckGain, BlockOfLevelsMatchesSingleCalls)
{
    const auto levels = envelopeLevels();
    for (const float amount : { 0.0f, 0.4f, 1.0f })
        for (const int count : { 0, 1, 3, 4, 203 })
        {
            float singleFollower = -42.0f, blockFollower = -42.0f;
            std::vector<float> gains (levels.begin(), levels.begin() + count);
            duckGains (gains.data(), count, amount, 16.0f, blockFollower, 0.01f, 0.001f);
            for (int i = 0; i < count; ++i)
                ASSERT_EQ (gains[(size_t) i], duckGain (levels[(size_t) i], amount, 16.0f, singleFollower, 0.01f, 0.001f))
                    << "amount " << amount << ", sample " << i;
            EXPECT_EQ (blockFollower, singleFollower) << "amount " << amount << ", count " << count;
        }
}
// With the amount moving over the block (a glide), each sample gets the gain
// a single call gives it at its own amount, in a straight line that ends on
// the new amount at the last sample.
TEST (DuckGain, AmountMovingOverTheBlockMatchesSingleCallsAtEachAmount)
{
    const auto levels = envelopeLevels();
    for (const auto& [from, to] : { std::pair { 0.0f, 1.0f }, std::pair { 1.0f, 0.0f }, std::pair { 0.4f, 0.45f } })
        for (const int count : { 1, 3, 32, 203 })
        {
            float singleFollower = -42.0f, blockFollower = -42.0f;
            std::vector<float> gains (levels.begin(), levels.begin() + count);
            duckGains (gains.data(), count, from, 16.0f, blockFollower, 0.01f, 0.001f, to);
            const auto step = (to - from) / (float) count;
            for (int i = 0; i < count; ++i)
            {
                const auto amount = i + 1 == count ? to : from + step * (float) (i + 1);
                ASSERT_EQ (gains[(size_t) i], duckGain (levels[(size_t) i], amount, 16.0f, singleFollower, 0.01f, 0.001f))
                    << from << " to " << to << ", sample " << i << " of " << count;
            }
            EXPECT_EQ (blockFollower, singleFollower);
        }
}
} // namespace duckgaintest
