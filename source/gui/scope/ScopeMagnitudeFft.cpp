#include "gui/scope/ScopeMagnitudeFft.h"

#include <cmath>

ScopeMagnitudeFft::ScopeMagnitudeFft (int order)
    : size (1 << order), halfFft (order - 1), packed ((size_t) size / 2), halfSpectrum ((size_t) size / 2),
      twiddles ((size_t) size / 2)
{
    for (int k = 0; k < size / 2; ++k)
    {
        const auto angle = -juce::MathConstants<double>::twoPi * (double) k / (double) size;
        twiddles[(size_t) k] = { (float) std::cos (angle), (float) std::sin (angle) };
    }
}

void ScopeMagnitudeFft::performMagnitudes (float* data) noexcept
{
    const auto half = size / 2;
    for (int n = 0; n < half; ++n)
        packed[(size_t) n] = { data[2 * n], data[2 * n + 1] };

    halfFft.perform (packed.data(), halfSpectrum.data(), false);

    // With Z the packed spectrum, the even samples' spectrum is
    // (Z[k] + conj Z[-k]) / 2 and the odd samples' (Z[k] - conj Z[-k]) / 2i;
    // bin k of the whole block is even + e^(-2 pi i k / size) odd.
    for (int k = 0; k < half; ++k)
    {
        const auto z = halfSpectrum[(size_t) k];
        const auto mirrored = std::conj (halfSpectrum[(size_t) ((half - k) % half)]);
        const auto even = 0.5f * (z + mirrored);
        const auto odd = Complex (0.0f, -0.5f) * (z - mirrored);
        const auto bin = even + twiddles[(size_t) k] * odd;
        data[k] = std::sqrt (bin.real() * bin.real() + bin.imag() * bin.imag());
    }
}
