#pragma once

#include "analysis/CaptureChunk.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

// Up to 60 seconds of the voice as a mono recording tied to the host timeline:
// the samples and one chunk per appended block. The audio thread appends while
// its analyzer is idle; prepare sizes and touches every byte it may write, so
// appending never allocates or takes a page fault.
struct AnalysisCapture
{
    static constexpr double seconds = 60.0;

    double captureRate = 44100.0;
    int32_t channelCount = 2;
    int64_t capacity = 0;   // samples the live capture may hold
    size_t chunkLimit = 0;  // chunks the live capture may hold
    std::vector<float> samples;
    std::vector<CaptureChunk> chunks;
    int64_t writtenCount = 0;

    // The sizing half of a prepare: rate, channel count and capacity. Done even
    // while an analysis runs, which must then leave the storage alone.
    void setFormat (double rate, int numChannels) noexcept
    {
        captureRate = rate;
        channelCount = std::max (1, numChannels);
        capacity = rate > 0.0 ? (int64_t) (rate * seconds) : 0;
        chunkLimit = (size_t) (capacity / 16 + 256);
    }

    // Reserves room for the capacity and empties the capture. Growing each array
    // to its full size once writes every page, so the first minute of playback
    // finds them resident.
    void reserveAndEmpty()
    {
        touch (samples, (size_t) capacity);
        touch (chunks, chunkLimit);
        writtenCount = 0;
    }

    // Audio thread: appends the block's mono mix (channel 0 alone, or the mean of
    // channels 0 and 1) and its timeline position. A negative position, a block
    // past the capacity or a full chunk list drops the whole block.
    template <typename Buffer>
    bool append (const Buffer& block, int64_t position) noexcept
    {
        const int n = block.getNumSamples();
        if (position < 0 || n <= 0 || block.getNumChannels() <= 0)
            return false;

        if (writtenCount + n > capacity || chunks.size() >= chunkLimit || chunks.size() >= chunks.capacity()
            || samples.size() + (size_t) n > samples.capacity())
            return false;

        chunks.push_back ({ writtenCount, position, (int32_t) n });

        const auto* left = block.getReadPointer (0);
        if (block.getNumChannels() > 1)
        {
            const auto* right = block.getReadPointer (1);
            for (int i = 0; i < n; ++i)
                samples.push_back ((left[i] + right[i]) * 0.5f);
        }
        else
        {
            samples.insert (samples.end(), left, left + n);
        }

        writtenCount += n;
        return true;
    }

    // Timeline position of a capture offset: through the first chunk that holds
    // it, else extrapolated from the last chunk; -1 without chunks.
    int64_t captureToTransport (int64_t offset) const noexcept
    {
        if (chunks.empty())
            return -1;

        for (const auto& chunk : chunks)
            if (chunk.captureOffset <= offset && offset < chunk.captureOffset + chunk.numSamples)
                return offset + chunk.transportPos - chunk.captureOffset;

        return chunks.back().transportPos + offset - chunks.back().captureOffset;
    }

    // The mirror of captureToTransport.
    int64_t transportToCapture (int64_t position) const noexcept
    {
        if (chunks.empty())
            return -1;

        for (const auto& chunk : chunks)
            if (chunk.transportPos <= position && position < chunk.transportPos + chunk.numSamples)
                return position + chunk.captureOffset - chunk.transportPos;

        return chunks.back().captureOffset + position - chunks.back().transportPos;
    }

private:
    template <typename Item>
    static void touch (std::vector<Item>& items, size_t size)
    {
        items.clear();
        items.reserve (size);
        items.resize (size);
        items.clear();
    }
};
