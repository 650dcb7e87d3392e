#pragma once

#include "dsp/core/BiquadCascade.h"
#include "dsp/core/BiquadDesign.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

// Signal builders and measurements shared by the processing-module tests.
namespace dsptest
{
constexpr double twoPi = 6.283185307179586;

inline std::vector<float> sine (double frequency, double rate, int numSamples, float amplitude)
{
    std::vector<float> out ((size_t) numSamples);
    for (int i = 0; i < numSamples; ++i)
        out[(size_t) i] = amplitude * (float) std::sin (twoPi * frequency * i / rate);
    return out;
}

// A vowel-like harmonic series: fundamental f0, harmonics up to maxHz with
// falling amplitudes, normalised to the given peak.
inline std::vector<float> vowel (double f0, double maxHz, double rate, int numSamples, float peak)
{
    std::vector<float> out ((size_t) numSamples, 0.0f);
    for (int h = 1; h * f0 <= maxHz; ++h)
        for (int i = 0; i < numSamples; ++i)
            out[(size_t) i] += (float) (std::sin (twoPi * h * f0 * i / rate + 0.3 * h) / h);

    float largest = 1.0e-9f;
    for (auto v : out)
        largest = std::max (largest, std::abs (v));
    for (auto& v : out)
        v *= peak / largest;
    return out;
}

inline float rms (const float* data, int numSamples)
{
    double sum = 0.0;
    for (int i = 0; i < numSamples; ++i)
        sum += (double) data[i] * data[i];
    return numSamples > 0 ? (float) std::sqrt (sum / numSamples) : 0.0f;
}

// Amplitude of one frequency component (Goertzel-style correlation).
inline double toneAmplitude (const float* data, int numSamples, double frequency, double rate)
{
    double re = 0.0, im = 0.0;
    for (int i = 0; i < numSamples; ++i)
    {
        re += data[i] * std::cos (twoPi * frequency * i / rate);
        im += data[i] * std::sin (twoPi * frequency * i / rate);
    }
    return 2.0 * std::sqrt (re * re + im * im) / numSamples;
}

// Total harmonic distortion (harmonics 2..10 against the fundamental); the
// window should hold a whole number of periods.
inline double thd (const float* data, int numSamples, double frequency, double rate)
{
    const auto fundamental = toneAmplitude (data, numSamples, frequency, rate);
    double sum = 0.0;
    for (int h = 2; h <= 10 && h * frequency < 0.5 * rate; ++h)
    {
        const auto a = toneAmplitude (data, numSamples, h * frequency, rate);
        sum += a * a;
    }
    return std::sqrt (sum) / std::max (fundamental, 1.0e-12);
}

// The largest second difference over [from, to) of every channel: a sine's
// own is small and smooth; a jump in time or level shows as a spike far above it.
inline float largestBend (const juce::AudioBuffer<float>& signal, int from, int to)
{
    float largest = 0.0f;
    for (int ch = 0; ch < signal.getNumChannels(); ++ch)
        for (int i = std::max (from, 2); i < to; ++i)
            largest = std::max (largest, std::abs (signal.getSample (ch, i) - 2.0f * signal.getSample (ch, i - 1)
                                                   + signal.getSample (ch, i - 2)));
    return largest;
}

// Normalised correlation of channel 0 of output over [from, to) with channel 0
// of input lag samples earlier: 1 where the output is the input, at any
// level, exactly lag samples late.
inline double correlationAt (const juce::AudioBuffer<float>& output, const juce::AudioBuffer<float>& input, int lag, int from, int to)
{
    double dot = 0.0, outEnergy = 0.0, inEnergy = 0.0;
    for (int i = from; i < to; ++i)
    {
        const auto a = (double) output.getSample (0, i), b = (double) input.getSample (0, i - lag);
        dot += a * b;
        outEnergy += a * a;
        inEnergy += b * b;
    }
    return dot / std::sqrt (outEnergy * inEnergy + 1e-30);
}

// How late a signal comes out of a processor: the lag in [lowest, highest] at
// which output samples [from, to) correlate best with the input, and the
// normalised correlation there (1 for an exact copy, whatever its level).
struct Delay
{
    int samples = 0;
    double correlation = -2.0;
};

inline Delay delayOf (const float* input, const float* output, int from, int to, int lowest, int highest)
{
    // corr (lag) = sum over i of output[from + i] x input[from + i - lag], for
    // every lag at once through one FFT: x is the input from from - highest on
    // (silence before its start), and the lag highest - k is at x's offset k.
    const int n = to - from, span = n + highest - lowest;
    int order = 1;
    while ((1 << order) < span)
        ++order;
    const int size = 1 << order;
    const auto inputAt = [&] (int k) { return from - highest + k >= 0 ? input[from - highest + k] : 0.0f; };
    std::vector<float> x ((size_t) (2 * size), 0.0f), y ((size_t) (2 * size), 0.0f);
    for (int k = 0; k < span; ++k)
        x[(size_t) k] = inputAt (k);
    std::copy (output + from, output + to, y.begin());

    juce::dsp::FFT fft (order);
    fft.performRealOnlyForwardTransform (x.data());
    fft.performRealOnlyForwardTransform (y.data());
    for (int b = 0; b < size; ++b)
    {
        const auto product = std::complex<float> (x[(size_t) (2 * b)], x[(size_t) (2 * b + 1)])
                             * std::conj (std::complex<float> (y[(size_t) (2 * b)], y[(size_t) (2 * b + 1)]));
        x[(size_t) (2 * b)] = product.real();
        x[(size_t) (2 * b + 1)] = product.imag();
    }
    fft.performRealOnlyInverseTransform (x.data());

    // The input's energy under the window at each lag, from running sums.
    std::vector<double> energyUpTo ((size_t) span + 1, 0.0);
    for (int k = 0; k < span; ++k)
        energyUpTo[(size_t) k + 1] = energyUpTo[(size_t) k] + (double) inputAt (k) * inputAt (k);
    double outputEnergy = 0.0;
    for (int i = from; i < to; ++i)
        outputEnergy += (double) output[i] * output[i];

    Delay best { lowest };
    for (int lag = lowest; lag <= highest; ++lag)
    {
        const int k = highest - lag;
        const double inputEnergy = energyUpTo[(size_t) (k + n)] - energyUpTo[(size_t) k];
        const double correlation = (double) x[(size_t) k] / std::sqrt (inputEnergy * outputEnergy + 1e-30);
        if (correlation > best.correlation)
            best = { lag, correlation };
    }
    return best;
}

// The lag in [lowest, highest] at which channel 0 of the output over [from, to)
// correlates best with channel 0 of the input: how late the output is, where
// it is the input delayed.
inline int bestCorrelatedLag (const juce::AudioBuffer<float>& output, const juce::AudioBuffer<float>& input, int from, int to,
                              int lowest, int highest)
{
    return delayOf (input.getReadPointer (0), output.getReadPointer (0), from, to, lowest, highest).samples;
}

inline double toDb (double value) { return 20.0 * std::log10 (std::max (value, 1.0e-12)); }

// The peak of a channel above hz (an 8th-order Butterworth high-pass in double,
// run from the channel's start) over samples [from, to), in dB: what a click
// or a zipper adds to a sound that has nothing up there.
inline double peakAboveDb (const juce::AudioBuffer<float>& buffer, int channel, int from, int to, double rate, double hz)
{
    dspcore::BiquadCascade<double, 4> highPass;
    for (int k = 0; k < 4; ++k)
        highPass.section (k).setCoefficients (dspcore::biquadDesign::highPass (rate, hz, 1.0 / (2.0 * std::cos (twoPi * (2 * k + 1) / 32.0))));

    double peak = 0.0;
    for (int i = 0; i < std::min (to, buffer.getNumSamples()); ++i)
    {
        const double high = std::abs (highPass.processSample ((double) buffer.getSample (channel, i)));
        if (i >= from)
            peak = std::max (peak, high);
    }
    return toDb (peak);
}

// Fills every channel of a buffer with the same samples.
inline void fill (juce::AudioBuffer<float>& buffer, const std::vector<float>& samples, int offset = 0)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, samples[(size_t) (offset + i) % samples.size()]);
}
} // namespace dsptest
