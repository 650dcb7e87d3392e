#pragma once

#include <vector>

// A ring of the last seconds of captured input: samples are appended in
// order, the oldest are overwritten once the ring is full, and the newest
// samples can be copied out oldest first. Message thread only.
class CaptureHistory
{
public:
    // The capacity for a rate: the nearest integer to seconds x rate,
    // limited to 1..maxSamples.
    static int capacityFor (double sampleRate, double seconds, int maxSamples);

    // A new capacity empties the ring; the same capacity keeps it.
    void setCapacity (int newCapacity);

    void append (const float* samples, int count);

    // Copies the newest count samples (at most size()) oldest first into
    // destination and returns how many were copied.
    int copyNewest (float* destination, int count) const;

    int capacity() const noexcept { return (int) ring.size(); }
    int size() const noexcept { return held; }

private:
    std::vector<float> ring;
    int writeIndex = 0;
    int held = 0;
};
