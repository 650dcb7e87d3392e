#pragma once

#include <juce_core/juce_core.h>

// A second-order IIR section in transposed direct form II. Its coefficients are
// plain members written in place by the design methods, so a redesign on the
// audio thread never allocates, and its state is two floats that can be copied.
// The designs use the same bilinear formulas as juce::dsp::IIR::Coefficients.
class BiquadFilter
{
public:
    void setHighPass (double sampleRate, double frequency, double q) noexcept;
    void setLowPass (double sampleRate, double frequency, double q) noexcept;
    // Band-pass with unit gain and zero phase at the centre frequency.
    void setBandPass (double sampleRate, double frequency, double q) noexcept;

    struct Coefficients
    {
        float b0, b1, b2, a1, a2;
    };

    Coefficients getCoefficients() const noexcept { return { b0, b1, b2, a1, a2 }; }

    void reset() noexcept { s1 = s2 = 0.0f; }

    // Copies the running state (not the coefficients) from another section.
    void copyStateFrom (const BiquadFilter& other) noexcept
    {
        s1 = other.s1;
        s2 = other.s2;
    }

    float processSample (float x) noexcept
    {
        const auto y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }

    // Flushes tiny state values to zero so a decaying tail never turns denormal.
    void snapToZero() noexcept
    {
        if (! (std::abs (s1) > 1.0e-15f)) s1 = 0.0f;
        if (! (std::abs (s2) > 1.0e-15f)) s2 = 0.0f;
    }

private:
    void setNormalised (double nb0, double nb1, double nb2, double na0, double na1, double na2) noexcept;

    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float s1 = 0.0f, s2 = 0.0f;
};
