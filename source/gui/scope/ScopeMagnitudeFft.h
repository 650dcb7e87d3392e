#pragma once

#include "dsp/core/FloatStockhamFft.h"

#include <juce_core/juce_core.h>

#include <vector>

// The magnitude spectrum of a block of real samples, from a complex
// transform of half the block's length: the even and odd samples travel as
// the real and imaginary parts of one signal, and the two half-length
// spectra are untangled afterwards. That is half the work of transforming
// the real block as a complex one, with the same bins. The transform and
// the untangling work on split real and imaginary arrays, four bins at a
// time. Allocates only when constructed.
class ScopeMagnitudeFft
{
public:
    // A block of 2^order samples (order at least 1).
    explicit ScopeMagnitudeFft (int order);

    int getSize() const noexcept { return size; }

    // Reads getSize() samples from data and writes the magnitudes of bins
    // 0 .. getSize() / 2 - 1 into its first getSize() / 2 entries.
    void performMagnitudes (float* data) noexcept;

private:
    int size;
    dspcore::FloatStockhamFft halfFft;
    std::vector<float> packedReal, packedImaginary, spectrumReal, spectrumImaginary, twiddleReal, twiddleImaginary;

    void packEvenAndOdd (const float* data) noexcept;
    float magnitudeOfBin (int k) const noexcept;

    JUCE_DECLARE_NON_COPYABLE (ScopeMagnitudeFft)
};
