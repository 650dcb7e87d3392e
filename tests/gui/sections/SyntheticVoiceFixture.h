/*
 * Builds a fixed, repeatable test voice at 48 kHz from repeating 0.55 s cycles. Each cycle holds a
 * 0.38 s vowel followed by a 0.17 s slot that either carries a filtered noise burst or stays zero.
 * The seeded Random and the two filters keep their state across the whole loop, so a given seed
 * and length always give the same samples.
 */
#pragma once

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <vector>

namespace sectiontest
{
constexpr double voiceSampleRate = 48000.0;

// A synthetic voice: vowels (a 140 Hz harmonic tone shaped by two formants)
// broken by sibilant bursts: noise above 3 kHz with a resonance at sibilantHz.
// sibilantHz 0 gives vowels only.
inline std::vector<float> syntheticVoice (float sibilantHz, double seconds, unsigned seed = 7)
{
    // 6.5 s gives 312000 samples.
    const auto total = (int) (seconds * voiceSampleRate);
    std::vector<float> out ((size_t) total, 0.0f);
    juce::Random random ((juce::int64) seed);
    juce::dsp::IIR::Filter<float> highPass, resonance;
    // The filters are set up only when there will be bursts; with sibilantHz 0 the burst branch
    // never runs.
    if (sibilantHz > 0.0f)
    {
        highPass.coefficients = juce::dsp::IIR::Coefficients<float>::makeHighPass (voiceSampleRate, 3000.0f);
        // With a Q of 2 the band is about sibilantHz / 2 wide, for example 2500 Hz around 5000 Hz.
        resonance.coefficients = juce::dsp::IIR::Coefficients<float>::makeBandPass (voiceSampleRate, sibilantHz, 2.0f);
    }
    // cycle is 26400 samples and vowelLength 18240, which leaves 8160 samples for each burst.
    const int cycle = (int) (0.55 * voiceSampleRate), vowelLength = (int) (0.38 * voiceSampleRate);
    double phase = 0.0;
    for (int i = 0; i < total; ++i)
    {
        const int t = i % cycle;
        if (t < vowelLength)
        {
            // phase advances only during vowels, so each vowel carries on from where the previous
            // one stopped.
            phase += juce::MathConstants<double>::twoPi * 140.0 / voiceSampleRate;
            float v = 0.0f;
            for (int h = 1; h <= 20; ++h)
            {
                const auto hz = 140.0f * (float) h;
                // Gaussian humps at 700 and 1200 Hz over a 0.02 floor. The 5th harmonic, at 700
                // Hz, gets about 1 + 0.031 + 0.02.
                const auto formant = std::exp (-std::pow ((hz - 700.0f) / 250.0f, 2.0f))
                                   + 0.5f * std::exp (-std::pow ((hz - 1200.0f) / 300.0f, 2.0f)) + 0.02f;
                v += formant * (float) std::sin (phase * h);
            }
            // A half-sine envelope rises from zero at the vowel's start to a peak at its middle
            // and falls back to zero.
            out[(size_t) i] = 0.12f * v * std::sin (juce::MathConstants<float>::pi * (float) t / (float) vowelLength);
        }
        else if (sibilantHz > 0.0f)
        {
            const auto envelope = std::sin (juce::MathConstants<float>::pi * (float) (t - vowelLength) / (float) (cycle - vowelLength));
            const auto noise = random.nextFloat() * 2.0f - 1.0f;
            const auto hiss = highPass.processSample (noise);
            // Mixes quiet broadband hiss with a louder resonant part at sibilantHz.
            out[(size_t) i] = envelope * (0.06f * hiss + 0.3f * resonance.processSample (hiss));
        }
    }
    return out;
}

} // namespace sectiontest
