#include "processor/InputFilter.h"

#include <cmath>

InputFilter::Biquad InputFilter::designHighPass (double hz, double rate) noexcept
{
    const auto n = std::tan (juce::MathConstants<double>::pi * hz / rate);
    const auto n2 = n * n;
    const auto c = 1.0 / (1.0 + std::sqrt (2.0) * n + n2);
    return { c, -2.0 * c, c, 2.0 * c * (n2 - 1.0), c * (1.0 - std::sqrt (2.0) * n + n2) };
}

InputFilter::Biquad InputFilter::designLowPass (double hz, double rate) noexcept
{
    const auto n = 1.0 / std::tan (juce::MathConstants<double>::pi * hz / rate);
    const auto n2 = n * n;
    const auto c = 1.0 / (1.0 + std::sqrt (2.0) * n + n2);
    return { c, 2.0 * c, c, 2.0 * c * (1.0 - n2), c * (1.0 - std::sqrt (2.0) * n + n2) };
}

void InputFilter::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    highPass = designHighPass (80.0, sampleRate);
    lowPass = designLowPass (16000.0, sampleRate);
    highPassState = {};
    lowPassState = {};
    highPassHz = 80.0f;
    lowPassHz = 16000.0f;
    highPassWasOn = lowPassWasOn = false;

    const auto steps = (int) (0.025 * sampleRate);
    highPassSmoother.reset (steps);
    lowPassSmoother.reset (steps);
    highPassSmoother.setCurrentAndTargetValue (80.0f);
    lowPassSmoother.setCurrentAndTargetValue (16000.0f);
}

double InputFilter::designFrequency (float u) const noexcept
{
    return u < 10.0f ? 10.0 : std::min ((double) u, 0.45 * sampleRate);
}

void InputFilter::process (juce::AudioBuffer<float>& buffer, bool invert, bool hpOn, float hpHz, bool lpOn, float lpHz) noexcept
{
    const auto ch = std::min (buffer.getNumChannels(), 2);
    const auto n = buffer.getNumSamples();
    if (ch <= 0 || n <= 0)
        return;

    auto lp = juce::jlimit (200.0f, 20000.0f, lpHz);
    auto hp = juce::jlimit (20.0f, 20000.0f, hpHz);
    if (hp >= lp - 50.0f)
        hp = juce::jlimit (20.0f, 20000.0f, lp - 50.0f);

    if (hpOn)
    {
        if (highPassWasOn)
        {
            highPassSmoother.setTargetValue (hp);
            if (highPassSmoother.isSmoothing())
            {
                highPassSmoother.skip (n);
                const auto w = designFrequency (highPassSmoother.getCurrentValue());
                highPass = designHighPass (w, sampleRate);
                highPassHz = (float) w;
            }
        }
        else
        {
            highPassSmoother.setCurrentAndTargetValue (hp);
            highPassState = {};
            const auto w = designFrequency (hp);
            highPass = designHighPass (w, sampleRate);
            highPassHz = (float) w;
        }
    }
    highPassWasOn = hpOn;

    if (lpOn)
    {
        if (lowPassWasOn)
        {
            lowPassSmoother.setTargetValue (lp);
            if (lowPassSmoother.isSmoothing())
            {
                lowPassSmoother.skip (n);
                const auto w = designFrequency (lowPassSmoother.getCurrentValue());
                lowPass = designLowPass (w, sampleRate);
                lowPassHz = (float) w;
            }
        }
        else
        {
            lowPassSmoother.setCurrentAndTargetValue (lp);
            lowPassState = {};
            const auto w = designFrequency (lp);
            lowPass = designLowPass (w, sampleRate);
            lowPassHz = (float) w;
        }
    }
    lowPassWasOn = lpOn;

    if (invert && ! buffer.hasBeenCleared())
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            juce::FloatVectorOperations::negate (buffer.getWritePointer (c), buffer.getReadPointer (c), n);

    if (! hpOn && ! lpOn)
        return;

    for (int c = 0; c < ch; ++c)
    {
        auto* data = buffer.getWritePointer (c);
        auto& hs = highPassState[(size_t) c];
        auto& ls = lowPassState[(size_t) c];

        for (int i = 0; i < n; ++i)
        {
            auto x = data[i];
            if (hpOn)
                x = run (highPass, hs, x);
            if (lpOn)
                x = run (lowPass, ls, x);
            data[i] = x;
        }
    }
}
