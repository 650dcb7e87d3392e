#pragma once

#include "dsp/core/Float4.h"
#include "dsp/core/StateVariableFilter.h"

#include <algorithm>

#include <array>
#include <vector>

// What every band split of the Clean stages shares: a cascade of core
// state-variable low-passes (each band is what the next low-pass leaves, the last band the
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
            filters[k].setCoefficients (dspcore::SvfCoefficients::design (sampleRate, cutoffsHz[k], resonance));

        groups.resize ((size_t) std::max (1, numGroups));
        reset();
    }

    void reset() noexcept
    {
        for (auto& group : groups)
            group.states.fill ({});
    }

    int getNumGroups() const noexcept { return (int) groups.size(); }

protected:
    using Filter = dspcore::StateVariableFilter<Vec>;
    using States = std::array<dspcore::SvfState<Vec>, numFilters>;

    struct Group
    {
        States states;
    };

    // One step of a filter on each lane: returns its low-pass output and takes
    // that from the residual, which goes on to the next filter.
    static Vec lowPassStep (const Filter& filter, Vec& residual, dspcore::SvfState<Vec>& state) noexcept
    {
        const Vec low = filter.step (residual, state).low;
        residual = residual - low;
        return low;
    }

    std::array<Filter, numFilters> filters {};
    std::vector<Group> groups;
};
