#pragma once

#include "dsp/core/Float4.h"
#include "dsp/core/Tanh.h"

// The tape saturator's asymmetric shape, tanh (0.78 x) for x >= 0 and
// tanh (0.84 x) below, in float lanes laid out as [a, b, a, b]: lanes 0 and
// 1 evaluate the positive side's curve and lanes 2 and 3 the negative side's,
// each on its own copy of the pair, so that the choice by sign comes after
// the division instead of a scaling before it, off the recursion's path.
// Each curve is tanhRational's t P(t^2) / Q(t^2) on |t| <= 9.1 (tanh rounds
// to +-1 in float beyond; the argument is held there), with the side's scale
// folded into the coefficients. Relative error below 4e-7 over the whole
// range, the float evaluation included.
namespace tapetanh
{
namespace detail
{
    static constexpr double positiveScale = 0.78, negativeScale = 0.84;
    // Where the scaled argument reaches tanh's float saturation, and the rational's coefficients.
    static constexpr double limit = dspcore::tanhRational::limit;
    static constexpr int terms = 6;
    static constexpr const double* p = dspcore::tanhRational::p;
    static constexpr const double* q = dspcore::tanhRational::q;

    constexpr double power (double x, int n) { return n == 0 ? 1.0 : x * power (x, n - 1); }

    // A coefficient with the scale folded in, for the positive and negative lanes.
    struct Lanes
    {
        alignas (16) float v[4];
    };
    constexpr Lanes lanes (double c, int scalePower)
    {
        const auto positive = (float) (c * power (positiveScale, scalePower));
        const auto negative = (float) (c * power (negativeScale, scalePower));
        return { { positive, positive, negative, negative } };
    }

    // t P(t^2) with t = s x: the coefficient of x^(2i+1) carries s^(2i+1).
    static constexpr Lanes numerator[terms] = { lanes (p[0], 1), lanes (p[1], 3), lanes (p[2], 5),
                                                lanes (p[3], 7), lanes (p[4], 9), lanes (p[5], 11) };
    // Q(t^2): the coefficient of x^(2i) carries s^(2i).
    static constexpr Lanes denominator[terms] = { lanes (q[0], 0), lanes (q[1], 2), lanes (q[2], 4),
                                                  lanes (q[3], 6), lanes (q[4], 8), lanes (q[5], 10) };
    static constexpr Lanes held = { { (float) (limit / positiveScale), (float) (limit / positiveScale),
                                      (float) (limit / negativeScale), (float) (limit / negativeScale) } };
    static constexpr Lanes heldSquare = { { (float) (limit / positiveScale * (limit / positiveScale)),
                                            (float) (limit / positiveScale * (limit / positiveScale)),
                                            (float) (limit / negativeScale * (limit / negativeScale)),
                                            (float) (limit / negativeScale * (limit / negativeScale)) } };

    inline dspcore::Float4 load (const Lanes& l) noexcept { return dspcore::Float4::load (l.v); }
} // namespace detail

// x >= 0 ? tanh (0.78 x) : tanh (0.84 x) of a pair held as [a, b, a, b],
// returned in the same layout.
// With a scale, the result is scale times the tanh, formed on the
// numerator's branch, which waits less long than the denominator's.
inline dspcore::Float4 asymmetricTanh (dspcore::Float4 x, dspcore::Float4 scale = 1.0f) noexcept
{
    using namespace detail;
    using dspcore::Float4;
    const auto bound = load (held);
    const auto t = dspcore::max (dspcore::min (x, bound), Float4 (0.0f) - bound);
    // x^2 held at the bound's square: rounding is monotonic, so it reaches
    // that square exactly when |x| passes the bound, with one step on the path.
    const auto z = dspcore::min (x * x, load (heldSquare));
    const auto z2 = z * z;
    const auto z4 = z2 * z2;
    // Estrin's order: three pairs joined by z^2 and z^4.
    const auto estrin = [&] (const Lanes* c)
    {
        const auto pair = [&] (int i) { return load (c[i]) + z * load (c[i + 1]); };
        return (pair (0) + z2 * pair (2)) + z4 * pair (4);
    };
    const auto shaped = ((scale * t) * estrin (numerator)) / estrin (denominator);

    // Lanes 0 and 1 keep their own curve where x >= 0, lanes 2 and 3 where
    // x < 0; the others take it from the lane of the other half.
    const auto negativeHalf = Float4 (1.0f, 1.0f, -1.0f, -1.0f) < Float4 (0.0f);
    const auto own = (x >= Float4 (0.0f)) ^ negativeHalf;
    return dspcore::select (own, shaped, dspcore::swapHalves (shaped));
}

} // namespace tapetanh
