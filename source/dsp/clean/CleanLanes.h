#pragma once

#include <juce_dsp/juce_dsp.h>

// Helpers for running channels side by side in SIMD lanes.
namespace cleanLanes
{
using Vec = juce::dsp::SIMDRegister<float>;
constexpr int width = (int) Vec::SIMDNumElements;

// A register holding values[0 .. count) with the other lanes zero. On SSE it is
// assembled from scalar loads: loading it whole from lanes just stored one by
// one would stall on store forwarding every sample.
inline Vec gather (const float* values, int count) noexcept
{
#if JUCE_USE_SIMD && defined(__SSE2__)
    switch (count)
    {
        case 1: return Vec (_mm_set_ss (values[0]));
        case 2: return Vec (_mm_setr_ps (values[0], values[1], 0.0f, 0.0f));
        case 3: return Vec (_mm_setr_ps (values[0], values[1], values[2], 0.0f));
        default: return Vec (_mm_setr_ps (values[0], values[1], values[2], values[3]));
    }
#else
    alignas (Vec::SIMDRegisterSize) float lanes[width] {};
    for (int j = 0; j < count && j < width; ++j)
        lanes[j] = values[j];
    return Vec::fromRawArray (lanes);
#endif
}
} // namespace cleanLanes
