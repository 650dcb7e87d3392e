#pragma once

#include "dsp/core/Float4.h"

#include <cmath>

namespace dspcore
{
// The hyperbolic tangent in two tiers.
//
// exactTanh: computed in double and rounded once, so correctly rounded but for
// arguments within about 1e-16 of a rounding boundary. For analysis, designs
// and reference values, not per-sample loops.
inline float exactTanh (float x) noexcept { return (float) std::tanh ((double) x); }

inline Float4 exactTanh (Float4 x) noexcept
{
    return { exactTanh (x.get (0)), exactTanh (x.get (1)), exactTanh (x.get (2)), exactTanh (x.get (3)) };
}

// fastTanh: x P(x^2) / Q(x^2), a minimax rational of degree 5 over 5 in x^2 on
// |x| <= 9.1 (relative error below 5e-11 in exact arithmetic), evaluated in
// float in Estrin's order. Every coefficient is positive, so nothing cancels:
// the float result stays within 4e-7 relative of tanh x for every argument.
// Beyond +-9.1 the argument is held there, where tanh rounds to +-1 in float.
// A NaN passes through. The float and the lane forms run the same steps, so a
// value's tanh does not depend on the lane or block position it sits in.
namespace tanhRational
{
static constexpr double limit = 9.1;
static constexpr double p[] = { 0.9999999999599395,    0.1409655703729292,     0.004422411498763234,
                                4.2182361944451106e-05, 1.1064934952323669e-07, 3.641396772028242e-11 };
static constexpr double q[] = { 1.0,                    0.47429890326685115,   0.029188713385354715,
                                0.0005001530520368662,  2.595349663433012e-06, 2.931603425962186e-09 };
} // namespace tanhRational

template <typename T>
inline T fastTanh (T x) noexcept
{
    using namespace tanhRational;
    static constexpr auto limitF = (float) limit;
    // x as the second operand of min and max, which return it when it is NaN.
    const auto held = max (T (-limitF), min (T (limitF), x));
    const auto z = min (x * x, T (limitF * limitF));
    const auto z2 = z * z;
    const auto z4 = z2 * z2;
    const auto pair = [&] (const double* c, int i) { return T ((float) c[i]) + z * T ((float) c[i + 1]); };
    const auto estrin = [&] (const double* c) { return (pair (c, 0) + z2 * pair (c, 2)) + z4 * pair (c, 4); };
    return held * estrin (p) / estrin (q);
}

// values[i] = fastTanh (values[i]) * scale for count values, four at a time.
inline void fastTanhBlock (float* values, int count, float scale = 1.0f) noexcept
{
    int i = 0;
    for (; i + 4 <= count; i += 4)
        (fastTanh (Float4::loadUnaligned (values + i)) * scale).storeUnaligned (values + i);
    for (; i < count; ++i)
        values[i] = fastTanh (values[i]) * scale;
}
} // namespace dspcore
