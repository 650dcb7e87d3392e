#pragma once

#include "dsp/core/Float4.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <iterator>

namespace dspcore
{
// Levels at or below this are silence: decibelsToGain gives exactly 0 there,
// and gainToDecibels never reports less than its floor, which defaults to it.
static constexpr float silenceDecibels = -100.0f;

// Exact tier: the C library's pow and log10 in double, rounded once.
inline float decibelsToGain (float db) noexcept
{
    return db <= silenceDecibels ? 0.0f : (float) std::pow (10.0, (double) db * 0.05);
}

// 20 log10 |gain|, never below floorDb (a zero gain gives floorDb).
inline float gainToDecibels (float gain, float floorDb = silenceDecibels) noexcept
{
    const auto magnitude = std::fabs ((double) gain);
    const auto db = magnitude > 0.0 ? 20.0 * std::log10 (magnitude) : (double) floorDb;
    return db > (double) floorDb ? (float) db : floorDb;
}

// 20 log10 |gain| in float arithmetic: the C library's float log10 and a float
// multiply, never below floorDb. For control paths whose settings were tuned on
// these float numbers (a last-bit change there moves a filter's design).
inline float gainToDecibelsInFloat (float gain, float floorDb = silenceDecibels) noexcept
{
    const auto magnitude = std::fabs (gain);
    const auto db = magnitude > 0.0f ? 20.0f * std::log10 (magnitude) : floorDb;
    return db > floorDb ? db : floorDb;
}

// The same two in double throughout, for analysis and filter design that keep
// double precision: the same silence and floor, no rounding to float.
inline double decibelsToGain (double db) noexcept
{
    return db <= (double) silenceDecibels ? 0.0 : std::pow (10.0, db / 20.0);
}

inline double gainToDecibels (double gain, double floorDb = silenceDecibels) noexcept
{
    const auto magnitude = std::fabs (gain);
    const auto db = magnitude > 0.0 ? 20.0 * std::log10 (magnitude) : floorDb;
    return db > floorDb ? db : floorDb;
}

inline Float4 decibelsToGain (Float4 db) noexcept
{
    return { decibelsToGain (db.get (0)), decibelsToGain (db.get (1)), decibelsToGain (db.get (2)), decibelsToGain (db.get (3)) };
}

inline Float4 gainToDecibels (Float4 gain, float floorDb = silenceDecibels) noexcept
{
    return { gainToDecibels (gain.get (0), floorDb), gainToDecibels (gain.get (1), floorDb),
             gainToDecibels (gain.get (2), floorDb), gainToDecibels (gain.get (3), floorDb) };
}

// 10 log10 of a positive power (a mean square) in the exact tier, for comparisons.
inline float powerToDecibels (float power) noexcept
{
    return power > 0.0f ? (float) (10.0 * std::log10 ((double) power)) : -std::numeric_limits<float>::infinity();
}

// The same in double throughout, for analysis that keeps double precision.
inline double powerToDecibels (double power) noexcept
{
    return power > 0.0 ? 10.0 * std::log10 (power) : -std::numeric_limits<double>::infinity();
}

// The smallest power p whose powerToDecibels (p) lies above thresholdDb, so
// that `p >= result` decides that comparison without a logarithm. Found by
// bisecting the positive floats, whose bit patterns sort like their values.
inline float smallestPowerAbove (float thresholdDb) noexcept
{
    const auto floatOf = [] (std::uint32_t bits)
    {
        float v;
        std::memcpy (&v, &bits, sizeof v);
        return v;
    };

    std::uint32_t below = 0, above = 0x7f000000; // false at 0, true at 1.7e38 for any threshold below +382 dB

    while (above - below > 1)
    {
        const auto middle = below + (above - below) / 2;
        (powerToDecibels (floatOf (middle)) > thresholdDb ? above : below) = middle;
    }

    return floatOf (above);
}

// Fast tier: float arithmetic only, the same steps for float and Float4.
// fastDecibelsToGain and fastExp2 are within 3 float ulp (2e-7 relative) of the
// exact values; fastGainToDecibels and fastLog2 within 2e-6 dB / 3e-7 octave
// absolute over the normal float range.
namespace fastdetail
{
static constexpr float sqrtTwo = 1.41421356f;

// ln (1 + t) - t + t^2/2 = t^3 P(t) for t in [sqrt 1/2 - 1, sqrt 2 - 1), with
// P a degree-8 minimax polynomial (relative error of ln (1 + t) below 1e-7).
static constexpr float logSeries[] = { 7.0376836292e-2f, -1.1514610310e-1f, 1.1676998740e-1f,
                                       -1.2420140846e-1f, 1.4249322787e-1f, -1.6668057665e-1f,
                                       2.0000714765e-1f, -2.4999993993e-1f, 3.3333331174e-1f };

// e^x - 1 for |x| <= 0.347 from its Taylor series to degree 7: truncation below 6e-9 relative.
static constexpr float expSeries[] = { 1.0f / 5040.0f, 1.0f / 720.0f, 1.0f / 120.0f, 1.0f / 24.0f,
                                       1.0f / 6.0f,    1.0f / 2.0f,   1.0f };

// Reduction of dB to a power of two: db = k dbPerOctave + r with |r| <= 3.02.
// dbPerOctaveHigh has 16 significant bits, so k dbPerOctaveHigh is exact for
// |k| <= 32 and db - k dbPerOctaveHigh is exact too.
static constexpr float octavesPerDecibel = 0.166096405f;   // 1 / (20 log10 2)
static constexpr float dbPerOctaveHigh = 6.0206298828125f; // 49321 / 8192
static constexpr float dbPerOctaveLow = -2.99695330e-5f;   // 20 log10 2 - dbPerOctaveHigh
static constexpr float nepersPerDecibel = 0.115129255f;    // ln 10 / 20
static constexpr float lnTwo = 0.693147181f;
static constexpr float roundingShifter = 12582912.0f; // 1.5 x 2^23: adding it rounds |y| < 2^22 to an integer
static constexpr float smallestLevel = 1.0e-30f;

template <typename T>
inline T roundToInteger (T x) noexcept
{
    return (x + T (roundingShifter)) - T (roundingShifter);
}

// e^x for |x| <= 0.347.
template <typename T>
inline T expSmall (T x) noexcept
{
    auto p = T (expSeries[0]);
    for (size_t j = 1; j < std::size (expSeries); ++j)
        p = p * x + T (expSeries[j]);
    return p * x + T (1.0f);
}

// perOctave (e + ln m / ln 2) for a positive normal x = 2^e m, m in [sqrt 1/2, sqrt 2).
template <typename T>
inline T scaledLog2 (T x, T perOctave, T perNeper) noexcept
{
    T exponent, m;
    splitExponent (x, exponent, m);
    const auto above = m > T (sqrtTwo);
    m = select (above, m * T (0.5f), m);
    exponent = select (above, exponent + T (1.0f), exponent);

    const auto t = m - T (1.0f);
    const auto t2 = t * t;
    auto p = T (logSeries[0]);
    for (size_t j = 1; j < std::size (logSeries); ++j)
        p = p * t + T (logSeries[j]);
    const auto logM = t + (p * t * t2 - T (0.5f) * t2);
    return perOctave * exponent + perNeper * logM;
}
} // namespace fastdetail

// 10^(db/20), exactly 0 at or below silenceDecibels; db below +190.
template <typename T>
inline T fastDecibelsToGain (T db) noexcept
{
    using namespace fastdetail;
    const auto k = roundToInteger (db * T (octavesPerDecibel));
    const auto r = (db - k * T (dbPerOctaveHigh)) - k * T (dbPerOctaveLow);
    return keepWhere (db > T (silenceDecibels), expSmall (r * T (nepersPerDecibel)) * powerOfTwo (k));
}

// 20 log10 |x|, never below floorDb; floorDb for |x| at or below 1e-30.
template <typename T>
inline T fastGainToDecibels (T x, float floorDb = silenceDecibels) noexcept
{
    using namespace fastdetail;
    static constexpr float perOctave = 6.02059991f; // 20 log10 2
    static constexpr float perNeper = 8.68588964f;  // 20 / ln 10
    const auto magnitude = abs (x);
    const auto db = max (scaledLog2 (magnitude, T (perOctave), T (perNeper)), T (floorDb));
    return select (magnitude > T (smallestLevel), db, T (floorDb));
}

// 10 log10 of a mean square (a power), never below floorDb; floorDb at or below 1e-30.
template <typename T>
inline T fastPowerToDecibels (T meanSquare, float floorDb = silenceDecibels) noexcept
{
    using namespace fastdetail;
    static constexpr float perOctave = 3.01029996f;
    static constexpr float perNeper = 4.34294482f;
    const auto db = max (scaledLog2 (meanSquare, T (perOctave), T (perNeper)), T (floorDb));
    return select (meanSquare > T (smallestLevel), db, T (floorDb));
}

// log2 x for a positive normal x.
template <typename T>
inline T fastLog2 (T x) noexcept
{
    return fastdetail::scaledLog2 (x, T (1.0f), T (1.44269504f));
}

// 2^x for x in [-126, 127].
template <typename T>
inline T fastExp2 (T x) noexcept
{
    using namespace fastdetail;
    const auto k = roundToInteger (x);
    return expSmall ((x - k) * T (lnTwo)) * powerOfTwo (k);
}
} // namespace dspcore
