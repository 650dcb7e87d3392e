#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
 #define KD_EQ_DETECTOR_SSE2 1
 #include <emmintrin.h>
#else
 #define KD_EQ_DETECTOR_SSE2 0
#endif

// The level and gain arithmetic of the EQ's detectors. The scalar forms call
// the C library. The SSE2 forms do four values at once in two kinds: the
// plain ones with the C library's own algorithms (glibc's table-driven logf
// and expf, evaluated in double, and its log10f built on logf), so they return
// the same floats: the double results round to the same float except when one
// lies within about 2^-50 of a rounding boundary, a last-bit difference a few
// times per hour of audio at most; and the cheaper ones in `approx`, a few ulp
// from those, which the EQ's own detectors use.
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
#if KD_EQ_DETECTOR_SSE2
namespace detail
{
// glibc's table for logf, log2f and powf: 1/c split so that z / c - 1 is exact
// in double arithmetic (z has 24 bits, the high part 29), log (c) and log2 (c).
struct LogEntry
{
    double invcHigh, invcLow, logc, log2c;
};

inline constexpr LogEntry logTable[16] {
    { 0x1.661ec79000000p+0, 0x1.f1e77c0000000p-29, -0x1.57bf7808caadep-2, -0x1.efec65b963019p-2 },
    { 0x1.571ed4a000000p+0, 0x1.5f107a0000000p-29, -0x1.2bef0a7c06ddbp-2, -0x1.b0b6832d4fca4p-2 },
    { 0x1.49539f0000000p+0, 0x1.e021600000000p-29, -0x1.01eae7f513a67p-2, -0x1.7418b0a1fb77bp-2 },
    { 0x1.3c995b0000000p+0, 0x1.70070a0000000p-29, -0x1.b31d8a68224e9p-3, -0x1.39de91a6dcf7bp-2 },
    { 0x1.30d190c000000p+0, 0x1.10c94a0000000p-29, -0x1.6574f0ac07758p-3, -0x1.01d9bf3f2b631p-2 },
    { 0x1.25e227b000000p+0, 0x1.71d4000000000p-33, -0x1.1aa2bc79c8100p-3, -0x1.97c1d1b3b7af0p-3 },
    { 0x1.1bb4a4a000000p+0, 0x1.a343f00000000p-32, -0x1.a4e76ce8c0e5ep-4, -0x1.2f9e393af3c9fp-3 },
    { 0x1.12358f0000000p+0, 0x1.15cb740000000p-29, -0x1.1973c5a611cccp-4, -0x1.960cbbf788d5cp-4 },
    { 0x1.0953f41000000p+0, 0x1.32014e0000000p-29, -0x1.252f438e10c1ep-5, -0x1.a6f9db6475fcep-5 },
    { 0x1.0000000000000p+0, 0.0, 0.0, 0.0 },
    { 0x1.e608cfd000000p-1, 0x1.348f580000000p-30, 0x1.aa5aa5df25984p-5, 0x1.338ca9f24f53dp-4 },
    { 0x1.ca4b31f000000p-1, 0x1.3550000000000p-36, 0x1.c5e53aa362eb4p-4, 0x1.476a9543891bap-3 },
    { 0x1.b203657000000p-1, 0x1.abf3980000000p-31, 0x1.526e57720db08p-3, 0x1.e840b4ac4e4d2p-3 },
    { 0x1.9c2d163000000p-1, 0x1.43545a0000000p-30, 0x1.bc2860d224770p-3, 0x1.40645f0c6651cp-2 },
    { 0x1.886e603000000p-1, 0x1.e107b40000000p-31, 0x1.1058bc8a07ee1p-2, 0x1.88e9c2c1b9ff8p-2 },
    { 0x1.767dcf5000000p-1, 0x1.4d21880000000p-31, 0x1.4043057b6ee09p-2, 0x1.ce0a44eb17bccp-2 },
};

// expf and powf: 2^(j/32) as bits, less j << 47 (the exponent adds it back).
inline constexpr uint64_t exp2Table[32] {
    0x3ff0000000000000, 0x3fefd9b0d3158574, 0x3fefb5586cf9890f, 0x3fef9301d0125b51, 0x3fef72b83c7d517b,
    0x3fef54873168b9aa, 0x3fef387a6e756238, 0x3fef1e9df51fdee1, 0x3fef06fe0a31b715, 0x3feef1a7373aa9cb,
    0x3feedea64c123422, 0x3feece086061892d, 0x3feebfdad5362a27, 0x3feeb42b569d4f82, 0x3feeab07dd485429,
    0x3feea47eb03a5585, 0x3feea09e667f3bcd, 0x3fee9f75e8ec5f74, 0x3feea11473eb0187, 0x3feea589994cce13,
    0x3feeace5422aa0db, 0x3feeb737b0cdc5e5, 0x3feec49182a3f090, 0x3feed503b23e255d, 0x3feee89f995ad3ad,
    0x3feeff76f2fb5e47, 0x3fef199bdd85529c, 0x3fef3720dcef9069, 0x3fef5818dcfba487, 0x3fef7c97337b9b5f,
    0x3fefa4afa2a490da, 0x3fefd0765b6e4540,
};

// logf of four floats in [0.5, 2), given as their bits. The double arithmetic
// runs on two lanes at a time.
inline __m128 logMantissas (__m128i hx) noexcept
{
    const auto tmp = _mm_sub_epi32 (hx, _mm_set1_epi32 (0x3f330000));
    const auto iz = _mm_sub_epi32 (hx, _mm_and_si128 (tmp, _mm_set1_epi32 ((int) 0xff800000)));
    const auto k = _mm_srai_epi32 (tmp, 23); // -1 or 0 for this range
    alignas (16) int32_t index[4];
    _mm_store_si128 ((__m128i*) index, _mm_and_si128 (_mm_srli_epi32 (tmp, 19), _mm_set1_epi32 (15)));

    const auto z = _mm_castsi128_ps (iz);
    __m128 halves[2];

    for (int h = 0; h < 2; ++h)
    {
        const auto& a = logTable[index[2 * h]];
        const auto& b = logTable[index[2 * h + 1]];
        const auto zd = _mm_cvtps_pd (h == 0 ? z : _mm_movehl_ps (z, z));
        const auto kd = _mm_cvtepi32_pd (h == 0 ? k : _mm_shuffle_epi32 (k, 0xee));

        // r = z / c - 1 and log (c) + k ln 2, as the fused forms give them.
        const auto r = _mm_add_pd (_mm_sub_pd (_mm_mul_pd (zd, _mm_set_pd (b.invcHigh, a.invcHigh)), _mm_set1_pd (1.0)),
                                   _mm_mul_pd (zd, _mm_set_pd (b.invcLow, a.invcLow)));
        const auto y0 = _mm_add_pd (_mm_mul_pd (kd, _mm_set1_pd (0x1.62e42fefa39efp-1)), _mm_set_pd (b.logc, a.logc));

        const auto r2 = _mm_mul_pd (r, r);
        auto p = _mm_add_pd (_mm_mul_pd (_mm_set1_pd (0x1.5575b0be00b6ap-2), r), _mm_set1_pd (-0x1.ffffef20a4123p-2));
        p = _mm_add_pd (_mm_mul_pd (_mm_set1_pd (-0x1.00ea348b88334p-2), r2), p);
        halves[h] = _mm_cvtpd_ps (_mm_add_pd (_mm_mul_pd (p, r2), _mm_add_pd (y0, r)));
    }

    return _mm_movelh_ps (halves[0], halves[1]);
}
} // namespace detail

// log10f of four positive normal floats.
inline __m128 log10 (__m128 x) noexcept
{
    // x = 2^y m with m in [0.5, 1) below 1 and in [1, 2) from 1 up.
    const auto ix = _mm_castps_si128 (x);
    const auto k = _mm_sub_epi32 (_mm_srli_epi32 (ix, 23), _mm_set1_epi32 (127));
    const auto negative = _mm_srli_epi32 (k, 31);
    const auto mantissa = _mm_or_si128 (_mm_and_si128 (ix, _mm_set1_epi32 (0x007fffff)),
                                        _mm_slli_epi32 (_mm_sub_epi32 (_mm_set1_epi32 (0x7f), negative), 23));
    const auto y = _mm_cvtepi32_ps (_mm_add_epi32 (k, negative));

    // log10 (2) in two parts and 1 / ln (10), as floats.
    const auto logM = detail::logMantissas (mantissa);
    const auto z = _mm_add_ps (_mm_mul_ps (y, _mm_set1_ps (0x1.a84fb6p-21f)), _mm_mul_ps (_mm_set1_ps (0x1.bcb7b2p-2f), logM));
    return _mm_add_ps (z, _mm_mul_ps (y, _mm_set1_ps (0x1.3441p-2f)));
}

// expf of four floats with |x| < 88.
inline __m128 exp (__m128 x) noexcept
{
    const auto shift = _mm_set1_pd (0x1.8p52);
    __m128 halves[2];

    for (int h = 0; h < 2; ++h)
    {
        const auto xd = _mm_cvtps_pd (h == 0 ? x : _mm_movehl_ps (x, x));

        // x 32 / ln 2 = k + r: 32 / ln 2 in two parts, the first product exact.
        const auto zHigh = _mm_mul_pd (xd, _mm_set1_pd (0x1.7154765p+5));
        const auto zLow = _mm_mul_pd (xd, _mm_set1_pd (0x1.5c17fp-26));
        const auto shifted = _mm_add_pd (_mm_add_pd (zHigh, zLow), shift);
        const auto kd = _mm_sub_pd (shifted, shift);
        const auto r = _mm_add_pd (_mm_sub_pd (zHigh, kd), zLow);

        const auto ki = _mm_castpd_si128 (shifted);
        const auto j0 = _mm_cvtsi128_si32 (ki) & 31;
        const auto j1 = _mm_cvtsi128_si32 (_mm_srli_si128 (ki, 8)) & 31;
        const auto t = _mm_add_epi64 (_mm_set_epi64x ((long long) detail::exp2Table[j1], (long long) detail::exp2Table[j0]),
                                      _mm_slli_epi64 (ki, 47));

        const auto c = _mm_add_pd (_mm_mul_pd (_mm_set1_pd (0x1.c6af84b912394p-20), r), _mm_set1_pd (0x1.ebfce50fac4f3p-13));
        const auto r2 = _mm_mul_pd (r, r);
        auto y = _mm_add_pd (_mm_mul_pd (_mm_set1_pd (0x1.62e42ff0c52d6p-6), r), _mm_set1_pd (1.0));
        y = _mm_add_pd (_mm_mul_pd (c, r2), y);
        halves[h] = _mm_cvtpd_ps (_mm_mul_pd (y, _mm_castsi128_pd (t)));
    }

    return _mm_movelh_ps (halves[0], halves[1]);
}

// Cheaper forms of log10 and exp for the EQ's own detectors: float arithmetic
// only, no tables, at most a few float ulps from the C library (the accuracy
// test checks each over the range the detectors use). The glibc-exact forms
// above stay for the callers that need their exact floats.
namespace approx
{
// log10f of four positive normal floats, within 2e-7 of the result plus 4 ulp
// of it. x = 2^k m with m in [sqrt (1/2), sqrt (2)), and
// ln (m) = 2 atanh (s) with s = (m - 1) / (m + 1), |s| < 0.1716: the series
// to s^9 leaves a relative error below 2e-9 before rounding.
inline __m128 log10 (__m128 x) noexcept
{
    const auto ix = _mm_castps_si128 (x);
    const auto offset = _mm_sub_epi32 (ix, _mm_set1_epi32 (0x3f3504f3)); // the bits of sqrt (1/2)
    const auto k = _mm_srai_epi32 (offset, 23);
    const auto m = _mm_castsi128_ps (_mm_sub_epi32 (ix, _mm_slli_epi32 (k, 23)));

    const auto f = _mm_sub_ps (m, _mm_set1_ps (1.0f)); // exact
    const auto s = _mm_div_ps (f, _mm_add_ps (f, _mm_set1_ps (2.0f)));
    const auto s2 = _mm_mul_ps (s, s);
    auto series = _mm_add_ps (_mm_mul_ps (s2, _mm_set1_ps (1.0f / 9.0f)), _mm_set1_ps (1.0f / 7.0f));
    series = _mm_add_ps (_mm_mul_ps (series, s2), _mm_set1_ps (1.0f / 5.0f));
    series = _mm_add_ps (_mm_mul_ps (series, s2), _mm_set1_ps (1.0f / 3.0f));
    const auto twoS = _mm_add_ps (s, s);
    const auto logM = _mm_add_ps (twoS, _mm_mul_ps (_mm_mul_ps (twoS, s2), series));

    // k log10 (2) with log10 (2) in two parts, plus ln (m) / ln (10).
    const auto y = _mm_cvtepi32_ps (k);
    const auto low = _mm_add_ps (_mm_mul_ps (y, _mm_set1_ps (0x1.a84fb6p-21f)), _mm_mul_ps (logM, _mm_set1_ps (0x1.bcb7b2p-2f)));
    return _mm_add_ps (low, _mm_mul_ps (y, _mm_set1_ps (0x1.3441p-2f)));
}

// expf of four floats with |x| < 87, within 2 ulp. x = n ln (2) + r with
// |r| <= ln (2) / 2 (ln (2) in two parts, the first product exact), and e^r
// by the Cephes expf polynomial.
inline __m128 exp (__m128 x) noexcept
{
    const auto n = _mm_cvtps_epi32 (_mm_mul_ps (x, _mm_set1_ps (1.44269504f))); // rounds to nearest
    const auto nf = _mm_cvtepi32_ps (n);
    const auto r = _mm_sub_ps (_mm_sub_ps (x, _mm_mul_ps (nf, _mm_set1_ps (0.693359375f))),
                               _mm_mul_ps (nf, _mm_set1_ps (-2.12194440e-4f)));

    auto p = _mm_add_ps (_mm_mul_ps (r, _mm_set1_ps (1.9875691500e-4f)), _mm_set1_ps (1.3981999507e-3f));
    p = _mm_add_ps (_mm_mul_ps (p, r), _mm_set1_ps (8.3334519073e-3f));
    p = _mm_add_ps (_mm_mul_ps (p, r), _mm_set1_ps (4.1665795894e-2f));
    p = _mm_add_ps (_mm_mul_ps (p, r), _mm_set1_ps (1.6666665459e-1f));
    p = _mm_add_ps (_mm_mul_ps (p, r), _mm_set1_ps (5.0000001201e-1f));
    const auto er = _mm_add_ps (_mm_add_ps (_mm_mul_ps (p, _mm_mul_ps (r, r)), r), _mm_set1_ps (1.0f));

    // 2^n as a float's exponent.
    const auto scale = _mm_castsi128_ps (_mm_slli_epi32 (_mm_add_epi32 (n, _mm_set1_epi32 (127)), 23));
    return _mm_mul_ps (er, scale);
}

// meanSquareDecibels() of four values.
inline __m128 meanSquareDecibels (__m128 e) noexcept
{
    // Below 1e-30 (zero, negative, subnormal) the result is the floor anyway.
    const auto db = _mm_mul_ps (_mm_set1_ps (10.0f), log10 (_mm_max_ps (e, _mm_set1_ps (1.0e-30f))));
    return _mm_max_ps (_mm_set1_ps (levelFloorDb), db);
}

// decibelsToGain() of four values.
inline __m128 decibelsToGain (__m128 db) noexcept
{
    return exp (_mm_mul_ps (db, _mm_set1_ps (nepersPerDecibel)));
}
} // namespace approx

// jlimit (0, 1, v) of four values.
inline __m128 clampUnit (__m128 v) noexcept
{
    return _mm_max_ps (_mm_setzero_ps(), _mm_min_ps (_mm_set1_ps (1.0f), v));
}

// mask ? a : b
inline __m128 select (__m128 mask, __m128 a, __m128 b) noexcept
{
    return _mm_or_ps (_mm_and_ps (mask, a), _mm_andnot_ps (mask, b));
}

// meanSquareDecibels() of four values.
inline __m128 meanSquareDecibels (__m128 e) noexcept
{
    // Below 1e-30 (zero, negative, subnormal) the result is the floor anyway.
    const auto db = _mm_mul_ps (_mm_set1_ps (10.0f), log10 (_mm_max_ps (e, _mm_set1_ps (1.0e-30f))));
    return _mm_max_ps (_mm_set1_ps (levelFloorDb), db);
}

// decibelsToGain() of four values.
inline __m128 decibelsToGain (__m128 db) noexcept
{
    return exp (_mm_mul_ps (db, _mm_set1_ps (nepersPerDecibel)));
}
#endif
} // namespace EqDetectorMath
