#pragma once

#include <algorithm>

// Multiplies every channel by the gain sequence g, g + step, g + 2 step, ...
// built by repeated addition from start, as a per-channel loop would build it.
// The sequence is the same for every channel, so it is built once per stretch
// of samples and then applied to each channel with plain multiplies.
inline void applyGainRamp (float* const* channels, int numChannels, int numSamples, float start, float step) noexcept
{
    // A flat ramp repeats its start exactly: a plain multiply, with no serial
    // chain of additions to build first.
    if (step == 0.0f)
    {
        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto* data = channels[ch];
            for (int i = 0; i < numSamples; ++i)
                data[i] *= start;
        }

        return;
    }

    static constexpr int stretch = 256;
    float gains[stretch];
    auto g = start;

    for (int offset = 0; offset < numSamples; offset += stretch)
    {
        const auto length = std::min (stretch, numSamples - offset);

        for (int i = 0; i < length; ++i)
        {
            gains[i] = g;
            g += step;
        }

        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto* data = channels[ch] + offset;
            for (int i = 0; i < length; ++i)
                data[i] *= gains[i];
        }
    }
}
