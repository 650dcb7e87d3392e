#pragma once

#include "dsp/DspTestSignals.h"
#include "dsp/core/BiquadCascade.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>

// Signals and a block runner shared by the Clean stage tests.
namespace cleanStageTest
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;

inline void addSine (juce::AudioBuffer<float>& buffer, double rate, double hz, float amplitude)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.addSample (c, i, amplitude * (float) std::sin (twoPi * hz * i / rate));
}

// White noise, different on every channel.
inline void addNoise (juce::AudioBuffer<float>& buffer, float amplitude, int seed)
{
    juce::Random random (seed);
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.addSample (c, i, amplitude * (2.0f * random.nextFloat() - 1.0f));
}

// A voiced, vowel-like sound: harmonics of 140 Hz falling with frequency.
inline float voiced (double t)
{
    float v = 0.0f;
    for (int h = 1; h <= 28; ++h)
        v += (float) std::sin (twoPi * 140.0 * h * t) / (float) h;
    return 0.25f * v;
}

// Phrases of 0.4 s separated by 0.4 s pauses, with 10 ms fades.
inline float phraseEnvelope (double t)
{
    const double cycle = std::fmod (t, 0.8);
    if (cycle >= 0.4)
        return 0.0f;
    const double fade = std::min ({ cycle / 0.01, (0.4 - cycle) / 0.01, 1.0 });
    return (float) fade;
}

inline bool inPause (double t, double margin) { return std::fmod (t, 0.8) >= 0.4 + margin && std::fmod (t, 0.8) < 0.8 - margin; }
inline bool inPhrase (double t, double margin) { return std::fmod (t, 0.8) >= margin && std::fmod (t, 0.8) < 0.4 - margin; }

inline void addSpeechLike (juce::AudioBuffer<float>& buffer, double rate)
{
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const double t = i / rate;
        const float v = phraseEnvelope (t) * voiced (t);
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            buffer.addSample (c, i, v);
    }
}

// Runs a stage over a whole buffer in blocks, as Clean does: the timeline
// position of each block (or -1) is handed over first, and the per-block delta
// is gathered into a whole-length buffer when one is given.
template <typename Stage>
void processInBlocks (Stage& stage,
                      juce::AudioBuffer<float>& buffer,
                      int blockSize,
                      std::function<int64_t (int blockStart)> positionOf,
                      juce::AudioBuffer<float>* deltaOut = nullptr,
                      std::function<void (int blockStart)> beforeBlock = {})
{
    juce::AudioBuffer<float> blockDelta (buffer.getNumChannels(), std::max (1, blockSize));
    if (deltaOut != nullptr)
        deltaOut->setSize (buffer.getNumChannels(), buffer.getNumSamples());

    juce::dsp::AudioBlock<float> whole (buffer);
    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
    {
        const int n = std::min (blockSize, buffer.getNumSamples() - start);
        if (beforeBlock)
            beforeBlock (start);
        stage.setTimelinePosition (positionOf ? positionOf (start) : -1);

        if (deltaOut != nullptr)
        {
            blockDelta.clear();
            stage.delta = &blockDelta;
        }

        stage.process (whole.getSubBlock ((size_t) start, (size_t) n));

        if (deltaOut != nullptr)
        {
            stage.delta = nullptr;
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                deltaOut->copyFrom (c, start, blockDelta, c, 0, n);
        }
    }
}

inline std::function<int64_t (int)> timelineFrom (int64_t firstPosition)
{
    return [firstPosition] (int start) { return firstPosition + start; };
}

inline double rms (const juce::AudioBuffer<float>& buffer, int channel, int from, int to)
{
    double sum = 0.0;
    for (int i = from; i < to; ++i)
        sum += (double) buffer.getSample (channel, i) * buffer.getSample (channel, i);
    return std::sqrt (sum / std::max (1, to - from));
}

using dsptest::peakAboveDb;
using dsptest::toDb;

// Amplitude of one frequency in a stretch of a channel (correlation with a sine and a cosine).
inline double toneAmplitude (const juce::AudioBuffer<float>& buffer, int channel, int from, int to, double rate, double hz)
{
    double re = 0.0, im = 0.0;
    for (int i = from; i < to; ++i)
    {
        re += buffer.getSample (channel, i) * std::cos (twoPi * hz * i / rate);
        im += buffer.getSample (channel, i) * std::sin (twoPi * hz * i / rate);
    }
    return 2.0 * std::sqrt (re * re + im * im) / (to - from);
}
} // namespace cleanStageTest
