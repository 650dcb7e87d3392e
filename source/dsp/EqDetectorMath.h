#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

// The level and gain arithmetic of the EQ's detectors.
namespace EqDetectorMath
{
static constexpr float levelFloorDb = -90.0f;
static constexpr float nepersPerDecibel = 0.11512925f; // ln (10) / 20: amplitude dB to e^x

// dB of the square root of a mean square, floored at -90 dB.
inline float meanSquareDecibels (float e) noexcept
{
    return e > 0.0f ? std::max (levelFloorDb, 10.0f * std::log10 (e)) : levelFloorDb;
}

inline float decibelsToGain (float db) noexcept
{
    return std::exp (db * nepersPerDecibel);
}

// The smallest mean square whose meanSquareDecibels() is above thresholdDb, so
// that `e >= result` decides `meanSquareDecibels (e) > thresholdDb` without a
// logarithm. Found by bisecting the positive floats, whose bit patterns sort
// like their values.
inline float firstMeanSquareAbove (float thresholdDb) noexcept
{
    const auto floatOf = [] (uint32_t b) { float v; std::memcpy (&v, &b, sizeof v); return v; };

    uint32_t below = 0, above = 0x7f000000; // false at 0, true at 1.7e38

    while (above - below > 1)
    {
        const auto middle = below + (above - below) / 2;
        (meanSquareDecibels (floatOf (middle)) > thresholdDb ? above : below) = middle;
    }

    return floatOf (above);
}
} // namespace EqDetectorMath
