#pragma once

#include "gui/sections/SibilanceHistogram.h"

#include <juce_dsp/juce_dsp.h>

#include <optional>
#include <vector>

// The De-esser AUTO's listening core: scores spectrum frames for sibilance
// (band energies, flatness, onset), estimates each frame's centre frequency,
// collects weighted statistics, discrete S/SH/CH events and a frequency
// histogram, and turns them into conservative de-esser targets. It keeps the
// previous accepted result so that a repeated run moves only gently.
// Message thread only; the buffers are made once at construction.
class SibilanceAnalyzer
{
public:
    // Targets before the parameters' rounding; freq is written as it is.
    struct Targets
    {
        float amount = 0.0f;
        float freqHz = 0.0f;
        float width = 0.0f;
        float sensitivity = 0.0f;
        float releaseMs = 0.0f;
        float confidence = 0.0f;
    };

    static constexpr int fftOrder = 12;
    static constexpr int frameSize = 1 << fftOrder;
    static constexpr int hopSize = 512;
    static constexpr int minimumSamples = 12288;

    SibilanceAnalyzer();

    // Clears the statistics, events and histogram (not the previous result).
    void clear();

    // Scores one frame of n linear magnitudes spanning 0..sampleRate/2.
    void analyzeFrame (const float* magnitudes, int n, double sampleRate);

    // Scores the 4096-point frames (hop 512) of a block of samples, oldest
    // first, at a pass weight; later frames weigh up to three times the
    // first. Non-finite samples count as 0. Returns whether any frame has
    // been analysed since the last clear; false for a block below 12,288.
    bool analyzeSamples (const float* samples, int count, double sampleRate, float passWeight);

    // One frame of such a pass: the 4096 samples from start of a block of
    // count samples, weighted as analyzeSamples weighs it. A pass can so be
    // spread over several calls with the same result.
    void analyzeFrameAt (const float* samples, int count, int start, double sampleRate, float passWeight);

    // Frame starts of a pass over count samples: 0, 512, ... while a whole
    // frame fits; none below 12,288 samples.
    static int framesInPass (int count);

    // Closes any open event and decides: targets when the listen found
    // reliable sibilance, nothing otherwise. The statistics are cleared
    // either way.
    std::optional<Targets> finish();

    // Remembers an applied result for the next run.
    void rememberResult (float freqHz, float width, float confidence);

    int scoredFrames() const { return stats.scoredFrames; }
    int analysedFrames() const { return stats.analysedFrames; }
    int eventCount() const { return stats.eventCount; }

private:
    struct Stats
    {
        float centreSum = 0, weightSum = 0, clarityScoreSum = 0, maxContrast = 0;
        float contrastSum = 0, flatnessSum = 0, scoreSum = 0, shareSum = 0;
        int scoredFrames = 0, analysedFrames = 0;
        float prevHighRms = 0, prevCentreHz = 0;
        int eventCount = 0, eventCooldown = 0;
        bool inEvent = false, strongSeen = false;
        float eventPeakHz = 0, eventWeight = 0, eventPeakStrength = 0;
        double eventLogSum = 0, eventLogWeight = 0;
        float eventFreqSum = 0, eventWeightSum = 0;
        int eventsClosed = 0;
    };

    // One frame's band measures and features.
    struct FrameFeatures
    {
        float binHz = 0, hiLow = 0, hiTop = 0;
        int bHiLo = 1, bHiTop = 1;
        float hiRms = 0, ratio = 0, level = 0, share = 0, flat = 0, score = 0, onset = 0;
        bool candidate = false, strong = false;
    };

    // One frame's sibilant peak and the band of strong bins around it.
    struct PeakBand
    {
        float peakScore = 0, peakContrast = 1, peakHz = 0;
        int peakBin = 0;
        float lo = 0, hi = 0, threshold = 0, bandSum = 0, centre = 0;
    };

    FrameFeatures measureFrame (const float* m, int n, double sampleRate);
    void trackEvents (const FrameFeatures& f);
    bool scoreBins (const float* m, int n, const FrameFeatures& f, PeakBand& band);
    bool locateBand (const FrameFeatures& f, PeakBand& band);
    void accumulate (const FrameFeatures& f, const PeakBand& band);
    void finalizeEvent();
    void clearEvent();
    std::optional<Targets> decide();
    bool accept (Targets& t, const SibilanceHistogram::Summary& s, float scoreMean, float flatMean);

    Stats stats;
    SibilanceHistogram histogram;
    float recencyWeight = 1.0f;
    float passWeight = 1.0f;

    bool hasPrevious = false;
    float previousFreqHz = 6500.0f;
    float previousWidth = 0.62f;
    float previousConfidence = 0.0f;

    juce::dsp::FFT fft { fftOrder };
    std::vector<float> window, work, frame, feed, weighted, plain;
};
