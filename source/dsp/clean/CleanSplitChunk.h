#pragma once

#include "dsp/clean/CleanLanes.h"
#include "dsp/clean/CleanSvf.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

// The band split of CleanSplitLanes (a cascade of CleanSvf low-passes, each
// band what the next low-pass leaves, the last band the remainder, channels
// side by side in SIMD lanes) run over a chunk of samples with the filters
// staggered: in one step filter k works on sample t - k. Sample by sample, each
// filter waits for the one before it, and the cascade's latency of eight
// operations per filter, not its arithmetic, sets the pace; staggered, the
// filters of a step are independent and only each filter's own feedback is a
// chain. Every filter does exactly CleanSplitLanes' arithmetic, in registers.
template <size_t numFilters>
class CleanSplitChunk
{
public:
    using Vec = juce::dsp::SIMDRegister<float>;
    static constexpr size_t numBands = numFilters + 1;
    static constexpr size_t lanes = Vec::SIMDNumElements;
    using Bands = std::array<Vec, numBands>;

    void setup (double sampleRate, const std::array<float, numFilters>& cutoffsHz, float resonance, int numChannels)
    {
        for (size_t k = 0; k < numFilters; ++k)
        {
            CleanSvf filter;
            filter.setup (sampleRate, cutoffsHz[k], resonance, 1);
            coefficients[k] = filter.getCoefficients();
        }

        groups.resize (((size_t) juce::jmax (1, numChannels) + lanes - 1) / lanes);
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

    int getNumGroups() const noexcept { return (int) groups.size(); }

    // Splits length samples of the channels in the group's lanes: bands[i]
    // holds inputs[i]'s bands.
    void process (int group, const Vec* inputs, Bands* bands, size_t length) noexcept
    {
        auto& state = groups[(size_t) group];
        auto s1 = state.s1;
        auto s2 = state.s2;
        std::array<Vec, numFilters> g, h, gPlusR2;
        for (size_t k = 0; k < numFilters; ++k)
        {
            g[k] = Vec::expand (coefficients[k].g);
            h[k] = Vec::expand (coefficients[k].h);
            gPlusR2[k] = Vec::expand (coefficients[k].gPlusR2);
        }

        // The last band carries the residual from filter to filter.
        for (size_t i = 0; i < length; ++i)
            bands[i][numFilters] = inputs[i];

        for (size_t t = 0; t < length + numFilters - 1; ++t)
        {
            for (size_t k = 0; k < numFilters; ++k)
            {
                if (t < k || t - k >= length)
                    continue;

                auto& band = bands[t - k];
                Vec& residual = band[numFilters];
                const Vec yHP = (residual - s1[k] * gPlusR2[k] - s2[k]) * h[k];
                const Vec yBP = yHP * g[k] + s1[k];
                s1[k] = yHP * g[k] + yBP;
                const Vec yLP = yBP * g[k] + s2[k];
                s2[k] = yBP * g[k] + yLP;

                band[k] = yLP;
                residual = residual - yLP;
            }
        }

        state.s1 = s1;
        state.s2 = s2;
    }

private:
    struct Group
    {
        std::array<Vec, numFilters> s1, s2;
    };

    std::array<CleanSvf::Coefficients, numFilters> coefficients {};
    std::vector<Group> groups;
};
