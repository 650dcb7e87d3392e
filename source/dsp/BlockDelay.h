#pragma once

#include "dsp/RingCopy.h"

#include <algorithm>
#include <vector>

// A delay of whole samples for blocks of one or more channels: each block goes
// into a ring per channel and comes out the given number of samples late. The
// channels share one write position. prepare sizes the rings; the rest neither
// allocates nor locks, so it runs on the audio thread.
class BlockDelay
{
public:
    // Rings for delays up to maximumDelay samples, taking blocks of up to
    // maximumBlock samples at a time (longer blocks are taken in pieces).
    // Allocates, and starts from silence.
    void prepare (int channels, int maximumDelay, int maximumBlock)
    {
        longestDelay = std::max (0, maximumDelay);
        pieceLength = std::max (1, maximumBlock);
        ringLength = longestDelay + pieceLength;
        rings.assign ((size_t) std::max (0, channels), std::vector<float> ((size_t) ringLength, 0.0f));
        writePosition = 0;
    }

    void clear() noexcept
    {
        for (auto& ring : rings)
            std::fill (ring.begin(), ring.end(), 0.0f);
        writePosition = 0;
    }

    int getNumChannels() const noexcept { return (int) rings.size(); }
    int getMaximumDelay() const noexcept { return longestDelay; }

    // Delays the first numChannels channels of data in place by delay samples
    // (clamped to 0 .. the maximum); channels beyond the rings are left as
    // they are.
    void process (float* const* data, int numChannels, int numSamples, int delay) noexcept
    {
        delay = std::clamp (delay, 0, longestDelay);
        forEachPiece (numSamples, [&] (int offset, int count) {
            const auto read = (writePosition - delay + ringLength) % ringLength;
            for (int ch = 0; ch < std::min (numChannels, getNumChannels()); ++ch)
            {
                auto* ring = rings[(size_t) ch].data();
                copyIntoRing (ring, ringLength, writePosition, data[ch] + offset, count);
                copyOutOfRing (ring, ringLength, read, data[ch] + offset, count);
            }
            writePosition = (writePosition + count) % ringLength;
        });
    }

    // Takes a block in without reading from the ring: afterwards the ring is
    // as process would have left it.
    void write (const float* const* data, int numChannels, int numSamples) noexcept
    {
        forEachPiece (numSamples, [&] (int offset, int count) {
            for (int ch = 0; ch < std::min (numChannels, getNumChannels()); ++ch)
                copyIntoRing (rings[(size_t) ch].data(), ringLength, writePosition, data[ch] + offset, count);
            writePosition = (writePosition + count) % ringLength;
        });
    }

private:
    template <typename Piece>
    void forEachPiece (int numSamples, Piece&& piece) noexcept
    {
        if (rings.empty())
            return;
        for (int offset = 0; offset < numSamples; offset += pieceLength)
            piece (offset, std::min (pieceLength, numSamples - offset));
    }

    std::vector<std::vector<float>> rings;
    int longestDelay = 0, pieceLength = 1, ringLength = 1, writePosition = 0;
};
