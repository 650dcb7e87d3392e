#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define KD_DYNAMICS_MATH_SSE2 1
#else
 #define KD_DYNAMICS_MATH_SSE2 0
#endif

// dB conversions and tanh for the dynamics stages, in place of per-sample
// logf/powf/exp calls. The dB conversions are evaluated in double from short
// polynomials (truncation below 1e-10 relative) and rounded once to float, so
// each is within one float ulp of the exact value. tanh over arrays runs four
// floats at a time in float arithmetic, within 3.5 ulp (2.1e-7 relative).
// The array forms use SSE2 where it is the baseline, with the same results
// from the scalar forms elsewhere (tanh to its stated accuracy).
namespace dynamicsmath
{
// Rounds to the nearest integer for |y| < 2^51 by pushing the fraction out of
// the mantissa (1.5 x 2^52); avoids a library call for nearbyint.
inline double roundToInteger (double y) noexcept
{
    static constexpr double shifter = 6755399441055744.0;
    return (y + shifter) - shifter;
}

// 2^k for an integer k in [-1022, 1023], built from its exponent bits.
inline double powerOfTwo (int k) noexcept
{
    const auto bits = (std::uint64_t) (k + 1023) << 52;
    double result;
    std::memcpy (&result, &bits, sizeof result);
    return result;
}

// log2 x for a positive normal float. x = 2^e m with m in [sqrt 1/2, sqrt 2);
// log2 m = 2/ln2 atanh s with s = (m - 1)/(m + 1), |s| < 0.172, whose odd
// series to s^11 leaves a relative error below 1e-10.
inline double log2Positive (float x) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    auto exponent = (int) (bits >> 23) - 127;
    bits = (bits & 0x007fffffu) | 0x3f800000u; // the mantissa as a float in [1, 2)
    float mantissa;
    std::memcpy (&mantissa, &bits, sizeof mantissa);

    auto m = (double) mantissa;
    if (m > 1.4142135623730951)
    {
        m *= 0.5;
        ++exponent;
    }

    static constexpr double twoOverLn2 = 2.8853900817779268;
    const auto s = (m - 1.0) / (m + 1.0);
    const auto s2 = s * s;
    const auto series = 1.0 + s2 * (1.0 / 3.0 + s2 * (1.0 / 5.0 + s2 * (1.0 / 7.0 + s2 * (1.0 / 9.0 + s2 * (1.0 / 11.0)))));
    return (double) exponent + twoOverLn2 * s * series;
}

// 2^y for |y| < 1000: y = k + f with |f| <= 1/2 and 2^f = e^(f ln2) from its
// Taylor series to degree 9 (truncation below 1e-11 relative).
inline double exp2Double (double y) noexcept
{
    const auto k = roundToInteger (y);
    const auto r = (y - k) * 0.69314718055994531; // ln 2
    const auto p = 1.0 + r * (1.0 + r * (1.0 / 2.0 + r * (1.0 / 6.0 + r * (1.0 / 24.0 + r * (1.0 / 120.0
                   + r * (1.0 / 720.0 + r * (1.0 / 5040.0 + r * (1.0 / 40320.0 + r * (1.0 / 362880.0)))))))));
    // (the SSE2 form in exp2Two evaluates the same Horner steps)
    return p * powerOfTwo ((int) k);
}

// 10^(db/20) as 2^(db log2(10)/20); -100 dB and below is silence.
inline float decibelsToGain (float db) noexcept
{
    static constexpr double log2Of10Over20 = 0.16609640474436813;
    return db <= -100.0f ? 0.0f : (float) exp2Double (log2Of10Over20 * (double) db);
}

// tanh of a small argument (|u| <= 0.01) from its series to u^5 in float:
// truncation below 3e-15 relative, rounding within 2 float ulp.
inline float tanhSmall (float u) noexcept
{
    const auto u2 = u * u;
    return u * (1.0f - u2 * (1.0f / 3.0f - u2 * (2.0f / 15.0f)));
}

#if KD_DYNAMICS_MATH_SSE2
namespace detail
{
// log2Positive of the two low lanes of x, with the same operations.
inline __m128d log2Two (__m128 x) noexcept
{
    const auto bits = _mm_castps_si128 (x);
    const auto exponent = _mm_sub_epi32 (_mm_srli_epi32 (bits, 23), _mm_set1_epi32 (127));
    const auto mantissa = _mm_castsi128_ps (
        _mm_or_si128 (_mm_and_si128 (bits, _mm_set1_epi32 (0x007fffff)), _mm_set1_epi32 (0x3f800000)));

    const auto one = _mm_set1_pd (1.0);
    auto m = _mm_cvtps_pd (mantissa);
    const auto above = _mm_cmpgt_pd (m, _mm_set1_pd (1.4142135623730951));
    m = _mm_mul_pd (m, _mm_or_pd (_mm_and_pd (above, _mm_set1_pd (0.5)), _mm_andnot_pd (above, one)));
    const auto e = _mm_add_pd (_mm_cvtepi32_pd (exponent), _mm_and_pd (above, one));

    const auto s = _mm_div_pd (_mm_sub_pd (m, one), _mm_add_pd (m, one));
    const auto s2 = _mm_mul_pd (s, s);
    auto series = _mm_add_pd (_mm_mul_pd (s2, _mm_set1_pd (1.0 / 11.0)), _mm_set1_pd (1.0 / 9.0));
    series = _mm_add_pd (_mm_mul_pd (s2, series), _mm_set1_pd (1.0 / 7.0));
    series = _mm_add_pd (_mm_mul_pd (s2, series), _mm_set1_pd (1.0 / 5.0));
    series = _mm_add_pd (_mm_mul_pd (s2, series), _mm_set1_pd (1.0 / 3.0));
    series = _mm_add_pd (_mm_mul_pd (s2, series), one);
    return _mm_add_pd (e, _mm_mul_pd (_mm_mul_pd (_mm_set1_pd (2.8853900817779268), s), series));
}

// exp2Double of both lanes, with the same operations.
inline __m128d exp2Two (__m128d y) noexcept
{
    const auto k = _mm_cvtpd_epi32 (y); // rounds to nearest, like roundToInteger
    const auto r = _mm_mul_pd (_mm_sub_pd (y, _mm_cvtepi32_pd (k)), _mm_set1_pd (0.69314718055994531));

    auto p = _mm_add_pd (_mm_mul_pd (r, _mm_set1_pd (1.0 / 362880.0)), _mm_set1_pd (1.0 / 40320.0));
    for (const auto c : { 1.0 / 5040.0, 1.0 / 720.0, 1.0 / 120.0, 1.0 / 24.0, 1.0 / 6.0, 1.0 / 2.0, 1.0, 1.0 })
        p = _mm_add_pd (_mm_mul_pd (r, p), _mm_set1_pd (c));

    // Each 64-bit lane holds (k + 1023) twice; shifting by 52 leaves 2^k's exponent bits.
    const auto biased = _mm_add_epi32 (_mm_shuffle_epi32 (k, _MM_SHUFFLE (1, 1, 0, 0)), _mm_set1_epi32 (1023));
    return _mm_mul_pd (p, _mm_castsi128_pd (_mm_slli_epi64 (biased, 52)));
}
} // namespace detail
#endif

// In place: each value x becomes max (decibelsPerOctave log2 x, floorDb), or
// floorDb for x at or below 1e-30. 6.02 dB per octave converts amplitudes,
// 3.01 converts mean squares.
inline void levelsToDecibels (float* values, int count, double decibelsPerOctave, float floorDb) noexcept
{
    int i = 0;
#if KD_DYNAMICS_MATH_SSE2
    const auto perOctave = _mm_set1_pd (decibelsPerOctave);
    const auto floor = _mm_set1_ps (floorDb);
    for (; i + 4 <= count; i += 4)
    {
        const auto x = _mm_loadu_ps (values + i);
        const auto low = _mm_cvtpd_ps (_mm_mul_pd (perOctave, detail::log2Two (x)));
        const auto high = _mm_cvtpd_ps (_mm_mul_pd (perOctave, detail::log2Two (_mm_movehl_ps (x, x))));
        const auto db = _mm_max_ps (_mm_movelh_ps (low, high), floor);
        const auto audible = _mm_cmpgt_ps (x, _mm_set1_ps (1.0e-30f));
        _mm_storeu_ps (values + i, _mm_or_ps (_mm_and_ps (audible, db), _mm_andnot_ps (audible, floor)));
    }
#endif
    for (; i < count; ++i)
        values[i] = values[i] > 1.0e-30f ? std::max ((float) (decibelsPerOctave * log2Positive (values[i])), floorDb)
                                         : floorDb;
}

// gains[i] = decibelsToGain (db[i]) for count values.
inline void decibelsToGains (const float* db, float* gains, int count) noexcept
{
    int i = 0;
#if KD_DYNAMICS_MATH_SSE2
    const auto scale = _mm_set1_pd (0.16609640474436813); // log2(10) / 20
    const auto silence = _mm_set1_ps (-100.0f);
    for (; i + 4 <= count; i += 4)
    {
        const auto x = _mm_loadu_ps (db + i);
        if (_mm_movemask_ps (_mm_cmpneq_ps (x, _mm_setzero_ps())) == 0)
        {
            _mm_storeu_ps (gains + i, _mm_set1_ps (1.0f)); // 0 dB, exactly what the polynomial gives
            continue;
        }

        const auto low = _mm_cvtpd_ps (detail::exp2Two (_mm_mul_pd (scale, _mm_cvtps_pd (x))));
        const auto high = _mm_cvtpd_ps (detail::exp2Two (_mm_mul_pd (scale, _mm_cvtps_pd (_mm_movehl_ps (x, x)))));
        const auto audible = _mm_cmpgt_ps (x, silence);
        _mm_storeu_ps (gains + i, _mm_and_ps (audible, _mm_movelh_ps (low, high)));
    }
#endif
    for (; i < count; ++i)
        gains[i] = decibelsToGain (db[i]);
}

// tanh x = m / (m + 2) with m = e^(2x) - 1. The argument is limited to +-9.1,
// beyond which tanh rounds to +-1 in float. 2x = k ln2 + r with |r| <= ln2/2,
// and e^(2x) - 1 = 2^k (e^r - 1) + (2^k - 1), with e^r - 1 from its Taylor
// series to degree 11 (truncation below 1e-12 relative, no cancellation near 0).
namespace detail
{
static constexpr double tanhLimit = 9.1;
static constexpr double log2e = 1.4426950408889634;
static constexpr double ln2High = 0.693145751953125;         // ln 2 with a short mantissa, so k ln2High is exact
static constexpr double ln2Low = 1.4286068203094173e-06;     // ln 2 - ln2High

inline double expm1Reduced (double r) noexcept
{
    return r * (1.0 + r * (1.0 / 2.0 + r * (1.0 / 6.0 + r * (1.0 / 24.0 + r * (1.0 / 120.0 + r * (1.0 / 720.0
           + r * (1.0 / 5040.0 + r * (1.0 / 40320.0 + r * (1.0 / 362880.0 + r * (1.0 / 3628800.0
           + r * (1.0 / 39916800.0)))))))))));
}
} // namespace detail

inline float tanhFloat (float value) noexcept
{
    using namespace detail;
    const auto y = 2.0 * std::clamp ((double) value, -tanhLimit, tanhLimit);
    const auto k = roundToInteger (y * log2e);
    const auto r = (y - k * ln2High) - k * ln2Low;
    const auto scale = powerOfTwo ((int) k);
    const auto m = scale * expm1Reduced (r) + (scale - 1.0);
    return (float) (m / (m + 2.0));
}

#if KD_DYNAMICS_MATH_SSE2
// tanh of four floats, in float arithmetic: the same m / (m + 2) form with
// e^r - 1 to degree 7 (truncation 1.5e-8 relative). Rounding leaves a relative
// error below 3.5 float ulp (2.1e-7): m is within 2.5 ulp, and m / (m + 2)
// shrinks that and adds 1 ulp.
inline __m128 tanhFour (__m128 value) noexcept
{
    static constexpr float ln2High = 0.693359375f;    // 9-bit head of ln 2: k ln2High is exact for |k| < 2^15
    static constexpr float ln2Low = -2.12194440e-4f;  // ln 2 - ln2High
    const auto limit = _mm_set1_ps ((float) detail::tanhLimit);
    const auto x = _mm_min_ps (_mm_max_ps (value, _mm_sub_ps (_mm_setzero_ps(), limit)), limit);
    const auto y = _mm_add_ps (x, x);

    const auto k = _mm_cvtps_epi32 (_mm_mul_ps (y, _mm_set1_ps ((float) detail::log2e))); // rounds to nearest
    const auto kf = _mm_cvtepi32_ps (k);
    const auto r = _mm_sub_ps (_mm_sub_ps (y, _mm_mul_ps (kf, _mm_set1_ps (ln2High))),
                               _mm_mul_ps (kf, _mm_set1_ps (ln2Low)));

    auto p = _mm_set1_ps (1.0f / 5040.0f);
    p = _mm_add_ps (_mm_mul_ps (p, r), _mm_set1_ps (1.0f / 720.0f));
    p = _mm_add_ps (_mm_mul_ps (p, r), _mm_set1_ps (1.0f / 120.0f));
    p = _mm_add_ps (_mm_mul_ps (p, r), _mm_set1_ps (1.0f / 24.0f));
    p = _mm_add_ps (_mm_mul_ps (p, r), _mm_set1_ps (1.0f / 6.0f));
    p = _mm_add_ps (_mm_mul_ps (p, r), _mm_set1_ps (0.5f));
    p = _mm_add_ps (_mm_mul_ps (p, r), _mm_set1_ps (1.0f));
    p = _mm_mul_ps (p, r);

    const auto scale = _mm_castsi128_ps (_mm_slli_epi32 (_mm_add_epi32 (k, _mm_set1_epi32 (127)), 23));
    const auto m = _mm_add_ps (_mm_mul_ps (scale, p), _mm_sub_ps (scale, _mm_set1_ps (1.0f)));
    return _mm_div_ps (m, _mm_add_ps (m, _mm_set1_ps (2.0f)));
}
#endif

// tanh of count floats in place. With SSE2 every value, the tail too, goes
// through tanhFour; elsewhere through tanhFloat.
inline void tanhInPlace (float* values, int count) noexcept
{
#if KD_DYNAMICS_MATH_SSE2
    int i = 0;
    for (; i + 4 <= count; i += 4)
        _mm_storeu_ps (values + i, tanhFour (_mm_loadu_ps (values + i)));

    if (i < count)
    {
        float tail[4] = {};
        std::copy (values + i, values + count, tail);
        _mm_storeu_ps (tail, tanhFour (_mm_loadu_ps (tail)));
        std::copy (tail, tail + (count - i), values + i);
    }
#else
    for (int i = 0; i < count; ++i)
        values[i] = tanhFloat (values[i]);
#endif
}
} // namespace dynamicsmath
