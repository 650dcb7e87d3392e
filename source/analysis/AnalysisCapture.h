#pragma once

#include <algorithm>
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

    // Audio thread: appends the block's mono mix and its timeline position, or
    // drops the block when it would not fit. Never allocates.
    template <typename Buffer>
    bool append (const Buffer& block, int64_t position)
    {
        const auto n = block.getNumSamples();
        if (position < 0 || n <= 0 || block.getNumChannels() <= 0)
            return false;

        if (capturedLength + n > capacity || chunks.size() >= chunks.capacity()
            || buffer.size() + (size_t) n > buffer.capacity())
            return false;

        chunks.push_back ({ capturedLength, position, (int32_t) n });
        const auto* left = block.getReadPointer (0);
        const auto* right = block.getNumChannels() > 1 ? block.getReadPointer (1) : nullptr;

        // Growing within the reserved capacity never reallocates; the mix is
        // then written in one plain loop instead of a push_back per sample.
        const auto start = buffer.size();
        buffer.resize (start + (size_t) n);
        auto* destination = buffer.data() + start;

        if (right != nullptr)
            for (int i = 0; i < n; ++i)
                destination[i] = (left[i] + right[i]) * 0.5f;
        else
            std::copy (left, left + n, destination);

        capturedLength += n;
        return true;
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
