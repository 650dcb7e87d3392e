#pragma once

#include "dsp/eq/CleanupAutoResult.h"

#include <juce_dsp/juce_dsp.h>

#include <vector>

// The message-thread side of Cleanup AUTO: a long-term average spectrum of the
// recorded voice, its spectral tilt fitted and removed, and a search for the
// most prominent build-up in the MUD (140..380 Hz) and BOX (600..1100 Hz)
// regions, each snapped toward a table of typical centres, with a prominence
// and a Q. It allocates and is meant to run once per listen, never on the
// audio thread.
class CleanupAutoAnalyzer
{
public:
    CleanupAutoAnalyzer();

    // Analyses x at the given rate and stores the result (valid). currentQ is
    // the suggested Q when there is too little audio.
    void analyse (const std::vector<float>& x, double sampleRate, float currentQ);

    const CleanupAutoResult& getResult() const noexcept { return result; }

    // A listen started: no valid result until its analysis ran.
    void invalidate() noexcept { result.valid = false; }

    // Back to idle: valid, prominences 0, centres and Q kept.
    void reset() noexcept;

    struct Estimate
    {
        double centreHz;
        double prominence;
        double q;
        double centroidHz; // the refined centroid before snapping (0 when none was found)
    };

    // The most prominent bump of the smoothed residual spectrum s (bins of
    // width binWidth Hz) between fLo and fHi, with a candidate window of
    // sigma octaves; (defaultHz, 0, 1) when nothing stands out.
    static Estimate estimateMudBox (const std::vector<double>& s, double binWidth,
                                    double fLo, double fHi, double defaultHz, double sigma);

    // The centroid pulled toward the nearest typical centre (MUD table when
    // fHi < 500 Hz, else BOX): 78 % of the way in octaves when it is within
    // 0.18 octave, else 45 %; kept within fLo..fHi.
    static double snapToTypicalCentre (double centroidHz, double fLo, double fHi);

    struct Line
    {
        double slope = 0.0;
        double intercept = 0.0;
    };

    // Weighted least-squares line y = slope x log2(b x binWidth) + intercept
    // through y[b] for b = lo..hi, leaving out the bins where `skip` is true
    // (when given).
    static Line fitTilt (const std::vector<double>& y, double binWidth, int lo, int hi,
                         const std::vector<bool>* skip = nullptr);

    // The MUD and BOX estimates of the last full analysis (for diagnostics).
    const Estimate& getLastMudEstimate() const noexcept { return lastMud; }
    const Estimate& getLastBoxEstimate() const noexcept { return lastBox; }

    static constexpr int fftOrder = 12;
    static constexpr int frameLength = 1 << fftOrder; // 4096
    static constexpr int hopLength = frameLength / 2;
    static constexpr int numBins = frameLength / 2;   // bins 0..2047 are used
    static constexpr int minFrames = 4;

private:
    void storeDefault (float currentQ) noexcept;

    juce::dsp::FFT fft { fftOrder };
    juce::dsp::WindowingFunction<float> window;
    CleanupAutoResult result;
    Estimate lastMud { 250.0, 0.0, 1.0, 0.0 };
    Estimate lastBox { 800.0, 0.0, 1.0, 0.0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CleanupAutoAnalyzer)
};
