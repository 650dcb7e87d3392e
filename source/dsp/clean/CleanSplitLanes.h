#pragma once

#include "dsp/clean/CleanLanes.h"
#include "dsp/clean/CleanSvf.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

// A band split by a cascade of CleanSvf low-passes (each band is what the next
// low-pass leaves, the last band the remainder), for several channels side by
// side: each SIMD lane carries one channel, so one instruction filters them
// all. Each lane computes exactly what the scalar filter computes for it;
// lanes past the block's channels run on silence.
template <size_t numFilters>
class CleanSplitLanes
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

    // Splits one sample of the channels in the group's lanes.
    Bands process (int group, Vec x) noexcept
    {
        auto& state = groups[(size_t) group];
        Bands out;
        Vec residual = x;

        for (size_t k = 0; k < numFilters; ++k)
        {
            const auto& c = coefficients[k];
            Vec& s1 = state.s1[k];
            Vec& s2 = state.s2[k];

            const Vec yHP = (residual - s1 * c.gPlusR2 - s2) * c.h;
            const Vec yBP = yHP * c.g + s1;
            s1 = yHP * c.g + yBP;
            const Vec yLP = yBP * c.g + s2;
            s2 = yBP * c.g + yLP;

            out[k] = yLP;
            residual = residual - yLP;
        }

        out[numFilters] = residual;
        return out;
    }

private:
    struct Group
    {
        std::array<Vec, numFilters> s1, s2;
    };

    std::array<CleanSvf::Coefficients, numFilters> coefficients {};
    std::vector<Group> groups;
};
