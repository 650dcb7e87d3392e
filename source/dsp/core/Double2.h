/*
 * Provides a two-lane double vector with lane-wise arithmetic, comparisons that yield a Mask2, and
 * mask-driven select and keepWhere, so that double-precision recursions run two channels with the
 * same code shape as Float4. With KD_FLOAT4_SSE2 set, each operation maps to one or a few SSE2
 * intrinsics on __m128d; otherwise the same operations run on two plain doubles and bools.
 * Comparisons build the Mask2 that select, keepWhere and any consume. The conversion helpers widen
 * either half of a Float4 to doubles and narrow two Double2 values back into one Float4.
 */
#pragma once

#include "dsp/core/Float4.h"

namespace dspcore
{
// Two doubles processed together: the two channels of a recursion that needs
// double precision (a low-corner biquad, a long sum of squares). Like Float4,
// an SSE2 register with KD_SIMD on and two plain doubles otherwise, with the
// same results bit for bit.
struct Mask2
{
    // The lane index is masked with & 1 in both builds, so any int reads lane 0 or 1 and never
    // goes past the storage.
    bool get (int lane) const noexcept;
    bool any() const noexcept { return get (0) || get (1); }
#if KD_FLOAT4_SSE2
    // SSE2 compares fill each lane with all ones or all zeros; get reads that lane's sign bit
    // through movemask.
    __m128d m;
#else
    bool m[2];
#endif
};

// The double-taking constructors are not explicit, so a plain double converts implicitly to a
// Double2 with both lanes equal.
struct Double2
{
    static constexpr int lanes = 2;

    // Both lanes start at zero.
    Double2() noexcept : Double2 (0.0) {}
    Double2 (double both) noexcept;
    Double2 (double l0, double l1) noexcept;

    static Double2 loadUnaligned (const double* source) noexcept;
    void storeUnaligned (double* destination) const noexcept;
    double get (int lane) const noexcept;

    Double2& operator+= (Double2 other) noexcept { return *this = *this + other; }
    Double2& operator-= (Double2 other) noexcept { return *this = *this - other; }
    Double2& operator*= (Double2 other) noexcept { return *this = *this * other; }

    friend Double2 operator+ (Double2 a, Double2 b) noexcept;
    friend Double2 operator- (Double2 a, Double2 b) noexcept;
    friend Double2 operator* (Double2 a, Double2 b) noexcept;
    friend Double2 operator/ (Double2 a, Double2 b) noexcept;
    // Computed as 0 - a, so negating +0.0 gives +0.0, not -0.0, in both builds.
    friend Double2 operator- (Double2 a) noexcept { return Double2 (0.0) - a; }

#if KD_FLOAT4_SSE2
    explicit Double2 (__m128d lanesValue) noexcept : v (lanesValue) {}
    __m128d v;
#else
    double v[2];
#endif
};

Mask2 operator> (Double2 a, Double2 b) noexcept;
Mask2 operator< (Double2 a, Double2 b) noexcept;

#if KD_FLOAT4_SSE2
inline bool Mask2::get (int lane) const noexcept { return ((_mm_movemask_pd (m) >> (lane & 1)) & 1) != 0; }
inline Double2::Double2 (double both) noexcept : v (_mm_set1_pd (both)) {}
inline Double2::Double2 (double l0, double l1) noexcept : v (_mm_setr_pd (l0, l1)) {}
inline Double2 Double2::loadUnaligned (const double* s) noexcept { return Double2 (_mm_loadu_pd (s)); }
inline void Double2::storeUnaligned (double* d) const noexcept { _mm_storeu_pd (d, v); }
inline double Double2::get (int lane) const noexcept
{
    // unpackhi copies lane 1 into the low position so that cvtsd can read it.
    return (lane & 1) == 0 ? _mm_cvtsd_f64 (v) : _mm_cvtsd_f64 (_mm_unpackhi_pd (v, v));
}
inline Double2 operator+ (Double2 a, Double2 b) noexcept { return Double2 (_mm_add_pd (a.v, b.v)); }
inline Double2 operator- (Double2 a, Double2 b) noexcept { return Double2 (_mm_sub_pd (a.v, b.v)); }
inline Double2 operator* (Double2 a, Double2 b) noexcept { return Double2 (_mm_mul_pd (a.v, b.v)); }
inline Double2 operator/ (Double2 a, Double2 b) noexcept { return Double2 (_mm_div_pd (a.v, b.v)); }
inline Mask2 operator> (Double2 a, Double2 b) noexcept { return { _mm_cmpgt_pd (a.v, b.v) }; }
inline Mask2 operator< (Double2 a, Double2 b) noexcept { return { _mm_cmplt_pd (a.v, b.v) }; }

// Lane-wise; where either operand is NaN the second is returned.
inline Double2 min (Double2 a, Double2 b) noexcept { return Double2 (_mm_min_pd (a.v, b.v)); }
inline Double2 max (Double2 a, Double2 b) noexcept { return Double2 (_mm_max_pd (a.v, b.v)); }
// Clears only the sign bit, so -0.0 becomes +0.0 and a NaN stays a NaN.
inline Double2 abs (Double2 a) noexcept { return Double2 (_mm_andnot_pd (_mm_set1_pd (-0.0), a.v)); }
inline Double2 sqrt (Double2 a) noexcept { return Double2 (_mm_sqrt_pd (a.v)); }
inline Double2 select (Mask2 mask, Double2 whenTrue, Double2 whenFalse) noexcept
{
    return Double2 (_mm_or_pd (_mm_and_pd (mask.m, whenTrue.v), _mm_andnot_pd (mask.m, whenFalse.v)));
}
// ANDing with the all-ones or all-zeros lane pattern leaves x or +0.0, which matches the scalar
// select against 0.0.
inline Double2 keepWhere (Mask2 mask, Double2 x) noexcept { return Double2 (_mm_and_pd (mask.m, x.v)); }
// l0 + l1.
inline double sumOfLanes (Double2 a) noexcept { return _mm_cvtsd_f64 (_mm_add_sd (a.v, _mm_unpackhi_pd (a.v, a.v))); }
// Lanes 0 and 1, or 2 and 3, of four floats widened to double.
inline Double2 lowHalfToDouble (Float4 x) noexcept { return Double2 (_mm_cvtps_pd (x.v)); }
// movehl moves float lanes 2 and 3 down to 0 and 1 before they are widened.
inline Double2 highHalfToDouble (Float4 x) noexcept { return Double2 (_mm_cvtps_pd (_mm_movehl_ps (x.v, x.v))); }
// {low0, low1, high0, high1} rounded to float.
inline Float4 toFloat4 (Double2 low, Double2 high) noexcept
{
    // Each cvtpd_ps leaves its two floats in the low half; movelh joins the two low halves into
    // one Float4.
    return Float4 (_mm_movelh_ps (_mm_cvtpd_ps (low.v), _mm_cvtpd_ps (high.v)));
}
#else
inline bool Mask2::get (int lane) const noexcept { return m[lane & 1]; }
inline Double2::Double2 (double both) noexcept : v { both, both } {}
inline Double2::Double2 (double l0, double l1) noexcept : v { l0, l1 } {}
inline Double2 Double2::loadUnaligned (const double* s) noexcept { return { s[0], s[1] }; }
inline void Double2::storeUnaligned (double* d) const noexcept
{
    d[0] = v[0];
    d[1] = v[1];
}
inline double Double2::get (int lane) const noexcept { return v[lane & 1]; }
inline Double2 operator+ (Double2 a, Double2 b) noexcept { return { a.v[0] + b.v[0], a.v[1] + b.v[1] }; }
inline Double2 operator- (Double2 a, Double2 b) noexcept { return { a.v[0] - b.v[0], a.v[1] - b.v[1] }; }
inline Double2 operator* (Double2 a, Double2 b) noexcept { return { a.v[0] * b.v[0], a.v[1] * b.v[1] }; }
inline Double2 operator/ (Double2 a, Double2 b) noexcept { return { a.v[0] / b.v[0], a.v[1] / b.v[1] }; }
inline Mask2 operator> (Double2 a, Double2 b) noexcept { return { { a.v[0] > b.v[0], a.v[1] > b.v[1] } }; }
inline Mask2 operator< (Double2 a, Double2 b) noexcept { return { { a.v[0] < b.v[0], a.v[1] < b.v[1] } }; }

// When the comparison is false, including whenever a NaN is involved, the second operand is taken,
// as _mm_min_pd and _mm_max_pd do.
inline Double2 min (Double2 a, Double2 b) noexcept { return { a.v[0] < b.v[0] ? a.v[0] : b.v[0], a.v[1] < b.v[1] ? a.v[1] : b.v[1] }; }
inline Double2 max (Double2 a, Double2 b) noexcept { return { a.v[0] > b.v[0] ? a.v[0] : b.v[0], a.v[1] > b.v[1] ? a.v[1] : b.v[1] }; }
inline Double2 abs (Double2 a) noexcept { return { std::fabs (a.v[0]), std::fabs (a.v[1]) }; }
inline Double2 sqrt (Double2 a) noexcept { return { std::sqrt (a.v[0]), std::sqrt (a.v[1]) }; }
inline Double2 select (Mask2 mask, Double2 whenTrue, Double2 whenFalse) noexcept
{
    return { mask.m[0] ? whenTrue.v[0] : whenFalse.v[0], mask.m[1] ? whenTrue.v[1] : whenFalse.v[1] };
}
// The 0.0 converts through Double2 (double both), so lanes whose mask is false become +0.0.
inline Double2 keepWhere (Mask2 mask, Double2 x) noexcept { return select (mask, x, 0.0); }
// A single addition, lane 0 plus lane 1, in the same order as the add_sd path.
inline double sumOfLanes (Double2 a) noexcept { return a.v[0] + a.v[1]; }
inline Double2 lowHalfToDouble (Float4 x) noexcept { return { (double) x.get (0), (double) x.get (1) }; }
inline Double2 highHalfToDouble (Float4 x) noexcept { return { (double) x.get (2), (double) x.get (3) }; }
inline Float4 toFloat4 (Double2 low, Double2 high) noexcept
{
    return { (float) low.v[0], (float) low.v[1], (float) high.v[0], (float) high.v[1] };
}
#endif
} // namespace dspcore
