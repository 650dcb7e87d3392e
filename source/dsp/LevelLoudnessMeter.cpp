/*
 * Meters an input and an output buffer each processing chunk: per-chunk peaks, decaying peak
 * holds, RMS over a sliding window of squared samples (mid, left, right), chunk RMS and integrated
 * loudness, each published through store() for readers elsewhere. Each of the two Side objects
 * holds one direction's rings, running sums, hold states and loudness integrator. prepare() sizes
 * the rings and integrators and must run before measuring produces levels. measureInput() serves a
 * pending reset, then measures and also keeps a smoothed mid RMS and the largest input peak.
 * measureOutput() measures the output side only.
 */
#include "dsp/LevelLoudnessMeter.h"

#include <cmath>

namespace
{
constexpr float loudnessReadoutMinimum = -99.9f;
constexpr float loudnessReadoutMaximum = 9.9f;

// Non-finite samples count as silence, so one NaN cannot poison the running sums or the peaks.
inline float sanitised (float x) noexcept
{
    return std::isfinite (x) ? x : 0.0f;
}

// A null channel pointer, which measure passes for a missing channel, yields a peak of 0.
float blockPeak (const float* data, int numSamples) noexcept
{
    float peak = 0.0f;

    if (data != nullptr)
        for (int i = 0; i < numSamples; ++i)
            peak = juce::jmax (peak, std::abs (sanitised (data[i])));

    return peak;
}
} // namespace

// Allocates, unlike clearLevels, which only zero-fills the rings at their current size.
void LevelLoudnessMeter::Side::resize (int newWindowLength)
{
    midRing.assign ((size_t) newWindowLength, 0.0f);
    leftRing.assign ((size_t) newWindowLength, 0.0f);
    rightRing.assign ((size_t) newWindowLength, 0.0f);
    position = count = 0;
    midSum = leftSum = rightSum = 0.0;
}

void LevelLoudnessMeter::Side::clearLevels() noexcept
{
    holdStateLeft = holdStateRight = 0.0f;
    std::fill (midRing.begin(), midRing.end(), 0.0f);
    std::fill (leftRing.begin(), leftRing.end(), 0.0f);
    std::fill (rightRing.begin(), rightRing.end(), 0.0f);
    position = count = 0;
    midSum = leftSum = rightSum = 0.0;

    for (auto* value : { &peakHold, &holdLeft, &holdRight, &peakLeft, &peakRight,
                         &midRms, &rmsLeft, &rmsRight, &blockRmsLeft, &blockRmsRight })
        value->store (0.0f);
}

LevelLoudnessMeter::LevelLoudnessMeter() = default;

void LevelLoudnessMeter::prepare (double newSampleRate)
{
    // A non-finite rate or one of 1 Hz or less falls back to 44100; the window is at least one
    // sample long.
    sampleRate = std::isfinite (newSampleRate) && newSampleRate > 1.0 ? newSampleRate : 44100.0;
    windowLength = juce::jmax (1, (int) std::lround (windowSeconds * sampleRate));

    // measure runs the loudness integrators only while filtersReady is set, so it is cleared while
    // they are prepared.
    filtersReady = false;
    input.resize (windowLength);
    output.resize (windowLength);
    input.loudnessIntegrator.prepare (sampleRate);
    output.loudnessIntegrator.prepare (sampleRate);
    reset();
    filtersReady = true;
}

void LevelLoudnessMeter::reset() noexcept
{
    input.clearLevels();
    output.clearLevels();
    inputSmoothedState = 0.0f;
    inputSmoothedRms.store (0.0f);
    inputPeakMaximum.store (0.0f);
    resetLoudness();
}

void LevelLoudnessMeter::resetLoudness() noexcept
{
    for (auto* side : { &input, &output })
    {
        side->loudnessIntegrator.reset();
        side->loudness.store (loudnessFloor);
        side->loudnessValid.store (false);
    }
}

// Lock-free maximum: a failed compare_exchange_weak reloads current, and the loop ends once peak
// no longer exceeds the stored value.
void LevelLoudnessMeter::raiseInputPeakMaximum (float peak) noexcept
{
    auto current = inputPeakMaximum.load();

    while (peak > current && ! inputPeakMaximum.compare_exchange_weak (current, peak))
    {
    }
}

// Each square replaces the one at the same ring slot, so the sums gain the new value and lose the
// one leaving the window. The caller keeps numSamples within the ring's end. In mono, right and
// mid both equal left.
template <bool stereo>
void LevelLoudnessMeter::accumulateWindow (Side& side, const float* left, const float* right, int numSamples,
                                           double& blockMid, double& blockLeft, double& blockRight) noexcept
{
    // The sums are kept in locals over the run (the rings cannot alias them).
    auto* midRing = side.midRing.data() + side.position;
    auto* leftRing = side.leftRing.data() + side.position;
    auto* rightRing = side.rightRing.data() + side.position;
    auto midSum = side.midSum, leftSum = side.leftSum, rightSum = side.rightSum;
    auto bm = blockMid, bl = blockLeft, br = blockRight;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto l = sanitised (left[i]);
        const auto r = stereo ? sanitised (right[i]) : l;
        const auto mid = stereo ? 0.5f * (l + r) : l;
        const auto m = mid * mid, l2 = l * l, r2 = r * r;

        midSum += (double) m - (double) midRing[i];
        leftSum += (double) l2 - (double) leftRing[i];
        rightSum += (double) r2 - (double) rightRing[i];
        midRing[i] = m;
        leftRing[i] = l2;
        rightRing[i] = r2;

        bm += m;
        bl += l2;
        br += r2;
    }

    side.midSum = midSum;
    side.leftSum = leftSum;
    side.rightSum = rightSum;
    blockMid = bm;
    blockLeft = bl;
    blockRight = br;
}

double LevelLoudnessMeter::measure (Side& side, const juce::AudioBuffer<float>& buffer) noexcept
{
    const auto numSamples = buffer.getNumSamples();
    const auto numChannels = buffer.getNumChannels();
    const float* left = numChannels > 0 ? buffer.getReadPointer (0) : nullptr;
    const float* right = numChannels > 1 ? buffer.getReadPointer (1) : nullptr;

    // Peaks and holds. The holds decay at a fixed rate in time, whatever the chunk length.
    const auto peakLeft = blockPeak (left, numSamples);
    const auto peakRight = blockPeak (right, numSamples);
    side.peakLeft.store (peakLeft);
    side.peakRight.store (peakRight);

    // The exponent scales with chunk length, so two 256-sample chunks decay the hold exactly as
    // much as one 512-sample chunk.
    const auto decay = (float) std::exp (-(double) numSamples / (holdSeconds * sampleRate));
    // A new peak above the hold replaces it; otherwise the hold decays.
    side.holdStateLeft = peakLeft > side.holdStateLeft ? peakLeft : side.holdStateLeft * decay;
    side.holdStateRight = peakRight > side.holdStateRight ? peakRight : side.holdStateRight * decay;
    side.holdLeft.store (side.holdStateLeft);
    side.holdRight.store (side.holdStateRight);
    side.peakHold.store (juce::jmax (side.holdStateLeft, side.holdStateRight));

    // Windowed and block RMS.
    double blockMid = 0.0;
    // Rings of the wrong size, including empty rings before prepare, zero every RMS readout and
    // return 0 instead of indexing them.
    const auto ringsReady = (int) side.midRing.size() == windowLength && (int) side.leftRing.size() == windowLength
                            && (int) side.rightRing.size() == windowLength;

    if (! ringsReady || left == nullptr || numSamples == 0)
    {
        for (auto* value : { &side.midRms, &side.rmsLeft, &side.rmsRight, &side.blockRmsLeft, &side.blockRmsRight })
            value->store (0.0f);

        return 0.0;
    }

    double blockLeft = 0.0, blockRight = 0.0;

    for (int i = 0; i < numSamples;)
    {
        // Up to the end of the ring, so the position wraps only between runs.
        const auto run = juce::jmin (numSamples - i, windowLength - side.position);

        if (right != nullptr)
            accumulateWindow<true> (side, left + i, right + i, run, blockMid, blockLeft, blockRight);
        else
            accumulateWindow<false> (side, left + i, left + i, run, blockMid, blockLeft, blockRight);

        i += run;
        side.position += run;

        if (side.position == windowLength)
        {
            // Running sums drift by rounding; take them afresh once per window.
            side.position = 0;
            side.midSum = side.leftSum = side.rightSum = 0.0;

            for (int j = 0; j < windowLength; ++j)
            {
                side.midSum += side.midRing[(size_t) j];
                side.leftSum += side.leftRing[(size_t) j];
                side.rightSum += side.rightRing[(size_t) j];
            }
        }
    }

    // count stops at windowLength; until the window fills, the sums divide by the samples seen so
    // far, since the unfilled slots hold zeros.
    side.count = juce::jmin (windowLength, side.count + numSamples);
    const auto d = (double) juce::jmax (1, side.count);
    // jmax clips a small negative drift of the running sum before the square root.
    side.midRms.store ((float) std::sqrt (juce::jmax (0.0, side.midSum) / d));
    side.rmsLeft.store ((float) std::sqrt (juce::jmax (0.0, side.leftSum) / d));
    side.rmsRight.store ((float) std::sqrt (juce::jmax (0.0, side.rightSum) / d));
    side.blockRmsLeft.store ((float) std::sqrt (blockLeft / numSamples));
    side.blockRmsRight.store ((float) std::sqrt (blockRight / numSamples));

    // Loudness.
    if (filtersReady)
    {
        side.loudnessIntegrator.process (left, right, numSamples);

        if (side.loudnessIntegrator.hasResult())
        {
            const auto lufs = side.loudnessIntegrator.getIntegratedLufs();

            if (std::isfinite (lufs))
            {
                // Clamped to the readout range; a non-finite result keeps the previous reading and
                // validity.
                side.loudness.store (juce::jlimit (loudnessReadoutMinimum, loudnessReadoutMaximum, (float) lufs));
                side.loudnessValid.store (true);
            }
        }
    }

    // The chunk's mean mid square, which measureInput smooths; the early return gives 0.
    return blockMid / numSamples;
}

void LevelLoudnessMeter::measureInput (const juce::AudioBuffer<float>& buffer) noexcept
{
    if (resetRequest.load())
    {
        reset();
        resetRequest.store (false);
    }

    const auto numSamples = buffer.getNumSamples();
    const auto midMeanSquare = measure (input, buffer);
    raiseInputPeakMaximum (juce::jmax (input.peakLeft.load(), input.peakRight.load()));

    // Matches measure's early exit, so the smoother does not run on a chunk that produced no mid
    // level.
    if (numSamples == 0 || buffer.getNumChannels() == 0 || (int) input.midRing.size() != windowLength)
    {
        inputSmoothedRms.store (0.0f);
        return;
    }

    const auto e = (float) std::sqrt (midMeanSquare);
    // A one-pole smoother with a rising and a falling time constant; c = exp(-N / (T * rate))
    // makes its speed independent of the chunk length N.
    const auto seconds = e > inputSmoothedState ? smoothUpSeconds : smoothDownSeconds;
    const auto c = (float) std::exp (-(double) numSamples / (seconds * sampleRate));
    inputSmoothedState = (1.0f - c) * e + c * inputSmoothedState;
    inputSmoothedRms.store (inputSmoothedState);
}

void LevelLoudnessMeter::measureOutput (const juce::AudioBuffer<float>& buffer) noexcept
{
    // measureInput runs first and serves the request; a request that arrives in
    // between is honoured here and cleared there.
    if (resetRequest.load())
        reset();

    // The output side keeps no smoothed RMS, so the mean square is not used.
    measure (output, buffer);
}
