#pragma once

#include "dsp/core/Tanh.h"

#include <cmath>

// The hyperbolic tangent of a float, correctly rounded: computed in double
// from exp, which gives every bit a float can hold. About three times faster
// than the C library's tanhf, whose result it matches or beats (tanhf is off
// by a unit in the last place for roughly one argument in six).
inline float fastTanh (float x) noexcept
{
    // Below this size tanh x = x - x^3/3 to far more than float precision,
    // and the exp form would lose bits to cancellation.
    static constexpr float seriesBelow = 1.0e-4f;
    // From here on tanh rounds to +-1 in float.
    static constexpr float saturatedAbove = 9.1f;

    const auto magnitude = std::abs (x);
    if (magnitude < seriesBelow)
        return x - x * x * x * (1.0f / 3.0f);
    if (magnitude > saturatedAbove)
        return x > 0.0f ? 1.0f : -1.0f;

    const auto e = std::exp (2.0 * (double) x);
    return (float) ((e - 1.0) / (e + 1.0));
}

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
 #include <emmintrin.h>
 #define KD_FAST_TANH_PAIR_SSE2 1
#endif

// tanh x = x P(x^2) / Q(x^2) on |x| <= 9.1: the shared fast tanh's minimax
// rational (see dsp/core/Tanh.h), under the names the double forms here use.
namespace tanhRational
{
static constexpr double limit = dspcore::tanhRational::limit;
static constexpr double p0 = dspcore::tanhRational::p[0], p1 = dspcore::tanhRational::p[1],
                        p2 = dspcore::tanhRational::p[2], p3 = dspcore::tanhRational::p[3],
                        p4 = dspcore::tanhRational::p[4], p5 = dspcore::tanhRational::p[5];
static constexpr double q0 = dspcore::tanhRational::q[0], q1 = dspcore::tanhRational::q[1],
                        q2 = dspcore::tanhRational::q[2], q3 = dspcore::tanhRational::q[3],
                        q4 = dspcore::tanhRational::q[4], q5 = dspcore::tanhRational::q[5];
} // namespace tanhRational

namespace fasttanhdetail
{
#if KD_FAST_TANH_PAIR_SSE2
// exp (2x) of two doubles with |x| <= 9.1: 2x = n ln2 + r
// with |r| <= ln2 / 2, then 2^n times the Taylor series of exp (r) to r^11,
// whose truncation (below 7e-15 relative) leaves the float tanh made from it
// correctly rounded but for arguments within about 1e-9 of a rounding
// boundary. Every step is chosen for a short dependency chain: n is rounded
// by adding and removing 1.5 * 2^52, which also leaves n in the low bits for
// the exponent, and the series is summed in Estrin's order.
inline __m128d expOfTwicePair (__m128d x) noexcept
{
    const auto set = [] (double v) { return _mm_set1_pd (v); };
    static constexpr double roundingShift = 6755399441055744.0; // 1.5 * 2^52
    // ln2 rounded to double: n ln2 is then off by at most 19 * 1.1e-16, far
    // below what the float result can show.
    static constexpr double ln2 = 0.6931471805599453;

    // n from x times 2 log2 (e) directly, so the doubling runs beside it.
    const auto shifted = _mm_add_pd (_mm_mul_pd (x, set (2.0 * 1.4426950408889634)), set (roundingShift));
    const auto nd = _mm_sub_pd (shifted, set (roundingShift));
    const auto r = _mm_sub_pd (_mm_add_pd (x, x), _mm_mul_pd (nd, set (ln2)));

    const auto r2 = _mm_mul_pd (r, r);
    const auto r4 = _mm_mul_pd (r2, r2);
    const auto r8 = _mm_mul_pd (r4, r4);
    const auto pair = [&] (double c0, double c1) { return _mm_add_pd (set (c0), _mm_mul_pd (r, set (c1))); };
    const auto a = pair (1.0, 1.0);
    const auto b = pair (1.0 / 2.0, 1.0 / 6.0);
    const auto c = pair (1.0 / 24.0, 1.0 / 120.0);
    const auto d = pair (1.0 / 720.0, 1.0 / 5040.0);
    const auto e = pair (1.0 / 40320.0, 1.0 / 362880.0);
    const auto f = pair (1.0 / 3628800.0, 1.0 / 39916800.0);
    const auto low = _mm_add_pd (a, _mm_mul_pd (r2, b));
    const auto middle = _mm_add_pd (c, _mm_mul_pd (r2, d));
    const auto high = _mm_add_pd (e, _mm_mul_pd (r2, f));
    const auto series = _mm_add_pd (_mm_add_pd (low, _mm_mul_pd (r4, middle)), _mm_mul_pd (r8, high));

    // 2^n built in the exponent field: the shifted value holds n in its low
    // bits, and (bits + 1023) << 52 leaves exactly (n + 1023) << 52.
    const auto biased = _mm_add_epi64 (_mm_castpd_si128 (shifted), _mm_set1_epi64x (1023));
    const auto scale = _mm_castsi128_pd (_mm_slli_epi64 (biased, 52));
    return _mm_mul_pd (series, scale);
}

// tanh x = (e - 1) / (e + 1) with e = exp (2x), for two doubles whose size
// lies between fastTanh's series and saturation limits.
inline __m128d tanhPair (__m128d x) noexcept
{
    const auto e = expOfTwicePair (x);
    const auto one = _mm_set1_pd (1.0);
    return _mm_div_pd (_mm_sub_pd (e, one), _mm_add_pd (e, one));
}

// tanh x of two doubles as x P(x^2) / Q(x^2), a minimax rational of degree
// 5 over 5 in x^2 on |x| <= 9.1 (the argument is held there; tanh rounds to
// +-1 in float beyond). Its relative error is below 5e-11, so the float made
// from it is the rounded tanh but for arguments within that of a rounding
// boundary. No range reduction and no branch, so groups of independent
// values overlap well.
inline __m128d rationalTanhPair (__m128d x) noexcept
{
    const auto set = [] (double v) { return _mm_set1_pd (v); };
    using tanhRational::limit;

    const auto held = _mm_max_pd (_mm_min_pd (x, set (limit)), set (-limit));
    // held^2, with the hold applied to the square: rounding is monotonic, so
    // x^2 reaches the rounded limit^2 exactly when |x| passes the limit. The
    // chain to the series is then a multiply and one min, not a min and a max
    // before the multiply.
    const auto z = _mm_min_pd (_mm_mul_pd (x, x), set (limit * limit));
    const auto z2 = _mm_mul_pd (z, z);
    const auto z4 = _mm_mul_pd (z2, z2);
    const auto pair = [&] (double c0, double c1) { return _mm_add_pd (set (c0), _mm_mul_pd (z, set (c1))); };
    // Estrin's order: three pairs joined by z^2 and z^4.
    const auto estrin = [&] (__m128d a, __m128d b, __m128d c)
    { return _mm_add_pd (_mm_add_pd (a, _mm_mul_pd (z2, b)), _mm_mul_pd (z4, c)); };

    using namespace tanhRational;
    const auto p = estrin (pair (p0, p1), pair (p2, p3), pair (p4, p5));
    const auto q = estrin (pair (q0, q1), pair (q2, q3), pair (q4, q5));
    return _mm_div_pd (_mm_mul_pd (held, p), q);
}
#endif
} // namespace fasttanhdetail

// fastTanh of two independent values at once (two channels of a recursive
// shaper, say): both share one inline double exp and one division, in place
// of two library exp calls. The results are those of fastTanh but for about
// one argument in ten million, which may differ by one unit in the last place.
inline void fastTanhPair (float& a, float& b) noexcept
{
#if KD_FAST_TANH_PAIR_SSE2
    static constexpr float seriesBelow = 1.0e-4f;
    static constexpr float saturatedAbove = 9.1f;

    const auto magnitudeA = std::abs (a), magnitudeB = std::abs (b);
    if (magnitudeA < seriesBelow || magnitudeA > saturatedAbove || magnitudeB < seriesBelow
        || magnitudeB > saturatedAbove)
    {
        a = fastTanh (a);
        b = fastTanh (b);
        return;
    }

    const auto t = _mm_cvtpd_ps (fasttanhdetail::tanhPair (_mm_cvtps_pd (_mm_setr_ps (a, b, 0.0f, 0.0f))));
    a = _mm_cvtss_f32 (t);
    b = _mm_cvtss_f32 (_mm_shuffle_ps (t, t, 1));
#else
    a = fastTanh (a);
    b = fastTanh (b);
#endif
}

// fastTanh of each value of an array, in place, four at a time where SSE2 is
// there. The groups go through rationalTanhPair, which needs no range
// reduction and no branch on the argument's size: within one unit in the last
// place of fastTanh (nearly always equal to it), in fewer steps than the exp
// form. The groups are independent, so their latencies overlap.
inline void fastTanhBlock (float* values, int count) noexcept
{
    int i = 0;
#if KD_FAST_TANH_PAIR_SSE2
    for (; i + 4 <= count; i += 4)
    {
        const auto v = _mm_loadu_ps (values + i);

        // The rational form's hold would turn a NaN into +-1: such groups go
        // through fastTanh, which passes it on.
        if (_mm_movemask_ps (_mm_cmpunord_ps (v, v)) != 0)
        {
            for (int k = i; k < i + 4; ++k)
                values[k] = fastTanh (values[k]);
            continue;
        }

        const auto low = _mm_cvtpd_ps (fasttanhdetail::rationalTanhPair (_mm_cvtps_pd (v)));
        const auto high = _mm_cvtpd_ps (fasttanhdetail::rationalTanhPair (_mm_cvtps_pd (_mm_movehl_ps (v, v))));
        _mm_storeu_ps (values + i, _mm_movelh_ps (low, high));
    }
#endif
    for (; i + 1 < count; i += 2)
        fastTanhPair (values[i], values[i + 1]);
    if (i < count)
        values[i] = fastTanh (values[i]);
}
