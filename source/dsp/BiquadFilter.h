#pragma once

#include "dsp/core/BiquadCascade.h"

// One channel's second-order section with the low-pass, high-pass and
// band-pass designs the dynamics and de-esser use, on the shared section and
// designer. Its state is two floats that can be copied from another filter.
class BiquadFilter
{
public:
    void setHighPass (double sampleRate, double frequency, double q) noexcept
    {
        section.setCoefficients (dspcore::biquadDesign::highPass (sampleRate, frequency, q));
    }
    void setLowPass (double sampleRate, double frequency, double q) noexcept
    {
        section.setCoefficients (dspcore::biquadDesign::lowPass (sampleRate, frequency, q));
    }
    // Band-pass with unit gain and zero phase at the centre frequency.
    void setBandPass (double sampleRate, double frequency, double q) noexcept
    {
        section.setCoefficients (dspcore::biquadDesign::bandPass (sampleRate, frequency, q));
    }

    struct Coefficients
    {
        float b0, b1, b2, a1, a2;
    };

    Coefficients getCoefficients() const noexcept { return { section.b0, section.b1, section.b2, section.a1, section.a2 }; }

    void reset() noexcept { section.reset(); }

    // Copies the running state (not the coefficients) from another section.
    void copyStateFrom (const BiquadFilter& other) noexcept
    {
        section.s1 = other.section.s1;
        section.s2 = other.section.s2;
    }

    float processSample (float x) noexcept { return section.processSample (x); }

    // Clears tiny state values so a decaying tail never turns denormal.
    void snapToZero() noexcept { section.flushTinyState(); }

private:
    dspcore::BiquadSection<float> section;
};
