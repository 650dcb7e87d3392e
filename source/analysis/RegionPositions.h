#pragma once

#include <cmath>
#include <cstdint>

// Timeline positions of an analysis region move with the sample rate. A position
// becomes llround (position x factor); a result that would not fit a 64-bit
// sample position is refused rather than wrapped.
template <typename Region>
bool scaleRegionPositions (Region& region, double factor) noexcept
{
    // Just below 2^63: every double under this converts to int64 without overflow.
    static constexpr double largestPosition = 9.2e18;

    for (auto* position : { &region.start, &region.end, &region.coreStart, &region.coreEnd })
    {
        const auto scaled = (double) *position * factor;
        if (! std::isfinite (scaled) || std::abs (scaled) >= largestPosition)
            return false;
        *position = (int64_t) std::llround (scaled);
    }
    return true;
}
