#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>

// Biquad design helpers for the Clean stages. The coefficient formulas are the
// framework's (its array makers allocate nothing); the results are written into
// coefficient objects that prepare() already created, so redesigning a filter on
// the audio thread never allocates.
namespace cleanBiquadDesign
{
// Decibels to a linear factor; -100 dB or less means silence.
inline float decibelsToGain (float db) noexcept
{
    return db <= -100.0f ? 0.0f : std::pow (10.0f, db * 0.05f);
}

// Normalises raw {b0, b1, b2, a0, a1, a2} by a0 into {b0, b1, b2, a1, a2}.
inline std::array<float, 5> normalise (const std::array<float, 6>& raw) noexcept
{
    const float a0Inverse = raw[3] != 0.0f ? 1.0f / raw[3] : 0.0f;
    return { raw[0] * a0Inverse, raw[1] * a0Inverse, raw[2] * a0Inverse, raw[4] * a0Inverse, raw[5] * a0Inverse };
}

// A fresh unity biquad, made in prepare() so later designs can overwrite it in place.
inline juce::dsp::IIR::Coefficients<float>::Ptr makeUnityBiquad()
{
    return new juce::dsp::IIR::Coefficients<float> (1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f);
}

// Overwrites a second-order coefficient object in place.
inline void writeInPlace (juce::dsp::IIR::Coefficients<float>& target, const std::array<float, 6>& raw) noexcept
{
    jassert (target.coefficients.size() == 5);
    if (target.coefficients.size() != 5)
        return;

    const auto normalised = normalise (raw);
    auto* destination = target.getRawCoefficients();
    for (size_t i = 0; i < normalised.size(); ++i)
        destination[i] = normalised[i];
}

// The framework's peak design. A gain factor of 0 (-100 dB) cannot be a peak
// filter, so it is held at a tiny positive factor.
inline std::array<float, 6> peak (double rate, float frequency, float q, float gainFactor) noexcept
{
    static constexpr float smallestPeakGain = 1.0e-5f;
    return juce::dsp::IIR::ArrayCoefficients<float>::makePeakFilter (rate, frequency, q, std::max (gainFactor, smallestPeakGain));
}

inline std::array<float, 6> lowShelf (double rate, float frequency, float q, float gainFactor) noexcept
{
    return juce::dsp::IIR::ArrayCoefficients<float>::makeLowShelf (rate, frequency, q, gainFactor);
}

inline std::array<float, 6> highShelf (double rate, float frequency, float q, float gainFactor) noexcept
{
    return juce::dsp::IIR::ArrayCoefficients<float>::makeHighShelf (rate, frequency, q, gainFactor);
}
} // namespace cleanBiquadDesign
