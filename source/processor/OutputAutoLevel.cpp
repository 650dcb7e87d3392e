/*
 * Measures loudness for output auto-level. start resets the accumulators and arms the
 * samplesRemaining countdown. addChunk folds each chunk's sums and peaks into windows of
 * windowLength frames until the countdown reaches zero. computeAutoLevelTrim then gates the
 * windows by input level and returns the input-minus-output dB gap, and applyAutoLevelResult
 * scales the starting trim by that gap. prepare must set windowLength and totalLength before
 * start.
 */
#include "processor/OutputAutoLevel.h"

#include "dsp/core/Decibels.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float minTrim = 1.0e-6f;
constexpr float maxTrim = 1024.0f;

// Treats sum/count as mean power and returns it in dB, floored at -80; a count of zero or less
// also gives -80.
double levelDb (double sum, int count)
{
    if (count <= 0)
        return -80.0;
    return std::max (-80.0, dspcore::powerToDecibels (sum / count));
}
} // namespace

void OutputAutoLevel::start (float currentTrim)
{
    windowCount = 0;
    inputSum = outputSum = 0.0;
    inputPeak = outputPeak = 0.0f;
    runningSamples = 0;
    trimAtStart = std::clamp (currentTrim, minTrim, maxTrim);
    samplesRemaining.exchange (totalLength);
    measuring.exchange (true);
}

void OutputAutoLevel::stop()
{
    measuring.exchange (false);
    samplesRemaining.exchange (0);
}

bool OutputAutoLevel::addChunk (double chunkInputSum, float chunkInputPeak, double chunkOutputSum, float chunkOutputPeak,
                                int numSamples, int numChannels)
{
    channels = numChannels;
    inputSum += chunkInputSum;
    outputSum += chunkOutputSum;
    inputPeak = std::max (inputPeak, chunkInputPeak);
    outputPeak = std::max (outputPeak, chunkOutputPeak);
    runningSamples += numSamples;

    while (runningSamples >= windowLength && windowCount < maxWindows)
    {
        // The stored count is frames times channels, so levelDb divides each window's sum by
        // frames times channels.
        windows[windowCount++] = { inputSum, outputSum, inputPeak, outputPeak, runningSamples * numChannels };
        inputSum = outputSum = 0.0;
        inputPeak = outputPeak = 0.0f;
        runningSamples = 0;
        if (windowLength > 0)
            break;
    }

    // Counts down by frames, not samples; once it reaches zero it stays there, and each later call
    // returns true until start re-arms it.
    const auto remaining = std::max (samplesRemaining.load() - numSamples, 0);
    samplesRemaining.exchange (remaining);
    return remaining == 0;
}

float computeAutoLevelTrim (OutputAutoLevel& r)
{
    // Keeps the unfinished window only if it holds more than a quarter of windowLength; at 48 kHz
    // that means more than 4800 frames.
    if (r.runningSamples > r.windowLength / 4 && r.windowCount < OutputAutoLevel::maxWindows)
        r.windows[r.windowCount++] = { r.inputSum, r.outputSum, r.inputPeak, r.outputPeak, r.runningSamples * r.channels };

    if (r.windowCount == 0)
        return 0.0f;

    double levels[OutputAutoLevel::maxWindows] {};
    int voiced = 0;
    double voicedSum = 0.0;

    for (int i = 0; i < r.windowCount; ++i)
    {
        const auto& w = r.windows[i];
        // Windows under 100 samples read as -80 dB; only windows above -40 dB count as voiced, and
        // fewer than three voiced windows give no result.
        levels[i] = w.count < 100 ? -80.0 : levelDb (w.inputSum, w.count);
        if (levels[i] > -40.0)
        {
            ++voiced;
            voicedSum += levels[i];
        }
    }

    if (voiced < 3)
        return 0.0f;

    // The gate sits 10 dB below the mean voiced level but never under -40: a mean of -20 gives
    // -30, and a mean of -35 gives -40.
    const auto gate = std::max (voicedSum / voiced - 10.0, -40.0);
    long long total = 0;
    double in = 0.0, out = 0.0;

    for (int i = 0; i < r.windowCount; ++i)
    {
        const auto& w = r.windows[i];
        if (w.count >= 100 && levels[i] >= gate)
        {
            total += w.count;
            in += w.inputSum;
            out += w.outputSum;
        }
    }

    if (total < 1000)
        return 0.0f;

    const auto inDb = levelDb (in, (int) total);
    const auto outDb = levelDb (out, (int) total);

    if (inDb < -70.0 || outDb < -70.0)
        return 0.0f;

    // Positive when the output is quieter than the input, so applying it raises the trim; limited
    // to ±24 dB.
    return (float) std::clamp (inDb - outDb, -24.0, 24.0);
}

float applyAutoLevelResult (float trimAtStart, float decibels)
{
    const auto start = std::clamp (trimAtStart, minTrim, maxTrim);
    // +6 dB on a start trim of 1.0 gives about 1.995.
    return std::clamp (start * dspcore::decibelsToGain (decibels), minTrim, maxTrim);
}
