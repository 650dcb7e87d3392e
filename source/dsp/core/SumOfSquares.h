#pragma once

#include "dsp/core/Double2.h"

namespace dspcore
{
// The sum of the squares of n floats, each squared in double. Four partial
// sums (two samples per double lane, two accumulators) keep the adds from
// waiting on each other; the order of the terms differs from a plain loop by
// double rounding only. A non-finite sample makes the sum non-finite.
inline double sumOfSquares (const float* data, int n) noexcept
{
    Double2 first (0.0), second (0.0);
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const auto v = Float4::loadUnaligned (data + i);
        const auto low = lowHalfToDouble (v), high = highHalfToDouble (v);
        first += low * low;
        second += high * high;
    }

    auto sum = sumOfLanes (first + second);
    for (; i < n; ++i)
        sum += (double) data[i] * data[i];
    return sum;
}
} // namespace dspcore
