#pragma once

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

    using Filter = juce::dsp::IIR::Filter<float>;
    using Coefficients = juce::dsp::IIR::Coefficients<float>;

    bool prepared = false;
    double sampleRate = 44100.0;
    Coefficients::Ptr shelfCoefficients, highPassCoefficients;
    Filter leftShelf, rightShelf, leftHighPass, rightHighPass;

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
