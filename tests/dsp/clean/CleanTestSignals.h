#pragma once

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <functional>
#include <vector>

// Test signals and a block runner shared by the Clean stage tests.
namespace cleantest
{
inline std::vector<float> sine (int length, double rate, double frequency, float amplitude)
{
    std::vector<float> out ((size_t) length);
    for (int i = 0; i < length; ++i)
        out[(size_t) i] = amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / rate);
    return out;
}

// Low-passed noise with a syllable-rate envelope: broadband like speech, but
// without the sample-to-sample jumps of white noise.
inline std::vector<float> speechLikeNoise (int length, double rate, float amplitude, int seed = 3)
{
    std::vector<float> out ((size_t) length);
    juce::Random random (seed);
    const float pole = (float) std::exp (-2.0 * juce::MathConstants<double>::pi * 1200.0 / rate);
    float lp1 = 0.0f, lp2 = 0.0f;

    for (int i = 0; i < length; ++i)
    {
        const float white = random.nextFloat() * 2.0f - 1.0f;
        lp1 = (1.0f - pole) * white + pole * lp1;
        lp2 = (1.0f - pole) * lp1 + pole * lp2;
        const double t = i / rate;
        const float envelope = 0.55f + 0.45f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 4.0 * t);
        out[(size_t) i] = amplitude * 6.0f * lp2 * envelope;
    }
    return out;
}

// Runs a signal (one or more channels of equal length) through a processing
// function in blocks of the given size and returns the result.
inline std::vector<std::vector<float>> runBlocks (const std::vector<std::vector<float>>& input, int blockSize,
                                                  const std::function<void (juce::AudioBuffer<float>&, int start)>& process)
{
    const int channels = (int) input.size();
    const int length = (int) input[0].size();
    std::vector<std::vector<float>> output (input);
    juce::AudioBuffer<float> buffer (channels, blockSize);

    for (int start = 0; start < length; start += blockSize)
    {
        const int n = std::min (blockSize, length - start);
        buffer.setSize (channels, n, false, false, true);

        for (int c = 0; c < channels; ++c)
            buffer.copyFrom (c, 0, input[(size_t) c].data() + start, n);

        process (buffer, start);

        for (int c = 0; c < channels; ++c)
            std::copy (buffer.getReadPointer (c), buffer.getReadPointer (c) + n, output[(size_t) c].begin() + start);
    }
    return output;
}
} // namespace cleantest
