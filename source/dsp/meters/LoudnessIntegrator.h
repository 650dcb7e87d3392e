#pragma once

#include "dsp/core/BiquadCascade.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

// Integrated loudness (LUFS) of one signal, measured as the loudness standard
// does it: K-weighting (a +4 dB high shelf and a 38 Hz high-pass), channel mean
// squares summed (weight 1 for left and right), 400 ms gating blocks every
// 100 ms, an absolute gate at -70 LUFS and a relative gate 10 LU below the
// loudness of the blocks that pass the absolute gate.
//
// The blocks are counted in samples, so the result does not depend on how the
// host cuts the audio into chunks. Gated blocks are kept in a fine histogram
// (energy and count per 0.05 LU bin), so the relative gate is applied to every
// block measured so far without storing them, and nothing allocates after
// prepare.
class LoudnessIntegrator
{
public:
    static constexpr double absoluteGateLufs = -70.0;
    static constexpr double relativeGateLu = -10.0;
    static constexpr double loudnessOffset = -0.691; // K-weighted 1 kHz sine reads its level
    static constexpr int subBlocksPerBlock = 4;      // 400 ms blocks with 75 % overlap

    LoudnessIntegrator();

    // Message thread: designs the K-weighting for the rate and clears everything.
    void prepare (double sampleRate);

    // Clears the gate sums, the running block and the filter states.
    void reset() noexcept;

    // Audio thread: adds n samples. right is null for a mono signal.
    void process (const float* left, const float* right, int numSamples) noexcept;

    // Audio thread: adds n stereo samples to each of two integrators. While
    // the two are in step (at the same place of their 100 ms sub-blocks) their
    // four channels are filtered side by side; the results are the same as
    // a.process (...) followed by b.process (...).
    static void processPair (LoudnessIntegrator& a, const float* aLeft, const float* aRight,
                             LoudnessIntegrator& b, const float* bLeft, const float* bRight, int numSamples) noexcept;

    bool isPrepared() const noexcept { return prepared; }

    // True once a block has passed the absolute gate.
    bool hasResult() const noexcept { return absoluteCount > 0.0; }

    // Gated loudness of everything since the last reset; -1000 without a result.
    double getIntegratedLufs() const noexcept { return integrated; }

private:
    static constexpr double histogramTopLufs = 10.0;
    static constexpr int binsPerLu = 20;
    static constexpr int numBins = (int) ((histogramTopLufs - absoluteGateLufs) * binsPerLu);

    void addBlock (double meanSquare) noexcept;
    void updateIntegrated() noexcept;

    // Filters one run of samples and returns the sum of the weighted squares
    // (both channels when right is not null). The states live in locals over the run.
    double weightedSquareSum (const float* left, const float* right, int numSamples) noexcept;
    // The four channels of two integrators at once; each sum as weightedSquareSum gives it.
    static void weightedSquareSums (LoudnessIntegrator& a, const float* aLeft, const float* aRight,
                                    LoudnessIntegrator& b, const float* bLeft, const float* bRight,
                                    int numSamples, double& sumA, double& sumB) noexcept;
    // Adds a run's sum, closing the sub-block (and a gating block) at its end.
    void addRun (double sum, int run) noexcept;
    void resetFilters() noexcept;

    bool prepared = false;
    double sampleRate = 44100.0;
    // The K-weighting (shelf, then high-pass); left in lane 0, right in lane 1.
    dspcore::BiquadCascade<dspcore::Float4, 2> weighting;

    int subBlockLength = 4410;
    int subBlockCount = 0;
    double subBlockSum = 0.0;
    std::array<double, subBlocksPerBlock> subBlocks {};
    int subBlockIndex = 0;
    int subBlocksFilled = 0;

    std::vector<double> binEnergy, binCount;
    double absoluteEnergy = 0.0, absoluteCount = 0.0;
    double integrated = -1000.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoudnessIntegrator)
};
