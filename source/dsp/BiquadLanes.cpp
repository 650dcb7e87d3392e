#include "dsp/BiquadLanes.h"

#include <juce_core/juce_core.h>

#include <cmath>

namespace
{
// n = cot (pi f / rate), as BiquadFilter pre-warps.
double warped (double sampleRate, double frequency) noexcept
{
    const auto rate = sampleRate > 0.0 ? sampleRate : 44100.0;
    const auto f = juce::jlimit (1.0e-3, rate * 0.4999, frequency);
    return 1.0 / std::tan (juce::MathConstants<double>::pi * f / rate);
}
} // namespace

void BiquadLanes::setLane (int lane, Shape shape, double sampleRate, double frequency, double q) noexcept
{
    const auto n = warped (sampleRate, frequency);
    const auto nn = n * n;
    const auto invQ = 1.0 / juce::jmax (1.0e-3, q);
    const auto inv = 1.0 / (1.0 + invQ * n + nn);
    const auto l = (size_t) lane;

    switch (shape)
    {
        case highPass:
            b0[l] = (float) (nn * inv);
            b1[l] = (float) (-2.0 * nn * inv);
            b2[l] = (float) (nn * inv);
            break;
        case lowPass:
            b0[l] = (float) (1.0 * inv);
            b1[l] = (float) (2.0 * inv);
            b2[l] = (float) (1.0 * inv);
            break;
        case bandPass:
            b0[l] = (float) (n * invQ * inv);
            b1[l] = (float) (0.0 * inv);
            b2[l] = (float) (-n * invQ * inv);
            break;
    }

    a1[l] = (float) (2.0 * (1.0 - nn) * inv);
    a2[l] = (float) ((1.0 - invQ * n + nn) * inv);
}

void BiquadLanes::snapToZero() noexcept
{
    for (auto* state : { &s1, &s2 })
        for (auto& v : *state)
            if (! (std::abs (v) > 1.0e-15f))
                v = 0.0f;
}
