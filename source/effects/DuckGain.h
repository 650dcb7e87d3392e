#pragma once

#include "dsp/core/Decibels.h"

#include <algorithm>

// The ducking law shared by the delay and the reverb: the wet return is pulled
// down by up to amount x maxDb while the input sits within a few dB of its
// slowly tracked level, and recovers in pauses. followerDb is that tracked
// level; rise and fall are its one-pole step sizes.
inline float duckGain (float level, float amount, float maxDb, float& followerDb, float rise, float fall) noexcept
{
    const auto levelDb = std::max (dspcore::fastGainToDecibels (std::max (level, 1.0e-6f), -120.0f), -120.0f);
    followerDb += (levelDb - followerDb) * (levelDb > followerDb ? rise : fall);
    followerDb = std::clamp (followerDb, -54.0f, -8.0f);

    const auto threshold = std::max (followerDb - 18.0f, -46.0f);
    const auto s = std::clamp ((levelDb - threshold) / 14.0f, 0.0f, 1.0f);
    const auto depth = std::clamp (s * s * (3.0f - 2.0f * s) * amount * maxDb, 0.0f, maxDb);
    return depth >= 100.0f ? 0.0f : dspcore::fastDecibelsToGain (-depth);
}
