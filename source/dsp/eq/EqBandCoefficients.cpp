/*
 * Turns band settings into biquad coefficient arrays. Before calling the shared double-precision
 * designer, it clamps the frequency and replaces bad Q and gain values. The designer's result is
 * rounded to six floats, with a0 set to 1. makeBand maps a band type and a gain in dB onto one of
 * the individual designs.
 */
#include "dsp/eq/EqBandCoefficients.h"

#include "dsp/core/BiquadDesign.h"
#include "dsp/core/Decibels.h"

#include <juce_core/juce_core.h>

#include <cmath>

namespace EqBandCoefficients
{
namespace
{
namespace design = dspcore::biquadDesign;

// The shared designer's double coefficients, each rounded once to float, as
// the raw (b0, b1, b2, a0, a1, a2) with a0 = 1.
Array toArray (const dspcore::BiquadCoefficients& c) noexcept
{
    return { (float) c.b0, (float) c.b1, (float) c.b2, 1.0f, (float) c.a1, (float) c.a2 };
}

// Bells and shelves divide by the square root of the gain factor; a factor of
// 0 ("silence") would make them infinite, so it is floored at -100 dB.
constexpr float minGainFactor = 1.0e-5f;

float safeGain (float gainFactor) noexcept
{
    // A NaN or infinite gain becomes unity, and a zero or negative gain becomes 1e-5, so the
    // designers never see a factor of zero or below.
    return std::isfinite (gainFactor) ? juce::jmax (minGainFactor, gainFactor) : 1.0f;
}

float safeQ (float q) noexcept
{
    // A Q of zero, a negative Q, NaN or infinity becomes 0.707.
    return q > 0.0f && std::isfinite (q) ? q : 0.707f;
}
} // namespace

float limitFrequency (float frequencyHz, double sampleRate) noexcept
{
    // Every comparison with NaN is false, so the negated test also sends NaN to 20 Hz.
    if (! (frequencyHz >= 20.0f)) // also catches NaN
        return 20.0f;

    // An Air band at 16 kHz with a 22050 Hz rate is capped at 0.49 x 22050 = 10804.5 Hz.
    return juce::jmin (frequencyHz, (float) (maxFrequencyRatio * sampleRate));
}

Array makePeak (double sampleRate, float frequencyHz, float q, float gainFactor) noexcept
{
    // Each make function sanitises its frequency, Q and gain the same way before designing.
    return toArray (design::peak (sampleRate, limitFrequency (frequencyHz, sampleRate), safeQ (q), safeGain (gainFactor)));
}

Array makeLowShelf (double sampleRate, float frequencyHz, float q, float gainFactor) noexcept
{
    return toArray (design::lowShelf (sampleRate, limitFrequency (frequencyHz, sampleRate), safeQ (q), safeGain (gainFactor)));
}

Array makeHighShelf (double sampleRate, float frequencyHz, float q, float gainFactor) noexcept
{
    return toArray (design::highShelf (sampleRate, limitFrequency (frequencyHz, sampleRate), safeQ (q), safeGain (gainFactor)));
}

Array makeBandPass (double sampleRate, float frequencyHz, float q) noexcept
{
    return toArray (design::bandPass (sampleRate, limitFrequency (frequencyHz, sampleRate), safeQ (q)));
}

Array makeHighPass (double sampleRate, float frequencyHz, float q) noexcept
{
    return toArray (design::highPass (sampleRate, limitFrequency (frequencyHz, sampleRate), safeQ (q)));
}

Array makeLowPass (double sampleRate, float frequencyHz, float q) noexcept
{
    return toArray (design::lowPass (sampleRate, limitFrequency (frequencyHz, sampleRate), safeQ (q)));
}

Array makeBand (int type, float frequencyHz, float q, float gainDb, double sampleRate) noexcept
{
    // The gain is converted for every type, but the two cut types do not use it.
    const auto gainFactor = dspcore::decibelsToGain (gainDb);

    switch (type)
    {
        case lowShelf:  return makeLowShelf (sampleRate, frequencyHz, q, gainFactor);
        case highShelf: return makeHighShelf (sampleRate, frequencyHz, q, gainFactor);
        // A low cut removes lows, so it is designed as a high-pass; a high cut is designed as a
        // low-pass.
        case lowCut:    return makeHighPass (sampleRate, frequencyHz, q);
        case highCut:   return makeLowPass (sampleRate, frequencyHz, q);
        // The default case covers bell and any unknown type number, so a bad type still gives a
        // peak design.
        default:        return makePeak (sampleRate, frequencyHz, q, gainFactor);
    }
}
} // namespace EqBandCoefficients
