#pragma once

#include "dsp/EqDetectorMath.h"

// The band trackers' logarithms and powers, four floats at a time in float
// arithmetic: polynomials in the mantissa instead of the C library's tables
// and double steps. Both stay within a few float ulps of the exact values over
// the range the trackers use (see each form), which moves a band gain by no
// more than float rounding does.
namespace DenoiserMath
{
#if KD_EQ_DETECTOR_SSE2
// 20 log10 (x), amplitude dB, of four positive normal floats. ln (1 + f) for
// the mantissa 1 + f in [sqrt (1/2), sqrt (2)) is f - f^2 / 2 + f^3 P (f), with
// Cephes' degree-8 minimax P. Over 1e-10 .. 1e4 the result is within 2.5 ulps
// of the exact value from 0.01 dB up and within 2e-9 dB below.
inline __m128 decibels (__m128 x) noexcept
{
    // x = 2^e m with m in [sqrt (1/2), sqrt (2)): e is the exponent field of
    // the distance between the bit patterns of x and sqrt (1/2); taking e out
    // of the exponent of x leaves m.
    const auto ix = _mm_castps_si128 (x);
    const auto fromSqrtHalf = _mm_sub_epi32 (ix, _mm_set1_epi32 (0x3f3504f3));
    const auto e = _mm_srai_epi32 (fromSqrtHalf, 23);
    const auto m = _mm_castsi128_ps (_mm_sub_epi32 (ix, _mm_and_si128 (fromSqrtHalf, _mm_set1_epi32 ((int) 0xff800000))));
    const auto f = _mm_sub_ps (m, _mm_set1_ps (1.0f));

    const auto f2 = _mm_mul_ps (f, f);
    auto p = _mm_set1_ps (7.0376836292e-2f);
    for (const float c : { -1.1514610310e-1f, 1.1676998740e-1f, -1.2420140846e-1f, 1.4249322787e-1f,
                           -1.6668057665e-1f, 2.0000714765e-1f, -2.4999993993e-1f, 3.3333331174e-1f })
        p = _mm_add_ps (_mm_mul_ps (p, f), _mm_set1_ps (c));

    // ln 2 in two parts, the first exact in a product with e; then dB = ln (x) 20 / ln (10).
    const auto ef = _mm_cvtepi32_ps (e);
    auto lnX = _mm_add_ps (_mm_mul_ps (_mm_mul_ps (p, f), f2), _mm_mul_ps (ef, _mm_set1_ps (-2.12194440e-4f)));
    lnX = _mm_add_ps (_mm_sub_ps (f, _mm_mul_ps (f2, _mm_set1_ps (0.5f))), lnX);
    lnX = _mm_add_ps (lnX, _mm_mul_ps (ef, _mm_set1_ps (0.693359375f)));
    return _mm_mul_ps (lnX, _mm_set1_ps (8.6858896381f));
}

// 2^x of four floats in [-126, 0]: 2^n 2^f with n the nearest integer and 2^f
// for f in [-1/2, 1/2] from Cephes' degree-6 minimax polynomial, within 1.5
// ulps of the exact value.
inline __m128 exp2 (__m128 x) noexcept
{
    const auto n = _mm_cvtps_epi32 (x); // rounds to nearest
    const auto f = _mm_sub_ps (x, _mm_cvtepi32_ps (n));

    auto p = _mm_set1_ps (1.535336188319500e-4f);
    for (const float c : { 1.339887440266574e-3f, 9.618437357674640e-3f, 5.550332471162809e-2f, 2.402264791363012e-1f,
                           6.931472028550421e-1f, 1.0f })
        p = _mm_add_ps (_mm_mul_ps (p, f), _mm_set1_ps (c));

    return _mm_castsi128_ps (_mm_add_epi32 (_mm_castps_si128 (p), _mm_slli_epi32 (n, 23)));
}
#endif
} // namespace DenoiserMath
