#pragma once

#include "effects/StretchStft.h"

#include <cstdint>
#include <random>
#include <vector>

// Phase-vocoder pitch shifter on the stretcher STFT: every hop it analyses the
// newest block, maps each output bin to a source position (frequencies scaled
// by the transpose ratio, spectral peaks moved as units), optionally keeps
// the spectral envelope in place, rebuilds phases from each bin's history and
// its neighbours, and overlap-adds the result. One channel, audio thread only.
struct SpectralStretcher
{
    using Complex = std::complex<float>;

    struct StretchBin
    {
        Complex input, previousInput, output;
        float energy = 0.0f;
    };

    struct SpectralPeak
    {
        float sourceBin = 0.0f, targetBin = 0.0f;
    };

    struct BinMapEntry
    {
        float sourceBin = 0.0f, slope = 1.0f;
    };

    struct BinPrediction
    {
        float energy = 0.0f;
        Complex input;
    };

    static constexpr uint64_t noBlock = ~(uint64_t) 0;

    uint64_t blockAge = noBlock;
    bool hasNewSpectrum = false;
    bool needsPreviousAnalysis = false;
    bool isShifting = false;
    bool doFormants = false;
    float hopRatio = 1.0f;
    uint64_t silentSamples = 0;
    bool bypassPending = true;
    float transposeRatio = 1.0f;
    float tonalityLimit = 0.5f;
    bool keepFormants = false;
    float formantFactor = 1.0f;
    float formantFactorInverse = 1.0f;
    StretchStft stft;
    uint64_t stashedInputWriteIndex = 0;
    std::vector<float> stashedInputRing;
    std::vector<float> inputScratch;
    int32_t channels = 1;
    int32_t bands = 0;
    int32_t lastBlockInputOffset = -1;
    std::vector<StretchBin> bins;
    std::vector<SpectralPeak> spectralPeaks;
    std::vector<float> binEnergy, smoothedBinEnergy;
    std::vector<BinMapEntry> binMap;
    std::vector<BinPrediction> predictions;
    std::mt19937 jitterSource;
    float smoothingCarry = 0.0f;
    float baseEstimateSum = 0.0f, baseWeightSum = 0.0f;
    float envelopeBaseBin = 0.0f;
    std::vector<float> envelope;
    // Scratch of the phase locking when the vertical factor is fixed for the
    // block: each bin's input phase step from one and from K bins below.
    std::vector<Complex> neighbourSteps, farSteps;

    // Seeds the jitter source once, from the platform's entropy source.
    SpectralStretcher();

    // Sizes everything for blocks of block samples every hop samples; allocates.
    void configure (int block, int hop);
    void reset() noexcept;

    // ratio is the frequency ratio; limit (cycles per sample) is where
    // scaling turns into a constant offset, 0 for none.
    void setTransposeFactor (float ratio, float limit) noexcept;

    // Turns numIn input samples into numOut output samples (equal counts for
    // a pure pitch shift).
    void process (const float* const* input, int numIn, float* const* output, int numOut) noexcept;

    int getLatency() const noexcept { return stft.getLatency(); }

private:
    int blockLength() const noexcept { return (int) stft.blockLength; }
    int hop() const noexcept { return (int) stft.hopLength; }
    float fftLength() const noexcept { return (float) stft.fftLength; }
    float frequencyOfBin (float bin) const noexcept { return (bin + 0.5f) / fftLength(); }
    float mapFrequency (float f) const noexcept;

    void clearBlockState() noexcept;
    void takeStash() noexcept;
    void writeInput (const float* input, int upTo, int& written) noexcept;
    void analyseFromStash (int samplesInPast) noexcept;
    void runBlock() noexcept;
    void processSpectrum() noexcept;
    void advancePhases() noexcept;
    void findPeaksAndMap() noexcept;
    void smoothBinEnergy() noexcept;
    void buildBinMap() noexcept;
    void correctFormants() noexcept;
    void smoothEnvelope() noexcept;
    float estimateEnvelopeBase() noexcept;
    void predict() noexcept;
    void rebuildVerticalPhases() noexcept;
    void rebuildVerticalPhasesWithFixedFactor (float factor, int k) noexcept;
    void setLockedOutput (int b, Complex phase) noexcept;
    float verticalFactor() noexcept;
    Complex inputAt (float position) const noexcept;
};
