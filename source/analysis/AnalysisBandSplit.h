#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cmath>
#include <cstddef>

// The band split the offline analyses share: cascaded Butterworth low-passes,
// each taking what the ones below it left, so that the bands add back up to
// the input. Cuts corners give Cuts + 1 bands, lowest first.
namespace analysisbands
{
template <size_t Cuts>
using LowPasses = std::array<juce::dsp::StateVariableTPTFilter<float>, Cuts>;

// Sets each low-pass to its corner at rate, for blocks of up to blockSize.
template <size_t Cuts>
void prepareLowPasses (LowPasses<Cuts>& filters, const float (&cornersHz)[Cuts], double rate, int blockSize)
{
    for (size_t i = 0; i < Cuts; ++i)
    {
        filters[i].prepare ({ rate, (juce::uint32) blockSize, 1 });
        filters[i].setType (juce::dsp::StateVariableTPTFilterType::lowpass);
        filters[i].setResonance (1.0f / std::sqrt (2.0f));
        filters[i].setCutoffFrequency (cornersHz[i]);
    }
}

template <size_t Cuts>
void resetLowPasses (LowPasses<Cuts>& filters) noexcept
{
    for (auto& f : filters)
        f.reset();
}

// bands[0 .. Cuts] = the split of x.
template <size_t Cuts>
void splitSample (LowPasses<Cuts>& filters, float x, float* bands) noexcept
{
    auto rest = x;
    for (size_t i = 0; i < Cuts; ++i)
    {
        bands[i] = filters[i].processSample (0, rest);
        rest -= bands[i];
    }
    bands[Cuts] = rest;
}
} // namespace analysisbands
