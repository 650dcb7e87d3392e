#pragma once

#include "dsp/clean/CleanSvf.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

// The Denoiser's band split: the cascade of CleanSplitLanes (each band is what
// the next CleanSvf low-pass leaves, the last band the remainder, one channel
// per SIMD lane) run over a list of samples in one call. The coefficients are
// kept as whole registers and the filter states stay in registers from one
// sample to the next, instead of being broadcast, loaded and stored for each.
// Each lane computes exactly what CleanSplitLanes computes for it.
template <size_t numFilters>
class DenoiserSplit
{
public:
    using Vec = juce::dsp::SIMDRegister<float>;
    static constexpr size_t numBands = numFilters + 1;
    static constexpr size_t lanes = Vec::SIMDNumElements;
    using Bands = std::array<Vec, numBands>;

    void setup (double sampleRate, const std::array<float, numFilters>& cutoffsHz, float resonance, int numGroups)
    {
        for (size_t k = 0; k < numFilters; ++k)
        {
            CleanSvf filter;
            filter.setup (sampleRate, cutoffsHz[k], resonance, 1);
            const auto c = filter.getCoefficients();
            coefficients[k] = { Vec::expand (c.g), Vec::expand (c.h), Vec::expand (c.gPlusR2) };
        }

        groups.resize ((size_t) juce::jmax (1, numGroups));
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

    // Splits in[slots[j]] into out[slots[j]] for j in [0, count), in order.
    void process (int group, const Vec* in, Bands* out, const int* slots, int count) noexcept
    {
        auto& state = groups[(size_t) group];
        auto s1 = state.s1;
        auto s2 = state.s2;

        for (int j = 0; j < count; ++j)
        {
            auto& bands = out[slots[j]];
            Vec residual = in[slots[j]];

            for (size_t k = 0; k < numFilters; ++k)
            {
                const auto& c = coefficients[k];
                const Vec yHP = (residual - s1[k] * c.gPlusR2 - s2[k]) * c.h;
                const Vec yBP = yHP * c.g + s1[k];
                s1[k] = yHP * c.g + yBP;
                const Vec yLP = yBP * c.g + s2[k];
                s2[k] = yBP * c.g + yLP;

                bands[k] = yLP;
                residual = residual - yLP;
            }

            bands[numFilters] = residual;
        }

        state.s1 = s1;
        state.s2 = s2;
    }

private:
    struct Coefficients
    {
        Vec g, h, gPlusR2;
    };

    struct Group
    {
        std::array<Vec, numFilters> s1, s2;
    };

    std::array<Coefficients, numFilters> coefficients {};
    std::vector<Group> groups;
};
