#pragma once

#include <atomic>

// The output auto-level measurement: for four seconds after it starts, it
// collects the loudness of the raw input and of the finished output in
// 400 ms windows, and turns their difference into a new output trim.
struct OutputAutoLevel
{
    struct Window
    {
        double inputSum = 0.0;
        double outputSum = 0.0;
        float inputPeak = 0.0f;
        float outputPeak = 0.0f;
        int count = 0;
    };

    static constexpr int maxWindows = 12;

    std::atomic<bool> measuring { false };
    std::atomic<int> samplesRemaining { 0 };
    Window windows[maxWindows];
    int windowCount = 0;
    int windowLength = 0;
    int totalLength = 0;
    int channels = 2;
    double sampleRate = 48000.0;
    float trimAtStart = 1.0f;
    double inputSum = 0.0, outputSum = 0.0;
    float inputPeak = 0.0f, outputPeak = 0.0f;
    int runningSamples = 0;

    void prepare (double rate)
    {
        sampleRate = rate;
        windowLength = (int) (rate * 400.0 / 1000.0);
        totalLength = (int) (rate * 4000.0 / 1000.0);
    }

    void start (float currentTrim);
    void stop();

    // One chunk's figures: raw input sums and peak, output sums and peak.
    // Returns true when this chunk ended the measurement.
    bool addChunk (double chunkInputSum, float chunkInputPeak, double chunkOutputSum, float chunkOutputPeak,
                   int numSamples, int numChannels);
};

// The output trim change in dB that brings the output back to the input's
// loudness, from the gated windows; 0 when there was too little signal.
float computeAutoLevelTrim (OutputAutoLevel& record);

// The trim that results from a measurement: clamp(start x 10^(dB/20)).
float applyAutoLevelResult (float trimAtStart, float decibels);
