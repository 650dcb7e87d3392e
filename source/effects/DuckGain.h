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

// Moves the follower towards levelDb and returns the depth of the cut in dB.
inline float depthDecibels (float levelDb, float amount, float maxDb, float& followerDb, float rise, float fall) noexcept
{
    followerDb += (levelDb - followerDb) * (levelDb > followerDb ? rise : fall);
    followerDb = std::clamp (followerDb, -54.0f, -8.0f);

    const auto threshold = std::max (followerDb - 18.0f, -46.0f);
    const auto s = std::clamp ((levelDb - threshold) / 14.0f, 0.0f, 1.0f);
    return std::clamp (s * s * (3.0f - 2.0f * s) * amount * maxDb, 0.0f, maxDb);
}

template <typename T>
inline T gainForDepth (T depthDb) noexcept
{
    return dspcore::keepWhere (depthDb < T (100.0f), dspcore::fastDecibelsToGain (-depthDb));
}
} // namespace duckLaw

inline float duckGain (float level, float amount, float maxDb, float& followerDb, float rise, float fall) noexcept
{
    const auto depth = duckLaw::depthDecibels (duckLaw::levelDecibels (level), amount, maxDb, followerDb, rise, fall);
    return duckLaw::gainForDepth (depth);
}

// duckGain over count envelope levels in order, in place: values[i] becomes
// the gain for the level it held. The logarithms and the gains run four at a
// time, so this costs a fraction of count single calls and gives the same
// numbers.
inline void duckGains (float* values, int count, float amount, float maxDb, float& followerDb, float rise,
                       float fall) noexcept
{
    using dspcore::Float4;
    int i = 0;
    for (; i + 4 <= count; i += 4)
        duckLaw::levelDecibels (Float4::loadUnaligned (values + i)).storeUnaligned (values + i);
    for (; i < count; ++i)
        values[i] = duckLaw::levelDecibels (values[i]);

    for (i = 0; i < count; ++i)
        values[i] = duckLaw::depthDecibels (values[i], amount, maxDb, followerDb, rise, fall);

    for (i = 0; i + 4 <= count; i += 4)
        duckLaw::gainForDepth (Float4::loadUnaligned (values + i)).storeUnaligned (values + i);
    for (; i < count; ++i)
        values[i] = duckLaw::gainForDepth (values[i]);
}
