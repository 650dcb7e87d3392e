#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <vector>

namespace testvoice
{
// A voiced signal built from harmonics whose amplitudes follow a spectral
// envelope: a -6 dB/octave tilt, optionally with a Gaussian bump (in octaves)
// standing `bumpDb` above it. The pitch glides between about 100 and 200 Hz
// with vibrato and the level breathes like syllables, so the long-term
// spectrum is smooth and every analysis frame carries voice.
struct VoiceSettings
{
    double sampleRate = 48000.0;
    double seconds = 7.0;
    float peakLevel = 0.25f;     // linear, roughly the loudest sample
    double bumpHz = 0.0;         // 0: no bump
    double bumpDb = 0.0;
    double bumpOctaves = 0.18;   // standard deviation of the bump
    double topHz = 8000.0;       // highest harmonic
    double breathDb = 0.0;       // level of the breath noise against the harmonics
    double voicedDb = 0.0;       // level of the harmonics (-200: whispered)
    unsigned seed = 1;
};

inline double envelopeDb (const VoiceSettings& s, double f)
{
    auto db = -6.0 * std::log2 (std::max (f, 20.0) / 150.0);

    if (s.bumpHz > 0.0)
    {
        const auto z = std::log2 (f / s.bumpHz) / s.bumpOctaves;
        db += s.bumpDb * std::exp (-0.5 * z * z);
    }

    return db;
}

inline std::vector<float> makeVoice (const VoiceSettings& s)
{
    const auto total = (int) (s.seconds * s.sampleRate);
    std::vector<float> out ((size_t) total, 0.0f);
    constexpr int maxHarmonics = 90;
    std::vector<double> phases (maxHarmonics, 0.0);
    const auto twoPi = juce::MathConstants<double>::twoPi;
    double contourPhase = 0.0;
    double peak = 0.0;

    // Envelope amplitudes in 1 Hz steps.
    std::vector<double> amplitude ((size_t) (s.sampleRate / 2) + 2);
    for (size_t f = 0; f < amplitude.size(); ++f)
        amplitude[f] = std::pow (10.0, envelopeDb (s, (double) f) / 20.0);

    for (int i = 0; i < total; ++i)
    {
        const auto t = i / s.sampleRate;
        const auto f0 = 140.0 * std::exp2 (0.5 * std::sin (twoPi * 0.37 * t) + 0.06 * std::sin (twoPi * 5.5 * t));
        contourPhase += f0 / s.sampleRate;
        const auto syllable = 0.55 + 0.45 * std::pow (std::sin (juce::MathConstants<double>::pi * 2.3 * t), 2.0);
        double sample = 0.0;

        for (int h = 1; h <= maxHarmonics; ++h)
        {
            const auto f = h * f0;
            if (f > s.topHz || f > 0.45 * s.sampleRate)
                break;

            phases[(size_t) h - 1] += twoPi * f / s.sampleRate;
            if (phases[(size_t) h - 1] > twoPi)
                phases[(size_t) h - 1] -= twoPi;

            sample += amplitude[(size_t) std::lround (f)] * std::sin (phases[(size_t) h - 1]);
        }

        out[(size_t) i] = (float) (sample * syllable);
        peak = std::max (peak, std::abs (sample * syllable));
    }

    // Breath noise with the same envelope, shaped in one large FFT.
    if (s.breathDb > -150.0)
    {
        int order = 1;
        while ((1 << order) < total)
            ++order;

        const auto size = 1 << order;
        juce::dsp::FFT fft (order);
        std::vector<float> data ((size_t) size * 2, 0.0f);
        juce::Random random ((juce::int64) s.seed);

        for (int i = 0; i < size; ++i)
            data[(size_t) i] = random.nextFloat() * 2.0f - 1.0f;

        fft.performRealOnlyForwardTransform (data.data());

        for (int b = 0; b <= size / 2; ++b)
        {
            const auto f = b * s.sampleRate / size;
            const auto gain = f < 40.0 || f > s.topHz ? 0.0 : amplitude[(size_t) std::lround (f)];
            data[(size_t) (2 * b)] *= (float) gain;
            data[(size_t) (2 * b + 1)] *= (float) gain;
        }

        fft.performRealOnlyInverseTransform (data.data());

        double harmonicRms = 0.0, noiseRms = 0.0;
        for (int i = 0; i < total; ++i)
        {
            harmonicRms += (double) out[(size_t) i] * out[(size_t) i];
            noiseRms += (double) data[(size_t) i] * data[(size_t) i];
        }

        const auto noiseGain = noiseRms > 0.0
            ? std::sqrt ((harmonicRms > 0.0 ? harmonicRms : noiseRms) / noiseRms) * std::pow (10.0, s.breathDb / 20.0)
            : 0.0;
        const auto voicedGain = std::pow (10.0, s.voicedDb / 20.0);
        peak = 0.0;

        for (int i = 0; i < total; ++i)
        {
            const auto t = i / s.sampleRate;
            const auto syllable = 0.55 + 0.45 * std::pow (std::sin (juce::MathConstants<double>::pi * 2.3 * t), 2.0);
            const auto v = out[(size_t) i] * voicedGain + data[(size_t) i] * noiseGain * syllable;
            out[(size_t) i] = (float) v;
            peak = std::max (peak, std::abs (v));
        }
    }

    const auto scale = peak > 0.0 ? s.peakLevel / peak : 0.0;
    for (auto& v : out)
        v = (float) (v * scale);

    return out;
}

// Copies samples [start, start + numSamples) of a mono signal into every
// channel of the buffer (zeros past the end).
inline void fillBlock (juce::AudioBuffer<float>& buffer, const std::vector<float>& signal, int start)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto index = (size_t) (start + i);
            buffer.setSample (ch, i, index < signal.size() ? signal[index] : 0.0f);
        }
}
} // namespace testvoice
