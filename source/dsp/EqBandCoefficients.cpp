/*
 * Builds the six biquad terms (b0, b1, b2, a0, a1, a2) for one EQ band, first clamping frequency
 * to between 20 Hz and maxFrequencyRatio times the sample rate, replacing a non-positive or
 * non-finite Q with 0.707, and flooring the gain factor. Peak, shelf and band-pass shapes come
 * from JUCE's ArrayCoefficients, while the high- and low-pass terms are worked out here with a0
 * fixed at 1. makeBand turns decibels into a factor and picks the shape from the band type.
 */
#include "dsp/EqBandCoefficients.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>

namespace EqBandCoefficients
{
namespace
{
using Designs = juce::dsp::IIR::ArrayCoefficients<float>;

// Bells and shelves divide by the square root of the gain factor; a factor of
// 0 ("silence") would make them infinite, so it is floored at -100 dB.
constexpr float minGainFactor = 1.0e-5f;

float safeGain (float gainFactor) noexcept
{
    // A NaN or infinite factor becomes 1 (0 dB); finite factors below 1e-5 are raised to 1e-5.
    return std::isfinite (gainFactor) ? juce::jmax (minGainFactor, gainFactor) : 1.0f;
}

float safeQ (float q) noexcept
{
    return q > 0.0f && std::isfinite (q) ? q : 0.707f;
}
} // namespace

float limitFrequency (float frequencyHz, double sampleRate) noexcept
{
    // NaN fails every comparison, so a NaN frequency goes to 20 Hz.
    if (! (frequencyHz >= 20.0f)) // also catches NaN
        return 20.0f;

    return juce::jmin (frequencyHz, (float) (maxFrequencyRatio * sampleRate));
}

Array makePeak (double sampleRate, float frequencyHz, float q, float gainFactor) noexcept
{
    return Designs::makePeakFilter (sampleRate, limitFrequency (frequencyHz, sampleRate), safeQ (q), safeGain (gainFactor));
}

Array makeLowShelf (double sampleRate, float frequencyHz, float q, float gainFactor) noexcept
{
    return Designs::makeLowShelf (sampleRate, limitFrequency (frequencyHz, sampleRate), safeQ (q), safeGain (gainFactor));
}

Array makeHighShelf (double sampleRate, float frequencyHz, float q, float gainFactor) noexcept
{
    return Designs::makeHighShelf (sampleRate, limitFrequency (frequencyHz, sampleRate), safeQ (q), safeGain (gainFactor));
}

Array makeBandPass (double sampleRate, float frequencyHz, float q) noexcept
{
    return Designs::makeBandPass (sampleRate, limitFrequency (frequencyHz, sampleRate), safeQ (q));
}

Array makeHighPass (double sampleRate, float frequencyHz, float q) noexcept
{
    const auto f = limitFrequency (frequencyHz, sampleRate);
    const auto invQ = 1.0f / safeQ (q);
    // Pre-warped tangent: at 48 kHz and f = 12 kHz, w = tan (pi / 4) = 1, so c = 1 / (2 + 1/Q).
    const auto w = std::tan (juce::MathConstants<float>::pi * f / (float) sampleRate);
    const auto c = 1.0f / (1.0f + w * invQ + w * w);

    return { c, -2.0f * c, c, 1.0f, 2.0f * c * (w * w - 1.0f), c * (1.0f - w * invQ + w * w) };
}

Array makeLowPass (double sampleRate, float frequencyHz, float q) noexcept
{
    const auto f = limitFrequency (frequencyHz, sampleRate);
    const auto invQ = 1.0f / safeQ (q);
    // Taking the reciprocal tangent reuses the high-pass algebra, which is why a1 has (1 - w²) and
    // b1 is +2c.
    const auto w = 1.0f / std::tan (juce::MathConstants<float>::pi * f / (float) sampleRate);
    const auto c = 1.0f / (1.0f + w * invQ + w * w);

    return { c, 2.0f * c, c, 1.0f, 2.0f * c * (1.0f - w * w), c * (1.0f - w * invQ + w * w) };
}

Array makeBand (int type, float frequencyHz, float q, float gainDb, double sampleRate) noexcept
{
    // At -100 dB or below, or for NaN, the factor is 0, and safeGain then lifts it to 1e-5. For
    // example, 6 dB gives about 1.995.
    const auto gainFactor = gainDb > -100.0f ? std::pow (10.0f, gainDb / 20.0f) : 0.0f;

    switch (type)
    {
        case lowShelf:  return makeLowShelf (sampleRate, frequencyHz, q, gainFactor);
        case highShelf: return makeHighShelf (sampleRate, frequencyHz, q, gainFactor);
        // Cutting the lows needs a high-pass, and cutting the highs (next line) needs a low-pass.
        case lowCut:    return makeHighPass (sampleRate, frequencyHz, q);
        case highCut:   return makeLowPass (sampleRate, frequencyHz, q);
        // Any other type value, including an unknown one, gets a peak.
        default:        return makePeak (sampleRate, frequencyHz, q, gainFactor);
    }
}
} // namespace EqBandCoefficients
