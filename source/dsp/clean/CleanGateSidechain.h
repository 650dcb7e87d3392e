#pragma once

#include "dsp/clean/CleanSvf.h"
#include "dsp/core/Float4.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

// The gate's side-chain filters: an 80 Hz high-pass and a 3.5 kHz band-pass
// of every channel, with CleanSvf's coefficients and arithmetic. They run on
// pairs of channels as four lanes (high-pass of both, band-pass of both), so
// one set of vector operations ticks four filters; a missing second channel
// runs on silence and adds nothing. Per sample they give what the detector
// takes from all channels: the sum of the high-passed squares, the largest
// high-passed magnitude and the sum of the band-passed magnitudes, each summed
// over the channels in their order, as a per-channel loop would.
class CleanGateSidechain
{
public:
    void setup (double sampleRate, int numChannels)
    {
        const auto highPass = coefficientsOf (sampleRate, 80.0f, 1.0f / std::sqrt (2.0f));
        const auto bandPass = coefficientsOf (sampleRate, 3500.0f, 0.5f);
        for (size_t l = 0; l < 4; ++l)
        {
            const auto coefficients = l < 2 ? highPass : bandPass;
            g[l] = coefficients.g;
            h[l] = coefficients.h;
            hr[l] = coefficients.h * coefficients.gPlusR2;

            // The state update as a matrix on (s1, s2) plus the input's share,
            // worked out in double from the float coefficients.
            const double gd = coefficients.g, hd = coefficients.h, hrd = (double) coefficients.h * coefficients.gPlusR2;
            s1FromS1[l] = (float) (1.0 - 2.0 * gd * hrd);
            s1FromS2[l] = (float) (-2.0 * gd * hd);
            s1FromX[l] = (float) (2.0 * gd * hd);
            s2FromS1[l] = (float) (2.0 * gd - 2.0 * gd * gd * hrd);
            s2FromS2[l] = (float) (1.0 - 2.0 * gd * gd * hd);
            s2FromX[l] = (float) (2.0 * gd * gd * hd);
        }
        s1.assign ((size_t) (std::max (numChannels, 1) + 1) / 2, Lanes {});
        s2.assign (s1.size(), Lanes {});
    }

    void reset() noexcept
    {
        std::fill (s1.begin(), s1.end(), Lanes {});
        std::fill (s2.begin(), s2.end(), Lanes {});
    }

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
            filterPair (first, second, count, s1[(size_t) pair], s2[(size_t) pair], sums);
        }
    }

private:
    using Lanes = std::array<float, 4>;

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

    static CleanSvf::Coefficients coefficientsOf (double sampleRate, float cutoffHz, float resonance)
    {
        CleanSvf filter;
        filter.setup (sampleRate, cutoffHz, resonance, 1);
        return filter.getCoefficients();
    }

    // CleanSvf's tick on each lane, the states held in registers over the run.
    // Its outputs and state update are regrouped so that each state waits on
    // one multiply and two adds per sample:
    //     yHP = h x - (h (g + 1/Q) s1 + h s2),   yBP = g yHP + s1,
    //     s1' = (1 - 2g hr) s1 - 2g h s2 + 2g h x,
    //     s2' = (2g - 2g^2 hr) s1 + (1 - 2g^2 h) s2 + 2g^2 h x,   hr = h (g + 1/Q),
    // which is CleanSvf's recursion (s1' = g yHP + yBP, s2' = g yBP + yLP)
    // multiplied out: a float rounding apart.
    void filterPair (const float* first, const float* second, int count, Lanes& state1, Lanes& state2,
                     const Sums& sums) const noexcept
    {
        using dspcore::Float4;
        const auto load = [] (const Lanes& lanes) { return Float4::loadUnaligned (lanes.data()); };
        const auto gv = load (g), hv = load (h), hrv = load (hr);
        const auto a11 = load (s1FromS1), a12 = load (s1FromS2), b1 = load (s1FromX);
        const auto a21 = load (s2FromS1), a22 = load (s2FromS2), b2 = load (s2FromX);
        const auto bandPassLanes = Float4 (0.0f, 0.0f, 1.0f, 1.0f) > Float4 (0.0f);
        auto ls1 = load (state1), ls2 = load (state2);

        for (int i = 0; i < count; ++i)
        {
            const auto x1 = first[i], x2 = second != nullptr ? second[i] : 0.0f;
            const Float4 x (x1, x2, x1, x2);
            const auto yHP = hv * x - (hrv * ls1 + hv * ls2);
            const auto yBP = gv * yHP + ls1;
            const auto next1 = (a11 * ls1 + a12 * ls2) + b1 * x;
            ls2 = (a21 * ls1 + a22 * ls2) + b2 * x;
            ls1 = next1;

            alignas (16) float out[4];
            dspcore::select (bandPassLanes, yBP, yHP).store (out);
            sums.add (i, out);
        }

        ls1.storeUnaligned (state1.data());
        ls2.storeUnaligned (state2.data());
    }

    Lanes g {}, h {}, hr {};
    Lanes s1FromS1 {}, s1FromS2 {}, s1FromX {}, s2FromS1 {}, s2FromS2 {}, s2FromX {};
    // The filter states of each pair of channels.
    std::vector<Lanes> s1, s2;
};
