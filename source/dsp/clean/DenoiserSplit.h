#pragma once

#include "dsp/clean/CleanSplitLanes.h"

// The Denoiser's band split: the CleanSplitLanes cascade run over a list of
// sample slots in one call, the filter states kept in registers from one
// sample to the next instead of being loaded and stored for each.
template <size_t numFilters>
class DenoiserSplit : public CleanSplitLanes<numFilters>
{
    using Base = CleanSplitLanes<numFilters>;

public:
    using typename Base::Vec;
    using typename Base::Bands;

    // Splits in[slots[j]] into out[slots[j]] for j in [0, count), in order.
    void process (int group, const Vec* in, Bands* out, const int* slots, int count) noexcept
    {
        auto& state = this->groups[(size_t) group];
        auto states = state.states;

        for (int j = 0; j < count; ++j)
        {
            auto& bands = out[slots[j]];
            Vec residual = in[slots[j]];

            for (size_t k = 0; k < numFilters; ++k)
                bands[k] = Base::lowPassStep (this->filters[k], residual, states[k]);

            bands[numFilters] = residual;
        }

        state.states = states;
    }
};
