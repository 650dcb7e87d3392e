#pragma once

#include "dsp/core/BiquadCascade.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <vector>

// A cascade of second-order sections with the same coefficients on every
// channel, run over a block with four channels side by side in the lanes of
// one BiquadCascade, so the lanes and the sections overlap instead of each
// filter waiting on its own feedback every sample. Lanes past the block's
// channels run on silence. Tiny states are flushed once per block.
template <int numSections>
class CleanFilterCascade
{
public:
    using Float4 = dspcore::Float4;

    void prepare (int numChannels)
    {
        groups.resize ((size_t) ((std::max (1, numChannels) + Float4::lanes - 1) / Float4::lanes));
        reset();
    }

    void reset() noexcept
    {
        for (auto& group : groups)
            group.reset();
    }

    void setCoefficients (int section, const dspcore::BiquadCoefficients& c) noexcept
    {
        for (auto& group : groups)
            group.section (section).setCoefficients (c);
    }

    // Runs the block's channels (at most the prepared count) through the cascade in place.
    void process (const juce::dsp::AudioBlock<float>& block) noexcept
    {
        const int channels = std::min ((int) block.getNumChannels(), (int) groups.size() * Float4::lanes);
        const auto n = block.getNumSamples();

        for (int group = 0, first = 0; first < channels; ++group, first += Float4::lanes)
        {
            const int count = std::min (Float4::lanes, channels - first);
            auto& cascade = groups[(size_t) group];
            float* data[Float4::lanes] {};
            for (int j = 0; j < count; ++j)
                data[j] = block.getChannelPointer ((size_t) (first + j));

            for (size_t i = 0; i < n; ++i)
            {
                float x[Float4::lanes] {};
                for (int j = 0; j < count; ++j)
                    x[j] = data[j][i];

                // Assembled from the values, not loaded from x: a whole load of
                // lanes just stored one by one would stall on store forwarding.
                alignas (16) float y[Float4::lanes];
                cascade.processSample (Float4 (x[0], x[1], x[2], x[3])).store (y);
                for (int j = 0; j < count; ++j)
                    data[j][i] = y[j];
            }

            cascade.flushTinyState();
        }
    }

private:
    std::vector<dspcore::BiquadCascade<Float4, numSections>> groups;
};
