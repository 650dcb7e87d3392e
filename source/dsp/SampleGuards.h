#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <limits>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define KD_SAMPLE_GUARDS_SSE2 1
#else
 #define KD_SAMPLE_GUARDS_SSE2 0
#endif

// Sets every sample that is not finite, or whose magnitude is below smallest,
// to 0 and clamps the others to -limit..limit (an infinite limit clamps
// nothing). Four samples at a time with SSE2 where available: the lanes
// compare and clamp exactly as the scalar form does.
inline void guardSamples (float* data, int numSamples, float limit, float smallest = 0.0f) noexcept
{
    int i = 0;

#if KD_SAMPLE_GUARDS_SSE2
    const auto sign = _mm_set1_ps (-0.0f);
    const auto low = _mm_set1_ps (-limit), high = _mm_set1_ps (limit);
    const auto largest = _mm_set1_ps (std::numeric_limits<float>::max()), tiny = _mm_set1_ps (smallest);

    for (; i + 4 <= numSamples; i += 4)
    {
        const auto x = _mm_loadu_ps (data + i);
        const auto magnitude = _mm_andnot_ps (sign, x);
        const auto keep = _mm_and_ps (_mm_cmple_ps (magnitude, largest), _mm_cmpge_ps (magnitude, tiny));
        _mm_storeu_ps (data + i, _mm_and_ps (_mm_min_ps (_mm_max_ps (x, low), high), keep));
    }
#endif

    for (; i < numSamples; ++i)
    {
        const auto x = data[i];
        data[i] = std::isfinite (x) && std::abs (x) >= smallest ? juce::jlimit (-limit, limit, x) : 0.0f;
    }
}
