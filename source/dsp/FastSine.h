#pragma once

#include <algorithm>

// The sine of a float phase for low-frequency oscillators, inline and free of
// branches so a loop over many phases vectorises. The phase is reduced to
// [-pi/2, pi/2] and summed as the Taylor series to r^13 (truncation below
// 7e-10); the float steps of the reduction bound the absolute error by about
// 2.5e-7 for phases up to a few thousand radians.
inline float lfoSine (float phase) noexcept
{
    static constexpr float inverseTwoPi = 0.159154943f;
    // 2 pi in two parts: the high part has 8 significant bits, so k * twoPiHigh
    // is exact for every k below 2^16.
    static constexpr float twoPiHigh = 6.28125f;
    static constexpr float twoPiLow = 0.00193530717958647692f;
    static constexpr float pi = 3.14159265358979f;
    // Adding and subtracting 1.5 * 2^23 rounds a float below 2^22 to the nearest integer.
    static constexpr float roundingShift = 12582912.0f;

    const auto turns = (phase * inverseTwoPi + roundingShift) - roundingShift;
    auto r = (phase - turns * twoPiHigh) - turns * twoPiLow;

    // sin r = sin (pi - r) = sin (-pi - r) folds the outer quarters onto the
    // inner half: min and max pick the folded value exactly where it is the
    // one inside [-pi/2, pi/2], and unlike a branch they vectorise.
    r = std::max (std::min (r, pi - r), -pi - r);

    const auto r2 = r * r;
    return r
           * (1.0f
              + r2
                    * (-1.0f / 6.0f
                       + r2
                             * (1.0f / 120.0f
                                + r2
                                      * (-1.0f / 5040.0f
                                         + r2
                                               * (1.0f / 362880.0f
                                                  + r2 * (-1.0f / 39916800.0f + r2 * (1.0f / 6227020800.0f)))))));
}
