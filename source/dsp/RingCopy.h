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

// Writes n samples (any number) into the ring from position start on, as a
// delay running over them would, without reading: the ring keeps the last
// ringLength of them. Returns the write position after them.
inline int feedRing (float* ring, int ringLength, int start, const float* data, int n) noexcept
{
    const auto kept = std::min (n, ringLength);
    const auto from = (start + (n - kept)) % ringLength;
    copyIntoRing (ring, ringLength, from, data + (n - kept), kept);
    return (start + n) % ringLength;
}
