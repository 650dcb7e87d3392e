#pragma once

#include "processor/RealFft.h"

#include <cstdint>
#include <vector>

// The short-time transform under the spectral stretcher: an input ring of
// recent samples, analysis of one Kaiser-windowed block through the half-bin
// FFT, synthesis that overlap-adds a windowed inverse into an output ring, and
// the running sum of window products every output sample is divided by.
struct StretchStft
{
    using Complex = std::complex<float>;

    RealFft fft;
    uint64_t inputWriteIndex = 0;
    std::vector<float> inputRing;
    uint64_t outputReadIndex = 0;
    std::vector<float> outputRing;
    std::vector<float> overlapGain;
    uint64_t inputChannels = 1;
    uint64_t outputChannels = 1;
    uint64_t inputRingLength = 0;
    uint64_t blockLength = 0;
    uint64_t fftLength = 0;
    uint64_t binCount = 0;
    uint64_t hopLength = 0;
    std::vector<float> analysisWindow;
    std::vector<float> synthesisWindow;
    int32_t analysisPeak = 0;
    int32_t synthesisPeak = 0;
    std::vector<Complex> spectra;
    std::vector<float> frameBuffer;

    // Sizes everything for blocks of the given length with extraHistory more
    // input samples kept; allocates.
    void configure (int channelsIn, int channelsOut, int block, int extraHistory);
    // Kaiser windows scaled so their squares sum to 1 over every hop.
    void setHop (int hop);
    void reset (float productWeight);

    void pushInput (int channel, int count, const float* samples) noexcept;
    void analyse (int channel, int samplesInPast) noexcept;
    void synthesise (int channel) noexcept;
    float outputSample (int channel) const noexcept;
    void advanceOutput (int count) noexcept;

    int getLatency() const noexcept { return (int) blockLength - analysisPeak + synthesisPeak; }

    // FFT length for a block: 2^k, 3 x 2^k or 5 x 2^k points, at least the block.
    static uint64_t fftLengthFor (uint64_t block) noexcept;

private:
    void addWindowProducts() noexcept;
};
