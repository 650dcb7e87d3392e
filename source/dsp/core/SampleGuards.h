#pragma once

#include "dsp/core/Float4.h"

#include <cmath>
#include <type_traits>

namespace dspcore
{
// x, or 0 when x is not finite.
inline float finiteOrZero (float x) noexcept
{
    return std::isfinite (x) ? x : 0.0f;
}

// Sets every sample that is not finite, or whose magnitude is below smallest,
// to 0 and holds the others within -limit..limit (an infinite limit holds
// nothing). Four samples at a time; the tail runs the same steps on floats,
// so a sample's fate does not depend on where it sits in the block.
inline void guardSamples (float* data, int numSamples, float limit, float smallest = 0.0f) noexcept
{
    const auto guard = [limit, smallest] (auto x)
    {
        using T = decltype (x);
        const auto magnitude = abs (x);
        const auto keep = [&]
        {
            if constexpr (std::is_same_v<T, float>)
                return isFinite (x) && magnitude >= smallest;
            else
                return isFinite (x) & (magnitude >= T (smallest));
        }();
        return keepWhere (keep, min (max (x, T (-limit)), T (limit)));
    };

    int i = 0;
    for (; i + 4 <= numSamples; i += 4)
        guard (Float4::loadUnaligned (data + i)).storeUnaligned (data + i);
    for (; i < numSamples; ++i)
        data[i] = guard (data[i]);
}
} // namespace dspcore
