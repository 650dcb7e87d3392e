#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

// Adds a Clean stage's removed signal into Clean's delta buffer. begin() takes
// the write pointers for one block, which also marks the buffer as not clear;
// with no buffer, or one shorter than the block, nothing is written.
class CleanDeltaWriter
{
public:
    static constexpr int maxChannels = 8;

    void begin (juce::AudioBuffer<float>* buffer, size_t numSamples) noexcept
    {
        count = 0;
        if (buffer == nullptr || (size_t) buffer->getNumSamples() < numSamples)
            return;

        count = std::min (buffer->getNumChannels(), maxChannels);
        for (int c = 0; c < count; ++c)
            channels[(size_t) c] = buffer->getWritePointer (c);
    }

    void add (int channel, size_t index, float removed) noexcept
    {
        if (channel < count)
            channels[(size_t) channel][index] += removed;
    }

private:
    std::array<float*, maxChannels> channels {};
    int count = 0;
};
