#pragma once

#include "dsp/core/Decibels.h"
#include "dsp/core/Float4.h"

#include <algorithm>

// The ducking law shared by the delay and the reverb: the wet return is pulled
// down by up to amount x maxDb while the input sits within a few dB of its
// slowly tracked level, and recovers in pauses. followerDb is that tracked
// level; rise and fall are its one-pole step sizes.
namespace duckLaw
{
// The level in dB the follower and the threshold compare, never below -120.
template <typename T>
inline T levelDecibels (T level) noexcept
{
    using dspcore::max;
    return max (dspcore::fastGainToDecibels (max (level, T (1.0e-6f)), -120.0f), T (-120.0f));
}

// Moves the follower towards levelDb, held to -54..-8 dB.
inline void follow (float levelDb, float& followerDb, float rise, float fall) noexcept
{
    followerDb += (levelDb - followerDb) * (levelDb > followerDb ? rise : fall);
    followerDb = std::clamp (followerDb, -54.0f, -8.0f);
}

// The depth of the cut in dB at levelDb, with the follower at followerDb.
// amount is a float, or four lanes of amounts beside four levels.
template <typename T, typename Amount>
inline T depthDecibels (T levelDb, T followerDb, Amount amount, float maxDb) noexcept
{
    using dspcore::max, dspcore::min;
    const auto threshold = max (followerDb - 18.0f, T (-46.0f));
    const auto s = min (max ((levelDb - threshold) / 14.0f, T (0.0f)), T (1.0f));
    return min (max (s * s * (3.0f - 2.0f * s) * amount * maxDb, T (0.0f)), T (maxDb));
}

template <typename T>
inline T gainForDepth (T depthDb) noexcept
{
    return dspcore::keepWhere (depthDb < T (100.0f), dspcore::fastDecibelsToGain (-depthDb));
}
} // namespace duckLaw

inline float duckGain (float level, float amount, float maxDb, float& followerDb, float rise, float fall) noexcept
{
    const auto levelDb = duckLaw::levelDecibels (level);
    duckLaw::follow (levelDb, followerDb, rise, fall);
    return duckLaw::gainForDepth (duckLaw::depthDecibels (levelDb, followerDb, amount, maxDb));
}

// duckGain over count envelope levels in order, in place: values[i] becomes
// the gain for the level it held. Only the follower runs sample by sample;
// the logarithms, depths and gains run four at a time, so this costs a
// fraction of count single calls and gives the same numbers. With amountEnd
// given, the amount moves in a straight line from amount towards amountEnd
// and reaches it on the last level: values[i] uses amount + (amountEnd -
// amount) (i + 1) / count.
inline void duckGains (float* values, int count, float amount, float maxDb, float& followerDb, float rise, float fall,
                       float amountEnd) noexcept
{
    using dspcore::Float4;
    constexpr int chunk = 64;
    const bool moving = amountEnd != amount && count > 0;
    const auto amountStep = moving ? (amountEnd - amount) / (float) count : 0.0f;
    const auto amountAt = [&] (int i) { return i + 1 == count ? amountEnd : amount + amountStep * (float) (i + 1); };

    for (int start = 0; start < count; start += chunk)
    {
        auto* v = values + start;
        const auto length = std::min (chunk, count - start);
        float followers[chunk];

        int i = 0;
        for (; i + 4 <= length; i += 4)
            duckLaw::levelDecibels (Float4::loadUnaligned (v + i)).storeUnaligned (v + i);
        for (; i < length; ++i)
            v[i] = duckLaw::levelDecibels (v[i]);

        for (i = 0; i < length; ++i)
        {
            duckLaw::follow (v[i], followerDb, rise, fall);
            followers[i] = followerDb;
        }

        for (i = 0; i + 4 <= length; i += 4)
        {
            const auto level = Float4::loadUnaligned (v + i), follower = Float4::loadUnaligned (followers + i);
            const auto n = start + i;
            const auto depth = moving ? duckLaw::depthDecibels (level, follower,
                                                                Float4 (amountAt (n), amountAt (n + 1), amountAt (n + 2), amountAt (n + 3)),
                                                                maxDb)
                                      : duckLaw::depthDecibels (level, follower, amount, maxDb);
            duckLaw::gainForDepth (depth).storeUnaligned (v + i);
        }
        for (; i < length; ++i)
            v[i] = duckLaw::gainForDepth (duckLaw::depthDecibels (v[i], followers[i], moving ? amountAt (start + i) : amount, maxDb));
    }
}

inline void duckGains (float* values, int count, float amount, float maxDb, float& followerDb, float rise, float fall) noexcept
{
    duckGains (values, count, amount, maxDb, followerDb, rise, fall, amount);
}
