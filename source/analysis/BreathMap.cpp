/*
 * Finds the region holding a timeline position by binary search on start, then shapes that
 * region's confidence with smoothstep fades at both ends.
 */
#include "analysis/BreathMap.h"

#include <algorithm>
#include <cmath>

namespace
{
// 3x² − 2x³ rises from 0 at 0 to 1 at 1 with zero slope at both ends; 0.5 maps to 0.5.
float smoothstep (float x) noexcept
{
    return (3.0f - 2.0f * x) * (x * x);
}
} // namespace

float BreathMap::weightAt (int64_t position) const noexcept
{
    static constexpr int64_t minimumFadeIn = 96;
    static constexpr int64_t minimumFadeOut = 128;

    // The last region starting at or before the position.
    const auto after = std::upper_bound (regions.begin(), regions.end(), position,
                                         [] (int64_t p, const BreathRegion& r) { return p < r.start; });
    if (after == regions.begin())
        return 0.0f;

    const auto& region = *(after - 1);
    // Positions before the first region, or past the end of the last region that starts at or
    // before them, weigh 0.
    if (position < region.start || position >= region.end)
        return 0.0f;

    int64_t fadeIn = std::max (minimumFadeIn, region.coreStart - region.start);
    int64_t fadeOut = std::max (minimumFadeOut, region.end - region.coreEnd);
    const int64_t length = region.end - region.start;

    // Example: length 150 with fades 96 + 128 = 224 gives share 0.67, fadeIn round(64.3) = 64 and
    // fadeOut 86, so the two fades together fill the region.
    if (fadeIn + fadeOut > length)
    {
        const float share = (float) length / (float) (fadeIn + fadeOut);
        fadeIn = std::max ((int64_t) 1, (int64_t) std::round (share * (float) fadeIn));
        fadeOut = length - fadeIn;
    }

    if (position < region.start + fadeIn)
        return smoothstep ((float) (position - region.start) / (float) fadeIn) * region.confidence;

    if (position < region.end - fadeOut)
        return region.confidence;

    // The fade-out is measured from the exclusive end, so end − 1 still has a small weight above
    // 0.
    return smoothstep ((float) (region.end - position) / (float) fadeOut) * region.confidence;
}
