#pragma once

#include "dsp/clean/CleanSplitLanes.h"

#include <cstddef>

// The band split of CleanSplitLanes (a cascade of state-variable low-passes, each
// band what the next low-pass leaves, the last band the remainder, channels
// side by side in Float4 lanes) run over a chunk of samples with the filters
// staggered: in one step filter k works on sample t - k. Sample by sample, each
// filter waits for the one before it, and the cascade's latency of eight
// operations per filter, not its arithmetic, sets the pace; staggered, the
// filters of a step are independent and only each filter's own feedback is a
// chain. Every filter does exactly the scalar filter's arithmetic, in registers.
template <size_t numFilters>
class CleanSplitChunk : public CleanSplitLanes<numFilters>
{
    using Base = CleanSplitLanes<numFilters>;

public:
    using typename Base::Vec;
    using typename Base::Bands;

    // Splits length samples of the channels in the group's lanes: bands[i]
    // holds inputs[i]'s bands.
    void process (int group, const Vec* inputs, Bands* bands, size_t length) noexcept
    {
        auto& state = this->groups[(size_t) group];
        auto states = state.states;
        const auto c = this->filters;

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
                band[k] = Base::lowPassStep (c[k], band[numFilters], states[k]);
            }
        }

        state.states = states;
    }
};
