#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define KD_DYNAMICS_MATH_SSE2 1
#else
 #define KD_DYNAMICS_MATH_SSE2 0
#endif

// dB conversions and tanh for the dynamics stages, in place of per-sample
// logf/powf/exp calls. All work in float, four values at a time where SSE2 is
// the baseline; the scalar forms run the same operations in the same order,
// so the tails and non-SSE2 builds give the same results. The dB conversions
// are within 3 float ulp (2e-7 relative) of the exact values, tanh within
// 4e-7 relative.
namespace dynamicsmath
{
namespace detail
{
static constexpr float sqrtTwo = 1.41421356f;

// ln (1 + t) - t + t^2/2 = t^3 P(t) for t in [sqrt 1/2 - 1, sqrt 2 - 1), with
// P a degree-8 minimax polynomial (relative error of ln (1 + t) below 1e-7).
static constexpr float logSeries[] = { 7.0376836292e-2f, -1.1514610310e-1f, 1.1676998740e-1f,
                                       -1.2420140846e-1f, 1.4249322787e-1f, -1.6668057665e-1f,
                                       2.0000714765e-1f, -2.4999993993e-1f, 3.3333331174e-1f };

// Reduction of dB to a power of two: db = k dbPerOctave + r with |r| <= 3.02.
// dbPerOctaveHigh has 16 significant bits, so k dbPerOctaveHigh is exact for
// the |k| <= 32 used here and db - k dbPerOctaveHigh is exact too.
static constexpr float octavesPerDecibel = 0.166096405f;     // 1 / (20 log10 2)
static constexpr float dbPerOctaveHigh = 6.0206298828125f;   // 49321 / 8192
static constexpr float dbPerOctaveLow = -2.99695330e-5f;     // 20 log10 2 - dbPerOctaveHigh
static constexpr float nepersPerDecibel = 0.115129255f;      // ln 10 / 20
static constexpr float roundingShifter = 12582912.0f;        // 1.5 x 2^23: adding it rounds |y| < 2^22 to an integer

// e^x - 1 for |x| <= 0.347 from its Taylor series to degree 7: truncation
// below 6e-9 relative.
static constexpr float expSeries[] = { 1.0f / 5040.0f, 1.0f / 720.0f, 1.0f / 120.0f, 1.0f / 24.0f,
                                       1.0f / 6.0f,    1.0f / 2.0f,   1.0f };

// 2^k for an integer k in [-126, 127], built from its exponent bits.
inline float powerOfTwo (int k) noexcept
{
    const auto bits = (std::uint32_t) (k + 127) << 23;
    float result;
    std::memcpy (&result, &bits, sizeof result);
    return result;
}
} // namespace detail

// decibelsPerOctave (e + ln m / ln 2) for a positive normal float x = 2^e m,
// m in [sqrt 1/2, sqrt 2).
inline float decibelsOfLevel (float x, float decibelsPerOctave, float decibelsPerNeper) noexcept
{
    using namespace detail;
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    auto exponent = (float) ((int) (bits >> 23) - 127);
    bits = (bits & 0x007fffffu) | 0x3f800000u; // the mantissa as a float in [1, 2)
    float m;
    std::memcpy (&m, &bits, sizeof m);
    if (m > sqrtTwo)
    {
        m *= 0.5f;
        exponent += 1.0f;
    }

    const auto t = m - 1.0f;
    const auto t2 = t * t;
    auto p = logSeries[0];
    for (size_t j = 1; j < std::size (logSeries); ++j)
        p = p * t + logSeries[j];
    const auto logM = t + (p * t * t2 - 0.5f * t2);
    return decibelsPerOctave * exponent + decibelsPerNeper * logM;
}

// 10^(db/20); -100 dB and below is silence. db above -100 and below +190.
inline float decibelsToGain (float db) noexcept
{
    using namespace detail;
    if (db <= -100.0f)
        return 0.0f;

    const auto k = (db * octavesPerDecibel + roundingShifter) - roundingShifter;
    const auto r = (db - k * dbPerOctaveHigh) - k * dbPerOctaveLow;
    const auto x = r * nepersPerDecibel;
    auto p = expSeries[0];
    for (size_t j = 1; j < std::size (expSeries); ++j)
        p = p * x + expSeries[j];
    return (p * x + 1.0f) * powerOfTwo ((int) k);
}

// tanh of a small argument (|u| <= 0.01) from its series to u^5 in float:
// truncation below 3e-15 relative, rounding within 2 float ulp.
inline float tanhSmall (float u) noexcept
{
    const auto u2 = u * u;
    return u * (1.0f - u2 * (1.0f / 3.0f - u2 * (2.0f / 15.0f)));
}

#if KD_DYNAMICS_MATH_SSE2
// tanhSmall of four floats, with the same operations.
inline __m128 tanhSmall (__m128 u) noexcept
{
    const auto u2 = _mm_mul_ps (u, u);
    const auto inner = _mm_sub_ps (_mm_set1_ps (1.0f / 3.0f), _mm_mul_ps (u2, _mm_set1_ps (2.0f / 15.0f)));
    return _mm_mul_ps (u, _mm_sub_ps (_mm_set1_ps (1.0f), _mm_mul_ps (u2, inner)));
}

// |x| and mask ? x : y in every lane.
inline __m128 magnitude (__m128 x) noexcept { return _mm_andnot_ps (_mm_set1_ps (-0.0f), x); }
inline __m128 select (__m128 mask, __m128 x, __m128 y) noexcept
{
    return _mm_or_ps (_mm_and_ps (mask, x), _mm_andnot_ps (mask, y));
}

namespace detail
{
// decibelsOfLevel of four floats, with the same operations.
inline __m128 decibelsOfFour (__m128 x, __m128 decibelsPerOctave, __m128 decibelsPerNeper) noexcept
{
    const auto bits = _mm_castps_si128 (x);
    const auto one = _mm_set1_ps (1.0f);
    auto exponent = _mm_cvtepi32_ps (_mm_sub_epi32 (_mm_srli_epi32 (bits, 23), _mm_set1_epi32 (127)));
    auto m = _mm_castsi128_ps (
        _mm_or_si128 (_mm_and_si128 (bits, _mm_set1_epi32 (0x007fffff)), _mm_set1_epi32 (0x3f800000)));

    const auto above = _mm_cmpgt_ps (m, _mm_set1_ps (sqrtTwo));
    m = select (above, _mm_mul_ps (m, _mm_set1_ps (0.5f)), m);
    exponent = select (above, _mm_add_ps (exponent, one), exponent);

    const auto t = _mm_sub_ps (m, one);
    const auto t2 = _mm_mul_ps (t, t);
    auto p = _mm_set1_ps (logSeries[0]);
    for (size_t j = 1; j < std::size (logSeries); ++j)
        p = _mm_add_ps (_mm_mul_ps (p, t), _mm_set1_ps (logSeries[j]));
    const auto tail = _mm_sub_ps (_mm_mul_ps (_mm_mul_ps (p, t), t2), _mm_mul_ps (_mm_set1_ps (0.5f), t2));
    const auto logM = _mm_add_ps (t, tail);
    return _mm_add_ps (_mm_mul_ps (decibelsPerOctave, exponent), _mm_mul_ps (decibelsPerNeper, logM));
}
} // namespace detail

// decibelsToGain of four floats, with the same operations.
inline __m128 decibelsToGain (__m128 db) noexcept
{
    using namespace detail;
    const auto shifter = _mm_set1_ps (roundingShifter);
    const auto k = _mm_sub_ps (_mm_add_ps (_mm_mul_ps (db, _mm_set1_ps (octavesPerDecibel)), shifter), shifter);
    const auto r = _mm_sub_ps (_mm_sub_ps (db, _mm_mul_ps (k, _mm_set1_ps (dbPerOctaveHigh))),
                               _mm_mul_ps (k, _mm_set1_ps (dbPerOctaveLow)));
    const auto x = _mm_mul_ps (r, _mm_set1_ps (nepersPerDecibel));
    auto p = _mm_set1_ps (expSeries[0]);
    for (size_t j = 1; j < std::size (expSeries); ++j)
        p = _mm_add_ps (_mm_mul_ps (p, x), _mm_set1_ps (expSeries[j]));
    p = _mm_add_ps (_mm_mul_ps (p, x), _mm_set1_ps (1.0f));

    const auto scale = _mm_castsi128_ps (_mm_slli_epi32 (_mm_add_epi32 (_mm_cvtps_epi32 (k), _mm_set1_epi32 (127)), 23));
    const auto audible = _mm_cmpgt_ps (db, _mm_set1_ps (-100.0f));
    return _mm_and_ps (audible, _mm_mul_ps (p, scale));
}
#endif

// In place: each value x becomes max (decibelsPerOctave log2 x, floorDb), or
// floorDb for x at or below 1e-30. 6.02 dB per octave converts amplitudes,
// 3.01 converts mean squares.
inline void levelsToDecibels (float* values, int count, double decibelsPerOctave, float floorDb) noexcept
{
    const auto perOctave = (float) decibelsPerOctave;
    const auto perNeper = (float) (decibelsPerOctave * 1.4426950408889634); // per octave / ln 2
    int i = 0;
#if KD_DYNAMICS_MATH_SSE2
    const auto octaves = _mm_set1_ps (perOctave);
    const auto nepers = _mm_set1_ps (perNeper);
    const auto floor = _mm_set1_ps (floorDb);
    for (; i + 4 <= count; i += 4)
    {
        const auto x = _mm_loadu_ps (values + i);
        const auto db = _mm_max_ps (detail::decibelsOfFour (x, octaves, nepers), floor);
        const auto audible = _mm_cmpgt_ps (x, _mm_set1_ps (1.0e-30f));
        _mm_storeu_ps (values + i, select (audible, db, floor));
    }
#endif
    for (; i < count; ++i)
        values[i] = values[i] > 1.0e-30f ? std::max (decibelsOfLevel (values[i], perOctave, perNeper), floorDb)
                                         : floorDb;
}

// gains[i] = decibelsToGain (db[i]) for count values.
inline void decibelsToGains (const float* db, float* gains, int count) noexcept
{
    int i = 0;
#if KD_DYNAMICS_MATH_SSE2
    for (; i + 4 <= count; i += 4)
    {
        const auto x = _mm_loadu_ps (db + i);
        const auto anyReduction = _mm_movemask_ps (_mm_cmpneq_ps (x, _mm_setzero_ps())) != 0;
        // 0 dB everywhere is common and gives exactly 1 from the series as well.
        _mm_storeu_ps (gains + i, anyReduction ? decibelsToGain (x) : _mm_set1_ps (1.0f));
    }
#endif
    for (; i < count; ++i)
        gains[i] = decibelsToGain (db[i]);
}

// tanh x as x P(x^2) / Q(x^2), P of degree 6 and Q of degree 3, a rational
// minimax form over |x| <= 7.905; beyond that the argument is held at the
// limit, where tanh is within 2.7e-7 of 1. In float arithmetic the relative
// error stays below 4e-7 (at most 7 ulp just below 1, 2 ulp near 0), and
// there is no exp, reduction or cancellation to pay for.
namespace detail
{
static constexpr float tanhLimit = 7.90531110763549805f;
static constexpr float tanhNumerator[] = { -2.76076847742355e-16f, 2.00018790482477e-13f, -8.60467152213735e-11f,
                                           5.12229709037114e-08f,  1.48572235717979e-05f, 6.37261928875436e-04f,
                                           4.89352455891786e-03f };
static constexpr float tanhDenominator[] = { 1.19825839466702e-06f, 1.18534705686654e-04f, 2.26843463243900e-03f,
                                             4.89352518554385e-03f };
} // namespace detail

inline float tanhFloat (float value) noexcept
{
    using namespace detail;
    const auto x = std::min (std::max (value, -tanhLimit), tanhLimit);
    const auto x2 = x * x;

    auto p = tanhNumerator[0];
    for (size_t j = 1; j < std::size (tanhNumerator); ++j)
        p = p * x2 + tanhNumerator[j];
    auto q = tanhDenominator[0];
    for (size_t j = 1; j < std::size (tanhDenominator); ++j)
        q = q * x2 + tanhDenominator[j];
    return p * x / q;
}

#if KD_DYNAMICS_MATH_SSE2
// tanhFloat of four floats, with the same operations.
inline __m128 tanhFour (__m128 value) noexcept
{
    using namespace detail;
    // value as the second operand of max and min, which return it when it is
    // NaN: a NaN passes through as in the scalar form.
    const auto x = _mm_min_ps (_mm_set1_ps (tanhLimit), _mm_max_ps (_mm_set1_ps (-tanhLimit), value));
    const auto x2 = _mm_mul_ps (x, x);

    auto p = _mm_set1_ps (tanhNumerator[0]);
    for (size_t j = 1; j < std::size (tanhNumerator); ++j)
        p = _mm_add_ps (_mm_mul_ps (p, x2), _mm_set1_ps (tanhNumerator[j]));
    auto q = _mm_set1_ps (tanhDenominator[0]);
    for (size_t j = 1; j < std::size (tanhDenominator); ++j)
        q = _mm_add_ps (_mm_mul_ps (q, x2), _mm_set1_ps (tanhDenominator[j]));
    return _mm_div_ps (_mm_mul_ps (p, x), q);
}
#endif

} // namespace dynamicsmath
