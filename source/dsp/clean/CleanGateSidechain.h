#pragma once

#include "dsp/core/Float4.h"
#include "dsp/core/StateVariableFilter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

// The gate's side-chain filters: an 80 Hz high-pass and a 3.5 kHz band-pass
// of every channel, core state-variable filters in their state-space form.
// They run on pairs of channels as four lanes (high-pass of both, band-pass of
// both), so one set of vector operations ticks four filters; a missing second
// channel runs on silence and adds nothing. Per sample they give what the
// detector takes from all channels: the sum of the high-passed squares, the
// largest high-passed magnitude and the sum of the band-passed magnitudes,
// each summed over the channels in their order, as a per-channel loop would.
class CleanGateSidechain
{
public:
    void setup (double sampleRate, int numChannels)
    {
        using dspcore::SvfCoefficients;
        const auto highPass = SvfCoefficients::design (sampleRate, 80.0f, 1.0f / std::sqrt (2.0f));
        const auto bandPass = SvfCoefficients::design (sampleRate, 3500.0f, 0.5f);
        for (int lane = 0; lane < 4; ++lane)
            filters.setLaneCoefficients (lane, lane < 2 ? highPass : bandPass);
        states.assign ((size_t) (std::max (numChannels, 1) + 1) / 2, State {});
    }

    void reset() noexcept { std::fill (states.begin(), states.end(), State {}); }

    // Filters samples [start, start + count) of the channels (at most twice
    // the pairs set up) and writes the three per-sample sums from index 0.
    void process (const float* const* channels, int numChannels, int start, int count, float* sumSquares, float* peak,
                  float* presenceSum) noexcept
    {
        for (int pair = 0; 2 * pair < numChannels; ++pair)
        {
            const float* first = channels[2 * pair] + start;
            const float* second = 2 * pair + 1 < numChannels ? channels[2 * pair + 1] + start : nullptr;
            Sums sums { sumSquares, peak, presenceSum, pair == 0 };
            filterPair (first, second, count, states[(size_t) pair], sums);
        }
    }

private:
    using State = dspcore::SvfState<dspcore::Float4>;

    struct Sums
    {
        float *squares, *peak, *presence;
        bool firstPair;

        // Adds sample i's filter outputs (high-pass in lanes 0 and 1,
        // band-pass in lanes 2 and 3) to the sums, one channel after the other.
        void add (int i, const float* out) const noexcept
        {
            if (firstPair)
            {
                squares[i] = out[0] * out[0] + out[1] * out[1];
                peak[i] = std::max (std::abs (out[0]), std::abs (out[1]));
                presence[i] = std::abs (out[2]) + std::abs (out[3]);
            }
            else
            {
                squares[i] = (squares[i] + out[0] * out[0]) + out[1] * out[1];
                peak[i] = std::max (std::max (peak[i], std::abs (out[0])), std::abs (out[1]));
                presence[i] = (presence[i] + std::abs (out[2])) + std::abs (out[3]);
            }
        }
    };

    // The filters on each lane, the states held in registers over the run.
    void filterPair (const float* first, const float* second, int count, State& state, const Sums& sums) const noexcept
    {
        using dspcore::Float4;
        const auto bandPassLanes = Float4 (0.0f, 0.0f, 1.0f, 1.0f) > Float4 (0.0f);
        auto lanes = state;

        for (int i = 0; i < count; ++i)
        {
            const auto x1 = first[i], x2 = second != nullptr ? second[i] : 0.0f;
            const auto out = filters.step (Float4 (x1, x2, x1, x2), lanes);

            alignas (16) float outputs[4];
            dspcore::select (bandPassLanes, out.band, out.high).store (outputs);
            sums.add (i, outputs);
        }

        state = lanes;
    }

    // High-pass coefficients in lanes 0 and 1, band-pass in lanes 2 and 3.
    dspcore::StateSpaceSvf<dspcore::Float4> filters;
    // The filter states of each pair of channels.
    std::vector<State> states;
};
