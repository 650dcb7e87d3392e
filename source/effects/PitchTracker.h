#pragma once

#include <vector>

// Follows the pitch period of a mono voice cheaply enough to run every block on
// the audio thread. The signal is low-passed and kept at half rate; once per
// 12 ms of input (at most) a cumulative-mean normalised difference search over
// 70 Hz .. 1 kHz finds the period, and a smoothed estimate in full-rate
// samples is returned. There is no unvoiced state: without a clear period the
// last estimate stays. Sized in prepare; process does not allocate.
class PitchTracker
{
public:
    // A rate of 0 or less prepares for 44.1 kHz.
    void prepare (double sampleRate);

    // Clears the history; the estimate goes back to sampleRate / 160.
    void reset() noexcept;

    // Feeds a block of mono samples and returns the period estimate.
    float process (const float* samples, int count) noexcept;

    float getPeriod() const noexcept { return period; }
    int getMinLag() const noexcept { return minLag; }
    int getMaxLag() const noexcept { return maxLag; }
    int getWindow() const noexcept { return window; }
    int getHop() const noexcept { return hop; }
    int getRingLength() const noexcept { return (int) history.size(); }

private:
    void analyse() noexcept;
    int findPeriodLag() const noexcept;

    double sampleRate = 44100.0;
    double halfRate = 22050.0;
    int minLag = 22;
    int maxLag = 315;
    int window = 630;
    int writePos = 0;
    int filled = 0;
    int sinceAnalysis = 0;
    int hop = 529;
    float period = 44100.0f / 160.0f;
    float lowPassCoefficient = 0.0f;
    float lowPassState = 0.0f;
    int decimationPhase = 0;
    std::vector<float> history;
    std::vector<float> difference;
    std::vector<float> analysisWindow;  // the last `window` half-rate samples, oldest first
};
