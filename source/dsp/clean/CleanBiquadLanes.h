#pragma once

#include "dsp/clean/CleanLanes.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

// A cascade of second-order filters with the arithmetic of juce::dsp::IIR::Filter
// (transposed direct form II, states snapped to zero at the end of each block),
// run over several channels side by side, one per SIMD lane, and through all
// stages of the cascade in one pass. One filter per pass and channel, as the
// framework's filters run, leaves each stage waiting on its own feedback every
// sample; here the lanes and stages overlap. Each lane computes exactly what
// the framework's filter computes for its channel.
template <size_t numFilters>
class CleanBiquadLanes
{
public:
    using Vec = juce::dsp::SIMDRegister<float>;
    static constexpr int lanes = (int) Vec::SIMDNumElements;

    // Normalised coefficients {b0, b1, b2, a1, a2}.
    using Coefficients = std::array<float, 5>;

    void prepare (int numChannels)
    {
        groups.resize ((size_t) ((juce::jmax (1, numChannels) + lanes - 1) / lanes));
        reset();
    }

    void reset() noexcept
    {
        for (auto& group : groups)
        {
            group.s1.fill (Vec::expand (0.0f));
            group.s2.fill (Vec::expand (0.0f));
        }
    }

    void setCoefficients (size_t filter, const Coefficients& c) noexcept { coefficients[filter] = c; }

    // Runs the block's channels (at most the prepared count) through the cascade in place.
    void process (const juce::dsp::AudioBlock<float>& block) noexcept
    {
        const int channels = juce::jmin ((int) block.getNumChannels(), (int) groups.size() * lanes);
        const auto n = block.getNumSamples();

        for (int group = 0, first = 0; first < channels; ++group, first += lanes)
        {
            const int count = juce::jmin (lanes, channels - first);
            auto& state = groups[(size_t) group];
            std::array<float*, (size_t) lanes> data {};
            for (int j = 0; j < count; ++j)
                data[(size_t) j] = block.getChannelPointer ((size_t) (first + j));

            for (size_t i = 0; i < n; ++i)
            {
                alignas (Vec::SIMDRegisterSize) float x[lanes] {};
                for (int j = 0; j < count; ++j)
                    x[j] = data[(size_t) j][i];

                Vec signal = cleanLanes::gather (x, count);
                for (size_t k = 0; k < numFilters; ++k)
                {
                    const auto& c = coefficients[k];
                    const Vec output = signal * c[0] + state.s1[k];
                    state.s1[k] = signal * c[1] - output * c[3] + state.s2[k];
                    state.s2[k] = signal * c[2] - output * c[4];
                    signal = output;
                }

                signal.copyToRawArray (x);
                for (int j = 0; j < count; ++j)
                    data[(size_t) j][i] = x[j];
            }

            for (size_t k = 0; k < numFilters; ++k)
            {
                snapToZero (state.s1[k]);
                snapToZero (state.s2[k]);
            }
        }
    }

private:
    static void snapToZero (Vec& v) noexcept
    {
        alignas (Vec::SIMDRegisterSize) float values[lanes];
        v.copyToRawArray (values);
        for (auto& value : values)
            juce::dsp::util::snapToZero (value);
        v = Vec::fromRawArray (values);
    }

    struct Group
    {
        std::array<Vec, numFilters> s1, s2;
    };

    std::array<Coefficients, numFilters> coefficients {};
    std::vector<Group> groups;
};
