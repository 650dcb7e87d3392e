/*
 * Implements the short-time transform the stretcher runs on. configure sizes the rings and buffers
 * and picks an FFT length, setHop builds matching Kaiser windows normalised per hop, and reset
 * clears everything and preloads the overlap gain with a steady stream's window products. Each
 * hop, the caller pushes input (pushInput leaves inputWriteIndex for the caller to move), analyses
 * blocks into spectra, synthesises them back into the output ring, then reads samples divided by
 * overlapGain and advances. Channel 0 must be synthesised every hop, because only that call adds
 * the hop's window products to the gain.
 */
#include "effects/StretchStft.h"
#include "dsp/core/Constants.h"

#include <algorithm>
#include <cmath>

namespace
{
// Modified Bessel function of the first kind, order 0, by its series; the
// first term not above 1e-4 ends the sum unadded.
double besselI0 (double x)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1;; ++k)
    {
        // Each term is the previous one times x²/(4k²), giving (x²/4)^k/(k!)²; for x = 0 the first
        // term is 0 and the result is 1.
        term *= x * x / (4.0 * k * k);
        // Written as a negated comparison so a NaN term also ends the loop.
        if (! (term > 1.0e-4))
            return sum;
        sum += term;
    }
}
} // namespace

uint64_t StretchStft::fftLengthFor (uint64_t block) noexcept
{
    // c is about a quarter of the block, rounded up, so 4·d·m is never below the block.
    const auto c = ((block + 1) / 2 + 1) / 2;
    uint64_t d = 1;
    while (d < c && d < 16)
        d *= 2;
    while (8 * d < c)
        d *= 2;
    auto m = (c + d - 1) / d;
    // A factor of 7 is avoided: block 800 gives c = 200, d = 32 and m = 7, which becomes 8, giving
    // 1024 rather than 896.
    if (m == 7)
        m = 8;
    return 4 * d * m;
}

void StretchStft::configure (int channelsIn, int channelsOut, int block, int extraHistory)
{
    inputChannels = (uint64_t) std::max (1, channelsIn);
    outputChannels = (uint64_t) std::max (1, channelsOut);
    blockLength = (uint64_t) std::max (2, block);
    // The extra history lets analyse reach samplesInPast samples behind the newest block.
    inputRingLength = blockLength + (uint64_t) std::max (0, extraHistory);
    fftLength = fftLengthFor (blockLength);
    binCount = fftLength / 2;
    fft.setSize ((unsigned) fftLength);

    inputRing.assign (inputChannels * inputRingLength, 0.0f);
    outputRing.assign (outputChannels * blockLength, 0.0f);
    overlapGain.assign (blockLength, 0.0f);
    analysisWindow.assign (blockLength, 0.0f);
    synthesisWindow.assign (blockLength, 0.0f);
    // One spectrum per channel, shared by analysis and synthesis, so it is sized by the larger
    // channel count.
    spectra.assign (std::max (inputChannels, outputChannels) * binCount, {});
    frameBuffer.assign (fftLength, 0.0f);
    inputWriteIndex = outputReadIndex = 0;
}

void StretchStft::setHop (int hop)
{
    hopLength = (uint64_t) std::max (1, hop);
    const auto b = (double) blockLength;
    const auto bandwidth = b / (double) hopLength;
    auto widened = bandwidth + 8.0 / ((bandwidth + 3.0) * (bandwidth + 3.0)) + 0.25 * std::max (3.0 - bandwidth, 0.0);
    // The floor of 2 keeps the square root's argument at or above zero.
    widened = std::max (widened, 2.0);
    const auto beta = dspcore::pi<double> * std::sqrt (widened * widened / 4.0 - 1.0);
    const auto peakValue = besselI0 (beta);
    // With the offset, r is exactly 0 at the centre sample for both odd and even lengths.
    const auto offset = blockLength % 2 == 1 ? 1.0 : 0.0;

    for (uint64_t i = 0; i < blockLength; ++i)
    {
        const auto r = (2.0 * (double) i + offset) / b - 1.0;
        synthesisWindow[i] = (float) (besselI0 (beta * std::sqrt (std::max (0.0, 1.0 - r * r))) / peakValue);
    }

    // Scales each residue class so the squares of samples a hop apart sum to 1.
    for (uint64_t i = 0; i < hopLength && i < blockLength; ++i)
    {
        double sum = 0.0;
        for (auto j = i; j < blockLength; j += hopLength)
            sum += (double) synthesisWindow[j] * synthesisWindow[j];
        const auto scale = 1.0 / std::sqrt (sum);
        for (auto j = i; j < blockLength; j += hopLength)
            synthesisWindow[j] = (float) (synthesisWindow[j] * scale);
    }

    analysisWindow = synthesisWindow;
    // The search starts at the centre, so a tie keeps the centre sample. The two windows are equal
    // here, so both peaks come out the same.
    analysisPeak = synthesisPeak = (int32_t) (blockLength / 2);
    for (uint64_t i = 0; i < blockLength; ++i)
    {
        if (analysisWindow[i] > analysisWindow[(size_t) analysisPeak])
            analysisPeak = (int32_t) i;
        if (synthesisWindow[i] > synthesisWindow[(size_t) synthesisPeak])
            synthesisPeak = (int32_t) i;
    }
}

void StretchStft::reset (float productWeight)
{
    inputWriteIndex = blockLength;
    outputReadIndex = 0;
    std::fill (inputRing.begin(), inputRing.end(), 0.0f);
    std::fill (outputRing.begin(), outputRing.end(), 0.0f);
    std::fill (spectra.begin(), spectra.end(), Complex {});
    std::fill (overlapGain.begin(), overlapGain.end(), 0.0f);

    // One block's window products plus those of every earlier block of a
    // steady stream, weighted so a fresh start ramps in.
    addWindowProducts();
    // Running backward, each position gathers the products of all earlier blocks one, two and more
    // hops back.
    for (auto i = (int64_t) blockLength - (int64_t) hopLength - 1; i >= 0; --i)
        overlapGain[(size_t) i] += overlapGain[(size_t) i + hopLength];
    for (auto& gain : overlapGain)
        gain = productWeight * gain + 1.0e-30f;

    advanceOutput ((int) hopLength);
}

void StretchStft::pushInput (int channel, int count, const float* samples) noexcept
{
    auto* ring = inputRing.data() + (uint64_t) channel * inputRingLength;
    auto index = inputWriteIndex;
    for (int i = 0; i < count; ++i)
    {
        ring[index] = samples[i];
        if (++index == inputRingLength)
            index = 0;
    }
}

void StretchStft::analyse (int channel, int samplesInPast) noexcept
{
    const auto* ring = inputRing.data() + (uint64_t) channel * inputRingLength;
    // Adding twice the ring length keeps the unsigned sum from wrapping below zero while
    // samplesInPast is at most the ring length.
    const auto start = (inputWriteIndex + 2 * inputRingLength - blockLength - (uint64_t) samplesInPast) % inputRingLength;
    std::fill (frameBuffer.begin(), frameBuffer.end(), 0.0f);

    // The half-bin transform is anti-periodic: samples before the window's
    // peak wrap to the end of the frame with their sign flipped.
    const auto peak = (uint64_t) analysisPeak;
    auto index = start;
    for (uint64_t j = 0; j < blockLength; ++j)
    {
        const auto value = analysisWindow[j] * ring[index];
        if (++index == inputRingLength)
            index = 0;
        // With block 1000, FFT 1024 and peak 500, samples 500 to 999 fill frame slots 0 to 499,
        // samples 0 to 499 fill slots 524 to 1023 negated, and 500 to 523 stay zero.
        if (j >= peak)
            frameBuffer[j - peak] = value;
        else
            frameBuffer[fftLength + j - peak] = -value;
    }

    fft.forward (frameBuffer.data(), spectra.data() + (uint64_t) channel * binCount);
}

void StretchStft::addWindowProducts() noexcept
{
    const auto shift = (int64_t) synthesisPeak - analysisPeak;
    const auto b = (int64_t) blockLength;
    const auto first = std::max<int64_t> (0, shift);
    auto index = (outputReadIndex + (uint64_t) first) % blockLength;
    for (auto i = first; i < std::min (b, b + shift); ++i)
    {
        overlapGain[index] += analysisWindow[(size_t) (i - shift)] * synthesisWindow[(size_t) i] * (float) fftLength;
        if (++index == blockLength)
            index = 0;
    }
}

void StretchStft::synthesise (int channel) noexcept
{
    if (channel == 0)
        addWindowProducts();

    fft.inverse (spectra.data() + (uint64_t) channel * binCount, frameBuffer.data());

    auto* ring = outputRing.data() + (uint64_t) channel * blockLength;
    const auto peak = (uint64_t) synthesisPeak;
    auto index = outputReadIndex;
    for (uint64_t j = 0; j < blockLength; ++j)
    {
        // Undoes the analysis rotation, including the sign flip of wrapped samples.
        const auto y = j >= peak ? frameBuffer[j - peak] : -frameBuffer[fftLength + j - peak];
        ring[index] += synthesisWindow[j] * y;
        if (++index == blockLength)
            index = 0;
    }
}

float StretchStft::outputSample (int channel) const noexcept
{
    return outputRing[(uint64_t) channel * blockLength + outputReadIndex] / overlapGain[outputReadIndex];
}

void StretchStft::advanceOutput (int count) noexcept
{
    auto index = outputReadIndex;
    for (int i = 0; i < count; ++i)
    {
        for (uint64_t c = 0; c < outputChannels; ++c)
            outputRing[c * blockLength + index] = 0.0f;
        // The tiny gain, not zero, keeps outputSample finite on positions no block has reached
        // yet.
        overlapGain[index] = 1.0e-30f;
        if (++index == blockLength)
            index = 0;
    }
    outputReadIndex = index;
}
