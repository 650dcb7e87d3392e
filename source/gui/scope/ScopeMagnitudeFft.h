#pragma once

#include <juce_dsp/juce_dsp.h>

#include <vector>

// The magnitude spectrum of a block of real samples, from a complex
// transform of half the block's length: the even and odd samples travel as
// the real and imaginary parts of one signal, and the two half-length
// spectra are untangled afterwards. That is half the work of transforming
// the real block as a complex one, with the same bins. Allocates only when
// constructed.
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
    using Complex = juce::dsp::Complex<float>;

    int size;
    juce::dsp::FFT halfFft;
    std::vector<Complex> packed, halfSpectrum, twiddles;

    JUCE_DECLARE_NON_COPYABLE (ScopeMagnitudeFft)
};
