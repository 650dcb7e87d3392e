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

// EqDetectorMath::log10 (log10f of positive normal floats) with the same
// choice of pairs as powerOfTen; the steps are the same, so are the results.
template <int pairs = 2>
inline __m128 log10 (__m128 x) noexcept
{
    static_assert (pairs == 1 || pairs == 2);

    if constexpr (pairs == 2)
    {
        return EqDetectorMath::log10 (x);
    }
    else
    {
        const auto ix = _mm_castps_si128 (x);
        const auto k = _mm_sub_epi32 (_mm_srli_epi32 (ix, 23), _mm_set1_epi32 (127));
        const auto negative = _mm_srli_epi32 (k, 31);
        const auto mantissa = _mm_or_si128 (_mm_and_si128 (ix, _mm_set1_epi32 (0x007fffff)),
                                            _mm_slli_epi32 (_mm_sub_epi32 (_mm_set1_epi32 (0x7f), negative), 23));
        const auto y = _mm_cvtepi32_ps (_mm_add_epi32 (k, negative));

        // logf of the first two mantissas, as EqDetectorMath::detail::logMantissas does it.
        const auto tmp = _mm_sub_epi32 (mantissa, _mm_set1_epi32 (0x3f330000));
        const auto iz = _mm_sub_epi32 (mantissa, _mm_and_si128 (tmp, _mm_set1_epi32 ((int) 0xff800000)));
        const auto kk = _mm_srai_epi32 (tmp, 23);
        const auto index = _mm_and_si128 (_mm_srli_epi32 (tmp, 19), _mm_set1_epi32 (15));
        const auto& a = EqDetectorMath::detail::logTable[_mm_cvtsi128_si32 (index)];
        const auto& b = EqDetectorMath::detail::logTable[_mm_cvtsi128_si32 (_mm_srli_si128 (index, 4))];
        const auto zd = _mm_cvtps_pd (_mm_castsi128_ps (iz));
        const auto kd = _mm_cvtepi32_pd (kk);

        const auto r = _mm_add_pd (_mm_sub_pd (_mm_mul_pd (zd, _mm_set_pd (b.invcHigh, a.invcHigh)), _mm_set1_pd (1.0)),
                                   _mm_mul_pd (zd, _mm_set_pd (b.invcLow, a.invcLow)));
        const auto y0 = _mm_add_pd (_mm_mul_pd (kd, _mm_set1_pd (0x1.62e42fefa39efp-1)), _mm_set_pd (b.logc, a.logc));

        const auto r2 = _mm_mul_pd (r, r);
        auto p = _mm_add_pd (_mm_mul_pd (_mm_set1_pd (0x1.5575b0be00b6ap-2), r), _mm_set1_pd (-0x1.ffffef20a4123p-2));
        p = _mm_add_pd (_mm_mul_pd (_mm_set1_pd (-0x1.00ea348b88334p-2), r2), p);
        const auto logM = _mm_movelh_ps (_mm_cvtpd_ps (_mm_add_pd (_mm_mul_pd (p, r2), _mm_add_pd (y0, r))), _mm_setzero_ps());

        const auto z = _mm_add_ps (_mm_mul_ps (y, _mm_set1_ps (0x1.a84fb6p-21f)), _mm_mul_ps (_mm_set1_ps (0x1.bcb7b2p-2f), logM));
        return _mm_add_ps (z, _mm_mul_ps (y, _mm_set1_ps (0x1.3441p-2f)));
    }
}
#endif
} // namespace DenoiserMath
