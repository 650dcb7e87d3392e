#pragma once

#include "dsp/clean/CleanSvf.h"
#include "dsp/core/Float4.h"

#include <algorithm>

#include <array>
#include <vector>

// What every band split of the Clean stages shares: a cascade of CleanSvf
// low-passes (each band is what the next low-pass leaves, the last band the
// remainder) for several channels side by side, one channel per Float4 lane, so
// one instruction filters them all. Holds the coefficients and each lane
// group's filter states; the ways of running the cascade over samples derive
// from it. Each lane computes exactly what the scalar filter computes for it;
// lanes past the block's channels run on silence.
template <size_t numFilters>
class CleanSplitLanes
{
public:
    using Vec = dspcore::Float4;
    static constexpr size_t numBands = numFilters + 1;
    static constexpr size_t lanes = (size_t) Vec::lanes;
    using Bands = std::array<Vec, numBands>;

    static int groupsFor (int numChannels) noexcept { return (std::max (1, numChannels) + (int) lanes - 1) / (int) lanes; }

    void setup (double sampleRate, const std::array<float, numFilters>& cutoffsHz, float resonance, int numGroups)
    {
        for (size_t k = 0; k < numFilters; ++k)
        {
            CleanSvf filter;
            filter.setup (sampleRate, cutoffsHz[k], resonance, 1);
            const auto c = filter.getCoefficients();
            coefficients[k] = { Vec (c.g), Vec (c.h), Vec (c.gPlusR2) };
        }

        groups.resize ((size_t) std::max (1, numGroups));
        reset();
    }

    void reset() noexcept
    {
        for (auto& group : groups)
        {
            group.s1.fill (Vec (0.0f));
            group.s2.fill (Vec (0.0f));
        }
    }

    int getNumGroups() const noexcept { return (int) groups.size(); }

protected:
    struct Coefficients
    {
        Vec g, h, gPlusR2;
    };

    using States = std::array<Vec, numFilters>;

    struct Group
    {
        States s1, s2;
    };

    // One step of filter k on each lane: returns its low-pass output and takes
    // that from the residual, which goes on to the next filter.
    static Vec lowPassStep (const Coefficients& c, Vec& residual, Vec& s1, Vec& s2) noexcept
    {
        const Vec yHP = (residual - s1 * c.gPlusR2 - s2) * c.h;
        const Vec yBP = yHP * c.g + s1;
        s1 = yHP * c.g + yBP;
        const Vec yLP = yBP * c.g + s2;
        s2 = yBP * c.g + yLP;
        residual = residual - yLP;
        return yLP;
    }

    std::array<Coefficients, numFilters> coefficients {};
    std::vector<Group> groups;
};
