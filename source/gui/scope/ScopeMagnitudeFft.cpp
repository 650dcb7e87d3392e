#include "gui/scope/ScopeMagnitudeFft.h"

#include <cmath>

ScopeMagnitudeFft::ScopeMagnitudeFft (int order)
    : size (1 << order), packedReal ((size_t) size / 2), packedImaginary ((size_t) size / 2),
      spectrumReal ((size_t) size / 2), spectrumImaginary ((size_t) size / 2), twiddleReal ((size_t) size / 2),
      twiddleImaginary ((size_t) size / 2)
{
    halfFft.setSize (size / 2);
    for (int k = 0; k < size / 2; ++k)
    {
        const auto angle = -juce::MathConstants<double>::twoPi * (double) k / (double) size;
        twiddleReal[(size_t) k] = (float) std::cos (angle);
        twiddleImaginary[(size_t) k] = (float) std::sin (angle);
    }
}

// Even samples into the real array, odd into the imaginary one.
void ScopeMagnitudeFft::packEvenAndOdd (const float* data) noexcept
{
    using dspcore::Float4;
    const auto half = size / 2;
    int n = 0;
    for (; n + 4 <= half; n += 4)
    {
        const auto first = Float4::loadUnaligned (data + 2 * n), second = Float4::loadUnaligned (data + 2 * n + 4);
        // {x0, x4, x1, x5} and {x2, x6, x3, x7} interleave into the evens and the odds.
        const auto low = dspcore::interleaveLow (first, second), high = dspcore::interleaveHigh (first, second);
        dspcore::interleaveLow (low, high).storeUnaligned (packedReal.data() + n);
        dspcore::interleaveHigh (low, high).storeUnaligned (packedImaginary.data() + n);
    }
    for (; n < half; ++n)
    {
        packedReal[(size_t) n] = data[2 * n];
        packedImaginary[(size_t) n] = data[2 * n + 1];
    }
}

// With Z the packed spectrum, the even samples' spectrum is
// E = (Z[k] + conj Z[-k]) / 2 and the odd samples' O = (Z[k] - conj Z[-k]) / 2i;
// bin k of the whole block is E + e^(-2 pi i k / size) O.
float ScopeMagnitudeFft::magnitudeOfBin (int k) const noexcept
{
    const auto half = size / 2;
    const auto mirror = (size_t) ((half - k) % half);
    const auto zr = spectrumReal[(size_t) k], zi = spectrumImaginary[(size_t) k];
    const auto mr = spectrumReal[mirror], mi = -spectrumImaginary[mirror];
    const auto er = 0.5f * (zr + mr), ei = 0.5f * (zi + mi);
    const auto orr = 0.5f * (zi - mi), oi = -0.5f * (zr - mr);
    const auto wr = twiddleReal[(size_t) k], wi = twiddleImaginary[(size_t) k];
    const auto br = er + (wr * orr - wi * oi), bi = ei + (wr * oi + wi * orr);
    return std::sqrt (br * br + bi * bi);
}

void ScopeMagnitudeFft::performMagnitudes (float* data) noexcept
{
    using dspcore::Float4;
    const auto half = size / 2;
    packEvenAndOdd (data);
    halfFft.forward (packedReal.data(), packedImaginary.data(), spectrumReal.data(), spectrumImaginary.data());

    // Bins 0 .. 3 one by one; from 4 on, four at a time with the mirrored
    // bins h - k - 3 .. h - k loaded together and turned around.
    const auto firstBlock = juce::jmin (4, half);
    for (int k = 0; k < firstBlock; ++k)
        data[k] = magnitudeOfBin (k);

    const Float4 halfOf (0.5f);
    for (int k = 4; k + 4 <= half; k += 4)
    {
        const auto zr = Float4::loadUnaligned (spectrumReal.data() + k);
        const auto zi = Float4::loadUnaligned (spectrumImaginary.data() + k);
        const auto mr = dspcore::reverseLanes (Float4::loadUnaligned (spectrumReal.data() + half - k - 3));
        const auto mi = -dspcore::reverseLanes (Float4::loadUnaligned (spectrumImaginary.data() + half - k - 3));
        const auto er = halfOf * (zr + mr), ei = halfOf * (zi + mi);
        const auto orr = halfOf * (zi - mi), oi = -(halfOf * (zr - mr));
        const auto wr = Float4::loadUnaligned (twiddleReal.data() + k), wi = Float4::loadUnaligned (twiddleImaginary.data() + k);
        const auto br = er + (wr * orr - wi * oi), bi = ei + (wr * oi + wi * orr);
        dspcore::sqrt (br * br + bi * bi).storeUnaligned (data + k);
    }
}
