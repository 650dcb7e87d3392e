#pragma once

#include "dsp/FastTanh.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
 #include <emmintrin.h>
 #define KD_FLOAT_TANH_SSE2 1
#endif

// tanh in float arithmetic, for shapers that take many tanh of independent
// values: tanhRational's x P(x^2) / Q(x^2) (relative error 5e-11 in exact
// arithmetic) with its coefficients rounded to float and every step in float.
// All coefficients are positive, so nothing cancels and the float rounding
// stays within about 3e-7 of tanh x (a few units in the last place) for every
// argument; beyond +-9.1 the argument is held there, where tanh rounds to +-1
// in float. The scalar form takes the same steps in the same order as the
// four-lane one, so a value's tanh does not depend on where it sits in a block.
namespace floattanhdetail
{
static constexpr float limit = (float) tanhRational::limit;
static constexpr float p0 = (float) tanhRational::p0, p1 = (float) tanhRational::p1, p2 = (float) tanhRational::p2,
                       p3 = (float) tanhRational::p3, p4 = (float) tanhRational::p4, p5 = (float) tanhRational::p5;
static constexpr float q0 = (float) tanhRational::q0, q1 = (float) tanhRational::q1, q2 = (float) tanhRational::q2,
                       q3 = (float) tanhRational::q3, q4 = (float) tanhRational::q4, q5 = (float) tanhRational::q5;
} // namespace floattanhdetail

inline float floatTanh (float x) noexcept
{
    using namespace floattanhdetail;
    const auto held = std::max (std::min (x, limit), -limit);
    const auto z = std::min (x * x, limit * limit);
    const auto z2 = z * z;
    const auto z4 = z2 * z2;
    const auto p = ((p0 + z * p1) + z2 * (p2 + z * p3)) + z4 * (p4 + z * p5);
    const auto q = ((q0 + z * q1) + z2 * (q2 + z * q3)) + z4 * (q4 + z * q5);
    return held * p / q;
}

#if KD_FLOAT_TANH_SSE2
inline __m128 floatTanh (__m128 x) noexcept
{
    using namespace floattanhdetail;
    const auto set = [] (float v) { return _mm_set1_ps (v); };
    // x as the second operand of min and max, which return it when it is NaN:
    // a NaN passes through as in the scalar form.
    const auto held = _mm_max_ps (set (-limit), _mm_min_ps (set (limit), x));
    const auto z = _mm_min_ps (_mm_mul_ps (x, x), set (limit * limit));
    const auto z2 = _mm_mul_ps (z, z);
    const auto z4 = _mm_mul_ps (z2, z2);
    const auto pair = [&] (float c0, float c1) { return _mm_add_ps (set (c0), _mm_mul_ps (z, set (c1))); };
    const auto estrin = [&] (__m128 a, __m128 b, __m128 c)
    { return _mm_add_ps (_mm_add_ps (a, _mm_mul_ps (z2, b)), _mm_mul_ps (z4, c)); };

    const auto p = estrin (pair (p0, p1), pair (p2, p3), pair (p4, p5));
    const auto q = estrin (pair (q0, q1), pair (q2, q3), pair (q4, q5));
    return _mm_div_ps (_mm_mul_ps (held, p), q);
}
#endif

// floatTanh of each value of an array times scale, in place, four at a time
// where SSE2 is there: the scaling rides along the tanh's pass over the array.
inline void floatTanhBlock (float* values, int count, float scale = 1.0f) noexcept
{
    int i = 0;
#if KD_FLOAT_TANH_SSE2
    const auto scaleVector = _mm_set1_ps (scale);
    for (; i + 4 <= count; i += 4)
        _mm_storeu_ps (values + i, _mm_mul_ps (floatTanh (_mm_loadu_ps (values + i)), scaleVector));
#endif
    for (; i < count; ++i)
        values[i] = floatTanh (values[i]) * scale;
}
