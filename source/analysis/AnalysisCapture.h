#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The live capture an analyzer records from the audio thread while the host
// plays: a mono mix of the input and the timeline position of every chunk.
struct AnalysisCapture
{
    struct Chunk
    {
        int64_t captureOffset = 0;
        int64_t transportPosition = 0;
        int32_t sampleCount = 0;
    };

    double sampleRate = 44100.0;
    int channels = 2;
    int64_t capacity = 0;
    std::vector<float> buffer;
    std::vector<Chunk> chunks;
    int64_t capturedLength = 0;

    // Sizes the capture for 60 seconds at the given rate. Storage is reserved
    // here so the audio thread never allocates while appending.
    void configure (double rate, int numChannels)
    {
        sampleRate = rate;
        channels = numChannels;
        capacity = (int64_t) (60.0 * rate);
    }

    void reserveAndEmpty()
    {
        buffer.clear();
        buffer.reserve ((size_t) capacity);
        chunks.clear();
        chunks.reserve ((size_t) (capacity / 16 + 256));
        capturedLength = 0;
    }
};
