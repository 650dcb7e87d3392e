#pragma once

#include "dsp/EqDetectorMath.h"

#include <cstdint>

#if JUCE_USE_SIMD && defined(__SSE2__)
 #include <emmintrin.h>

// powf (q, power) four at a time for the de-room's band curve, returning the C
// library's floats. It runs glibc's powf algorithm: log2 q from a 16-entry
// table and a degree-5 polynomial, times the power, and 2 to that from a
// 32-entry table and a cubic, all in double, then rounded once to float. The
// double result is the library's to a few double ulp, so both round to the same
// float unless it lies within about 2^-45 of a rounding boundary, which did not
// happen once in twenty million random values. (An approximation within a few float ulp is
// not enough here: the tone filters behind the suppressor are low-frequency
// biquads in float, and a bias of one ulp in every curve value moved a
// 4-second render by 1.4e-5.)
namespace deRoomMath
{
namespace detail
{
using EqDetectorMath::detail::LogEntry;
using EqDetectorMath::detail::exp2Table;

// log2 of two floats x = 2^k z, z in [0x3f330000, 2 * 0x3f330000) as bits,
// given z, k and their table rows: log2 (c) + k + log1p (z/c - 1)/ln2.
inline __m128d log2Pair (__m128 z, __m128i k, const LogEntry& a, const LogEntry& b) noexcept
{
    const auto zd = _mm_cvtps_pd (z);
    const auto r = _mm_add_pd (_mm_sub_pd (_mm_mul_pd (zd, _mm_set_pd (b.invcHigh, a.invcHigh)), _mm_set1_pd (1.0)),
                               _mm_mul_pd (zd, _mm_set_pd (b.invcLow, a.invcLow)));
    const auto y0 = _mm_add_pd (_mm_set_pd (b.log2c, a.log2c), _mm_cvtepi32_pd (k));

    const auto r2 = _mm_mul_pd (r, r);
    auto y = _mm_add_pd (_mm_mul_pd (_mm_set1_pd (0x1.27616c9496e0bp-2), r), _mm_set1_pd (-0x1.71969a075c67ap-2));
    const auto p = _mm_add_pd (_mm_mul_pd (_mm_set1_pd (0x1.ec70a6ca7baddp-2), r), _mm_set1_pd (-0x1.7154748bef6c8p-1));
    const auto r4 = _mm_mul_pd (r2, r2);
    auto q = _mm_add_pd (_mm_mul_pd (_mm_set1_pd (0x1.71547652ab82bp0), r), y0);
    q = _mm_add_pd (_mm_mul_pd (p, r2), q);
    y = _mm_add_pd (_mm_mul_pd (y, r4), q);
    return y;
}

// 2^x for two doubles with |x| < 126, rounded to float in the two low lanes.
inline __m128 exp2Pair (__m128d x) noexcept
{
    // x = k/32 + r with |r| <= 1/64; 2^x = 2^(k/32) 2^r.
    const auto shift = _mm_set1_pd (0x1.8p+52 / 32.0);
    const auto shifted = _mm_add_pd (x, shift);
    const auto r = _mm_sub_pd (x, _mm_sub_pd (shifted, shift));

    const auto ki = _mm_castpd_si128 (shifted);
    const auto j0 = _mm_cvtsi128_si32 (ki) & 31;
    const auto j1 = _mm_cvtsi128_si32 (_mm_srli_si128 (ki, 8)) & 31;
    const auto s = _mm_add_epi64 (_mm_set_epi64x ((long long) exp2Table[j1], (long long) exp2Table[j0]), _mm_slli_epi64 (ki, 47));

    const auto z = _mm_add_pd (_mm_mul_pd (_mm_set1_pd (0x1.c6af84b912394p-5), r), _mm_set1_pd (0x1.ebfce50fac4f3p-3));
    const auto r2 = _mm_mul_pd (r, r);
    auto p = _mm_add_pd (_mm_mul_pd (_mm_set1_pd (0x1.62e42ff0c52d6p-1), r), _mm_set1_pd (1.0));
    p = _mm_add_pd (_mm_mul_pd (z, r2), p);
    return _mm_cvtpd_ps (_mm_mul_pd (p, _mm_castsi128_pd (s)));
}
} // namespace detail

// powf (q, power) for four positive normal q with |power log2 q| < 126.
inline __m128 powFour (__m128 q, float power) noexcept
{
    const auto ix = _mm_castps_si128 (q);
    const auto tmp = _mm_sub_epi32 (ix, _mm_set1_epi32 (0x3f330000));
    const auto top = _mm_and_si128 (tmp, _mm_set1_epi32 ((int) 0xff800000));
    const auto z = _mm_castsi128_ps (_mm_sub_epi32 (ix, top));
    const auto k = _mm_srai_epi32 (top, 23);
    alignas (16) int32_t index[4];
    _mm_store_si128 ((__m128i*) index, _mm_and_si128 (_mm_srli_epi32 (tmp, 19), _mm_set1_epi32 (15)));

    const auto& t = EqDetectorMath::detail::logTable;
    const auto powerd = _mm_set1_pd ((double) power);
    const auto low = detail::exp2Pair (_mm_mul_pd (detail::log2Pair (z, k, t[index[0]], t[index[1]]), powerd));
    const auto high = detail::exp2Pair (_mm_mul_pd (detail::log2Pair (_mm_movehl_ps (z, z), _mm_shuffle_epi32 (k, 0xee), t[index[2]], t[index[3]]), powerd));
    return _mm_movelh_ps (low, high);
}
} // namespace deRoomMath
#endif
