#pragma once

#include "dsp/core/StateVariableFilter.h"

#include <algorithm>
#include <vector>

// The core state-variable filter for several channels that share one cutoff,
// each channel with its own states. Its arithmetic is that of
// juce::dsp::StateVariableTPTFilter<float>, in a header so the per-sample call
// inlines into the stages' loops (the framework's is an out-of-line call with a
// switch on the type for every sample). All three outputs come from one tick;
// the caller picks the one it needs and the rest is optimised away.
class CleanSvf
{
public:
    using Outputs = dspcore::SvfOutputs<float>;

    void setup (double sampleRate, float cutoffHz, float resonance, int numChannels)
    {
        filter.setCoefficients (dspcore::SvfCoefficients::design (sampleRate, cutoffHz, resonance));
        states.assign ((size_t) std::max (numChannels, 1), {});
    }

    void reset() noexcept { std::fill (states.begin(), states.end(), dspcore::SvfState<float> {}); }

    Outputs tick (int channel, float x) noexcept { return filter.step (x, states[(size_t) channel]); }

    float lowPass (int channel, float x) noexcept { return tick (channel, x).low; }
    float bandPass (int channel, float x) noexcept { return tick (channel, x).band; }
    float highPass (int channel, float x) noexcept { return tick (channel, x).high; }

private:
    dspcore::StateVariableFilter<float> filter;
    std::vector<dspcore::SvfState<float>> states;
};
