/*
 * Keeps a fixed-size ring of recent samples. setCapacity sizes and empties it, append writes
 * forward from writeIndex over the oldest samples, and copyNewest reads back from held samples
 * behind writeIndex.
 */
#include "gui/sections/CaptureHistory.h"

#include <algorithm>
#include <cmath>

int CaptureHistory::capacityFor (double sampleRate, double seconds, int maxSamples)
{
    // For example, 48000 Hz for 2.5 s wants 120000, which the clamp then holds to 1..maxSamples.
    const auto wanted = std::llround (seconds * sampleRate);
    return (int) std::clamp<long long> (wanted, 1, maxSamples);
}

void CaptureHistory::setCapacity (int newCapacity)
{
    if (newCapacity == capacity())
        return;
    // A negative capacity gives an empty ring, which append then ignores.
    ring.assign ((size_t) std::max (newCapacity, 0), 0.0f);
    ring.shrink_to_fit();
    writeIndex = 0;
    held = 0;
}

void CaptureHistory::append (const float* samples, int count)
{
    const int cap = capacity();
    if (cap == 0)
        return;
    for (int i = 0; i < count; ++i)
    {
        ring[(size_t) writeIndex] = samples[i];
        writeIndex = (writeIndex + 1) % cap;
    }
    // A count of zero or less adds nothing and leaves held unchanged.
    held = std::min (cap, held + std::max (count, 0));
}

int CaptureHistory::copyNewest (float* destination, int count) const
{
    const int cap = capacity();
    const int n = std::clamp (count, 0, held);
    if (n == 0)
        return 0;
    // With cap 8, writeIndex 2 and n 5, the start is 5, and the reads go 5, 6, 7, 0, 1.
    int index = ((writeIndex - n) % cap + cap) % cap;
    for (int i = 0; i < n; ++i)
    {
        destination[i] = ring[(size_t) index];
        index = index + 1 == cap ? 0 : index + 1;
    }
    return n;
}
