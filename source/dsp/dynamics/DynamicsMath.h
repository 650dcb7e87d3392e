#pragma once

#include "dsp/core/Decibels.h"
#include "dsp/core/Tanh.h"

// The dynamics stages' names for the shared fast dB conversions and tanh (see
// dsp/core): all in float, four values at a time on the lane type, and the
// scalar forms run the same operations in the same order, so tails and builds
// without SIMD give the same results. The dB conversions are within 3 float
// ulp (2e-7 relative) of the exact values, tanh within 4e-7 relative.

namespace dynamicsmath
{
// 10^(db/20); -100 dB and below is silence. db above -100 and below +190.
inline float decibelsToGain (float db) noexcept { return dspcore::fastDecibelsToGain (db); }

// tanh of a small argument, as every other tanh in the stage computes it, so
// an offset taken with it cancels exactly against the shaped signal's.
inline float tanhSmall (float u) noexcept { return dspcore::fastTanh (u); }

inline float tanhFloat (float value) noexcept { return dspcore::fastTanh (value); }

// In place: each value x becomes max (decibelsPerOctave log2 x, floorDb), or
// floorDb for x at or below 1e-30. 6.02 dB per octave converts amplitudes,
// 3.01 converts mean squares.
inline void levelsToDecibels (float* values, int count, double decibelsPerOctave, float floorDb) noexcept
{
    const auto perOctave = (float) decibelsPerOctave;
    const auto perNeper = (float) (decibelsPerOctave * 1.4426950408889634); // per octave / ln 2
    const auto convert = [perOctave, perNeper, floorDb] (auto x)
    {
        using T = decltype (x);
        const auto db = dspcore::max (dspcore::fastdetail::scaledLog2 (x, T (perOctave), T (perNeper)), T (floorDb));
        return dspcore::select (x > T (1.0e-30f), db, T (floorDb));
    };
    int i = 0;
    for (; i + 4 <= count; i += 4)
        convert (dspcore::Float4::loadUnaligned (values + i)).storeUnaligned (values + i);
    for (; i < count; ++i)
        values[i] = convert (values[i]);
}

// gains[i] = decibelsToGain (db[i]) for count values.
inline void decibelsToGains (const float* db, float* gains, int count) noexcept
{
    int i = 0;
    for (; i + 4 <= count; i += 4)
    {
        const auto x = dspcore::Float4::loadUnaligned (db + i);
        // 0 dB everywhere is common and gives exactly 1 from the series as well.
        const auto anyReduction = (x != dspcore::Float4 (0.0f)).any();
        (anyReduction ? dspcore::fastDecibelsToGain (x) : dspcore::Float4 (1.0f)).storeUnaligned (gains + i);
    }
    for (; i < count; ++i)
        gains[i] = decibelsToGain (db[i]);
}
} // namespace dynamicsmath
