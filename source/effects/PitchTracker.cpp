/*
 * The pitch tracker low-passes every input sample with a one-pole filter and stores every second
 * one in a ring, so all lags, windows and the ring count half-rate samples. process counts
 * full-rate samples toward a hop. Once the ring holds a full window and a hop has passed, analyse
 * copies the newest window oldest first and builds the cumulative-mean normalised difference over
 * lags 1 to maxLag. findPeriodLag then picks a lag, and the estimate moves toward twice that lag.
 * A process call analyses at most once, however long its block.
 */
#include "effects/PitchTracker.h"
#include "dsp/core/OnePole.h"

#include <algorithm>
#include <cmath>

void PitchTracker::prepare (double newSampleRate)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    halfRate = sampleRate / 2.0;

    // At 44.1 kHz these give minLag 22 (1 kHz), maxLag 315 (70 Hz), window 630 and hop 529.
    minLag = (int) (halfRate / 1000.0);
    if (minLag < 3)
        minLag = 2;
    maxLag = std::max (minLag + 4, (int) (halfRate / 70.0));
    // The difference compares the first window / 2 samples with copies shifted by up to maxLag, so
    // the furthest read, maxLag + maxLag - 1, stays inside analysisWindow.
    window = 2 * maxLag;
    hop = std::max (64, (int) (0.012 * sampleRate));

    // A one-pole at 0.225 x the sample rate ahead of keeping every second sample.
    lowPassCoefficient = (float) dspcore::stepForFrequency (0.45 * halfRate, sampleRate);

    history.assign ((size_t) (window + 8), 0.0f);
    difference.assign ((size_t) (maxLag + 2), 1.0f);
    analysisWindow.assign ((size_t) window, 0.0f);
    reset();
}

void PitchTracker::reset() noexcept
{
    std::fill (history.begin(), history.end(), 0.0f);
    writePos = 0;
    filled = 0;
    sinceAnalysis = 0;
    decimationPhase = 0;
    lowPassState = 0.0f;
    // At 44.1 kHz this resets the estimate to about 275.6 samples.
    period = (float) (sampleRate / 160.0);
}

float PitchTracker::process (const float* samples, int count) noexcept
{
    if (history.empty() || count <= 0)
        return period;

    const auto ringLength = (int) history.size();
    for (int i = 0; i < count; ++i)
    {
        lowPassState += (samples[i] - lowPassState) * lowPassCoefficient;
        // The phase counter alternates, so the filtered value is stored on every second sample
        // only.
        if (++decimationPhase < 2)
            continue;

        decimationPhase = 0;
        history[(size_t) writePos] = lowPassState;
        if (++writePos == ringLength)
            writePos = 0;
        filled = std::min (filled + 1, ringLength);
    }

    // Held at hop once reached, so a long wait for the window cannot overflow.
    sinceAnalysis = std::min (sinceAnalysis + count, hop);
    if (filled >= window && sinceAnalysis >= hop)
    {
        sinceAnalysis = 0;
        analyse();
    }
    return period;
}

void PitchTracker::analyse() noexcept
{
    const auto ringLength = (int) history.size();
    // The ring is window + 8 long, so a single wrap is enough to find the oldest sample of the
    // window.
    auto start = writePos - window;
    if (start < 0)
        start += ringLength;
    for (int m = 0; m < window; ++m)
        analysisWindow[(size_t) m] = history[(size_t) ((start + m) % ringLength)];

    const auto half = window / 2;
    const float* x = analysisWindow.data();
    difference[0] = 1.0f;
    float total = 0.0f;
    for (int k = 1; k <= maxLag; ++k)
    {
        // Four partial sums keep the loop vectorisable.
        float partial[4] {};
        const float* y = x + k;
        int m = 0;
        for (; m + 4 <= half; m += 4)
            for (int lane = 0; lane < 4; ++lane)
            {
                const auto d = x[m + lane] - y[m + lane];
                partial[lane] += d * d;
            }
        float d2 = (partial[0] + partial[1]) + (partial[2] + partial[3]);
        for (; m < half; ++m)
            d2 += (x[m] - y[m]) * (x[m] - y[m]);

        total += d2;
        // Each lag's difference is divided by the mean of the differences up to it, so a lag whose
        // difference equals that mean scores 1. Near silence, every lag scores 1 and no dip is
        // found.
        difference[(size_t) k] = total > 1.0e-9f ? (float) k * d2 / total : 1.0f;
    }

    const auto k = findPeriodLag();
    if (k < 0)
        return;

    // A half-rate lag is doubled into full-rate samples: k = 100 gives 200.
    const auto candidate = 2.0f * (float) k;
    const auto ratio = candidate / std::max (period, 1.0f);
    // Jumps beyond 1.5x or under 0.67x move slowly: period 200 with a candidate of 420 moves to
    // 217.6.
    period += (candidate - period) * (ratio > 1.5f || ratio < 0.67f ? 0.08f : 0.35f);
}

// The first dip below 0.15, walked down to its minimum, moved to the lag twice
// as long while that one fits clearly better; -1 without a dip.
int PitchTracker::findPeriodLag() const noexcept
{
    // The search starts at minLag, not at lag 1.
    int k = minLag;
    while (k <= maxLag && difference[(size_t) k] >= 0.15f)
        ++k;
    if (k > maxLag)
        return -1;

    while (k + 1 <= maxLag && difference[(size_t) (k + 1)] < difference[(size_t) k])
        ++k;
    // Doubling repeats while the longer lag scores under 0.8 of the current one, which moves an
    // octave-high pick down to the true period.
    while (2 * k <= maxLag && difference[(size_t) (2 * k)] < 0.8f * difference[(size_t) k])
        k *= 2;
    return k;
}
