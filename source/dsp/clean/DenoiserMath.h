#pragma once

#include "dsp/EqDetectorMath.h"

// powf (10, y) four at a time, returning the C library's floats. glibc's powf
// takes log2 (x) from a table and a polynomial, multiplies by y in double and
// raises 2 to that with its expf table; for x = 10 the logarithm is one
// constant, so only the second half runs per value. Its log2 (10) is not the
// exact one (it is about 2e-12 off), which is why it is taken over as it is.
namespace DenoiserMath
{
#if KD_EQ_DETECTOR_SSE2
// glibc's log2 of 10.0f (the same with and without fused multiply-adds).
static constexpr double libraryLog2Of10 = 0x1.a934f0979b22dp+1;

// The double arithmetic runs on pairs of lanes: with pairs = 1 only the first
// two lanes are worked out (the others are zero), for the six band trackers
// whose second register holds two bands.
template <int pairs = 2>
inline __m128 powerOfTen (__m128 y) noexcept
{
    static_assert (pairs == 1 || pairs == 2);
    const auto shift = _mm_set1_pd (0x1.8p+52 / 32.0); // leaves k / 32 in the low mantissa bits
    __m128 halves[2] { _mm_setzero_ps(), _mm_setzero_ps() };

    for (int h = 0; h < pairs; ++h)
    {
        const auto xd = _mm_mul_pd (_mm_cvtps_pd (h == 0 ? y : _mm_movehl_ps (y, y)), _mm_set1_pd (libraryLog2Of10));

        // x = k / 32 + r, 2^x = 2^(k / 32) 2^r.
        const auto shifted = _mm_add_pd (xd, shift);
        const auto r = _mm_sub_pd (xd, _mm_sub_pd (shifted, shift));

        const auto ki = _mm_castpd_si128 (shifted);
        const auto j0 = _mm_cvtsi128_si32 (ki) & 31;
        const auto j1 = _mm_cvtsi128_si32 (_mm_srli_si128 (ki, 8)) & 31;
        const auto s = _mm_add_epi64 (_mm_set_epi64x ((long long) EqDetectorMath::detail::exp2Table[j1],
                                                      (long long) EqDetectorMath::detail::exp2Table[j0]),
                                      _mm_slli_epi64 (ki, 47));

        const auto z = _mm_add_pd (_mm_mul_pd (_mm_set1_pd (0x1.c6af84b912394p-5), r), _mm_set1_pd (0x1.ebfce50fac4f3p-3));
        const auto r2 = _mm_mul_pd (r, r);
        auto p = _mm_add_pd (_mm_mul_pd (_mm_set1_pd (0x1.62e42ff0c52d6p-1), r), _mm_set1_pd (1.0));
        p = _mm_add_pd (_mm_mul_pd (z, r2), p);
        halves[h] = _mm_cvtpd_ps (_mm_mul_pd (p, _mm_castsi128_pd (s)));
    }

    return _mm_movelh_ps (halves[0], halves[1]);
}
#endif
} // namespace DenoiserMath
