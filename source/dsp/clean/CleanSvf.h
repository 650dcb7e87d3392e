#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <vector>

// A topology-preserving state-variable filter with exactly the arithmetic of
// juce::dsp::StateVariableTPTFilter<float>, kept in a header so the per-sample
// call inlines into the stages' loops (the JUCE one is an out-of-line call with
// a switch on the type for every sample). All three outputs come from one tick;
// the caller picks the one it needs and the rest is optimised away.
class CleanSvf
{
public:
    struct Outputs
    {
        float low, band, high;
    };

    // Same coefficients as the JUCE filter for this cutoff, resonance and rate.
    void setup (double sampleRate, float cutoffHz, float resonance, int numChannels)
    {
        g = static_cast<float> (std::tan (juce::MathConstants<double>::pi * cutoffHz / sampleRate));
        const auto r2 = static_cast<float> (1.0 / resonance);
        h = static_cast<float> (1.0 / (1.0 + r2 * g + g * g));
        gPlusR2 = g + r2;
        s1.assign ((size_t) juce::jmax (numChannels, 1), 0.0f);
        s2.assign (s1.size(), 0.0f);
    }

    void reset() noexcept
    {
        std::fill (s1.begin(), s1.end(), 0.0f);
        std::fill (s2.begin(), s2.end(), 0.0f);
    }

    Outputs tick (int channel, float x) noexcept
    {
        auto& ls1 = s1[(size_t) channel];
        auto& ls2 = s2[(size_t) channel];

        const float yHP = h * (x - ls1 * gPlusR2 - ls2);
        const float yBP = yHP * g + ls1;
        ls1 = yHP * g + yBP;
        const float yLP = yBP * g + ls2;
        ls2 = yBP * g + yLP;
        return { yLP, yBP, yHP };
    }

    struct Coefficients
    {
        float g, h, gPlusR2;
    };

    Coefficients getCoefficients() const noexcept { return { g, h, gPlusR2 }; }

    float lowPass (int channel, float x) noexcept { return tick (channel, x).low; }
    float bandPass (int channel, float x) noexcept { return tick (channel, x).band; }
    float highPass (int channel, float x) noexcept { return tick (channel, x).high; }

private:
    float g = 0.0f, h = 1.0f, gPlusR2 = 0.0f;
    std::vector<float> s1, s2;
};
