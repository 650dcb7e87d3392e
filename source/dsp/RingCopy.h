#pragma once

#include <algorithm>

// Block copies into and out of a ring buffer of ringLength samples.

// Copies n <= ringLength samples into the ring from position start on, wrapping once.
inline void copyIntoRing (float* ring, int ringLength, int start, const float* data, int n) noexcept
{
    const auto first = std::min (n, ringLength - start);
    std::copy (data, data + first, ring + start);
    std::copy (data + first, data + n, ring);
}

// Copies n <= ringLength samples out of the ring from position start on, wrapping once.
inline void copyOutOfRing (const float* ring, int ringLength, int start, float* data, int n) noexcept
{
    const auto first = std::min (n, ringLength - start);
    std::copy (ring + start, ring + start + first, data);
    std::copy (ring, ring + n - first, data + first);
}
