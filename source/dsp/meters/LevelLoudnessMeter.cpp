#include "dsp/meters/LevelLoudnessMeter.h"

#include "dsp/core/Double2.h"
#include "dsp/core/SampleGuards.h"
#include "dsp/core/OnePole.h"

#include <cmath>

namespace
{
constexpr float loudnessReadoutMinimum = -99.9f;
constexpr float loudnessReadoutMaximum = 9.9f;

using dspcore::finiteOrZero;
using dspcore::Double2;
using dspcore::Float4;

// Four samples with non-finite ones as 0, like finiteOrZero().
inline Float4 sanitisedFour (const float* data) noexcept
{
    const auto x = Float4::loadUnaligned (data);
    return dspcore::keepWhere (dspcore::isFinite (x), x);
}

// The four floats of v widened to double and added in pairs: (v0 + v2, v1 + v3).
inline Double2 pairSums (Float4 v) noexcept
{
    return dspcore::lowHalfToDouble (v) + dspcore::highHalfToDouble (v);
}

float blockPeak (const float* data, int numSamples) noexcept
{
    float peak = 0.0f;

    if (data == nullptr)
        return peak;

    int i = 0;

    // The maximum does not depend on the order, so four lanes give the same peak.
    Float4 peaks (0.0f);
    for (; i + 4 <= numSamples; i += 4)
        peaks = dspcore::max (peaks, dspcore::abs (sanitisedFour (data + i)));

    peaks = dspcore::max (peaks, dspcore::swapHalves (peaks));
    peak = dspcore::max (peaks, dspcore::rotateLanes (peaks)).get (0);

    for (; i < numSamples; ++i)
        peak = juce::jmax (peak, std::abs (finiteOrZero (data[i])));

    return peak;
}
} // namespace

void LevelLoudnessMeter::Side::resize (int newWindowLength)
{
    midRing.assign ((size_t) newWindowLength, 0.0f);
    leftRing.assign ((size_t) newWindowLength, 0.0f);
    rightRing.assign ((size_t) newWindowLength, 0.0f);
    position = count = 0;
    midSum = leftSum = rightSum = 0.0;
    freshMid = freshLeft = freshRight = 0.0;
}

void LevelLoudnessMeter::Side::clearLevels() noexcept
{
    holdStateLeft = holdStateRight = 0.0f;
    std::fill (midRing.begin(), midRing.end(), 0.0f);
    std::fill (leftRing.begin(), leftRing.end(), 0.0f);
    std::fill (rightRing.begin(), rightRing.end(), 0.0f);
    position = count = 0;
    midSum = leftSum = rightSum = 0.0;
    freshMid = freshLeft = freshRight = 0.0;

    for (auto* value : { &peakHold, &holdLeft, &holdRight, &peakLeft, &peakRight,
                         &midRms, &rmsLeft, &rmsRight, &blockRmsLeft, &blockRmsRight })
        value->store (0.0f);
}

LevelLoudnessMeter::LevelLoudnessMeter() = default;

void LevelLoudnessMeter::prepare (double newSampleRate)
{
    sampleRate = std::isfinite (newSampleRate) && newSampleRate > 1.0 ? newSampleRate : 44100.0;
    windowLength = juce::jmax (1, (int) std::lround (windowSeconds * sampleRate));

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

void LevelLoudnessMeter::raiseInputPeakMaximum (float peak) noexcept
{
    auto current = inputPeakMaximum.load();

    while (peak > current && ! inputPeakMaximum.compare_exchange_weak (current, peak))
    {
    }
}

template <bool stereo>
void LevelLoudnessMeter::accumulateWindow (Side& side, const float* left, const float* right, int numSamples,
                                           double& blockMid, double& blockLeft, double& blockRight) noexcept
{
    // The sums are kept in locals over the run (the rings cannot alias them).
    auto* midRing = side.midRing.data() + side.position;
    auto* leftRing = side.leftRing.data() + side.position;
    auto* rightRing = side.rightRing.data() + side.position;
    auto midSum = side.midSum, leftSum = side.leftSum, rightSum = side.rightSum;
    auto freshMid = side.freshMid, freshLeft = side.freshLeft, freshRight = side.freshRight;
    auto bm = blockMid, bl = blockLeft, br = blockRight;
    int i = 0;

    // Four samples at a time: the squares in float lanes, widened to double
    // and summed in pairs of lanes. Every new square goes into its window sum,
    // its fresh sum and its block sum alike, so one sum of the new squares and
    // one of the old ones per quantity give all nine sums at the end of the run.
    // Each accumulator takes one add per four samples, which keeps the adds off
    // a long dependency chain; the terms are added in another order than in
    // the sample loop below, which differs only by double rounding.
    Double2 newMid, newLeft, newRight, oldMid, oldLeft, oldRight;

    for (; i + 4 <= numSamples; i += 4)
    {
        const auto l = sanitisedFour (left + i);
        const auto r = stereo ? sanitisedFour (right + i) : l;
        const auto mid = stereo ? 0.5f * (l + r) : l;
        const auto m = mid * mid, l2 = l * l, r2 = r * r;
        oldMid += pairSums (Float4::loadUnaligned (midRing + i));
        oldLeft += pairSums (Float4::loadUnaligned (leftRing + i));
        oldRight += pairSums (Float4::loadUnaligned (rightRing + i));
        m.storeUnaligned (midRing + i);
        l2.storeUnaligned (leftRing + i);
        r2.storeUnaligned (rightRing + i);
        newMid += pairSums (m);
        newLeft += pairSums (l2);
        newRight += pairSums (r2);
    }

    const auto total = [] (Double2 v) { return dspcore::sumOfLanes (v); };
    const auto addedMid = total (newMid), addedLeft = total (newLeft), addedRight = total (newRight);
    midSum += addedMid - total (oldMid);
    leftSum += addedLeft - total (oldLeft);
    rightSum += addedRight - total (oldRight);
    freshMid += addedMid;
    freshLeft += addedLeft;
    freshRight += addedRight;
    bm += addedMid;
    bl += addedLeft;
    br += addedRight;

    for (; i < numSamples; ++i)
    {
        const auto l = finiteOrZero (left[i]);
        const auto r = stereo ? finiteOrZero (right[i]) : l;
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
        freshMid += m;
        freshLeft += l2;
        freshRight += r2;
    }

    side.midSum = midSum;
    side.leftSum = leftSum;
    side.rightSum = rightSum;
    side.freshMid = freshMid;
    side.freshLeft = freshLeft;
    side.freshRight = freshRight;
    blockMid = bm;
    blockLeft = bl;
    blockRight = br;
}

bool LevelLoudnessMeter::measureLevels (Side& side, const juce::AudioBuffer<float>& buffer, double& midMeanSquare) noexcept
{
    midMeanSquare = 0.0;
    const auto numSamples = buffer.getNumSamples();
    const auto numChannels = buffer.getNumChannels();
    const float* left = numChannels > 0 ? buffer.getReadPointer (0) : nullptr;
    const float* right = numChannels > 1 ? buffer.getReadPointer (1) : nullptr;

    // Peaks and holds. The holds decay at a fixed rate in time, whatever the chunk length.
    const auto peakLeft = blockPeak (left, numSamples);
    const auto peakRight = blockPeak (right, numSamples);
    side.peakLeft.store (peakLeft);
    side.peakRight.store (peakRight);

    const auto decay = (float) dspcore::poleForInterval ((double) numSamples / sampleRate, holdSeconds);
    side.holdStateLeft = peakLeft > side.holdStateLeft ? peakLeft : side.holdStateLeft * decay;
    side.holdStateRight = peakRight > side.holdStateRight ? peakRight : side.holdStateRight * decay;
    side.holdLeft.store (side.holdStateLeft);
    side.holdRight.store (side.holdStateRight);
    side.peakHold.store (juce::jmax (side.holdStateLeft, side.holdStateRight));

    // Windowed and block RMS.
    double blockMid = 0.0;
    const auto ringsReady = (int) side.midRing.size() == windowLength && (int) side.leftRing.size() == windowLength
                            && (int) side.rightRing.size() == windowLength;

    if (! ringsReady || left == nullptr || numSamples == 0)
    {
        for (auto* value : { &side.midRms, &side.rmsLeft, &side.rmsRight, &side.blockRmsLeft, &side.blockRmsRight })
            value->store (0.0f);

        return false;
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
            // The rings were written in order from position 0 since the last
            // wrap, so the fresh sums are their sums in ring order.
            side.position = 0;
            side.midSum = side.freshMid;
            side.leftSum = side.freshLeft;
            side.rightSum = side.freshRight;
            side.freshMid = side.freshLeft = side.freshRight = 0.0;
        }
    }

    side.count = juce::jmin (windowLength, side.count + numSamples);
    const auto d = (double) juce::jmax (1, side.count);
    side.midRms.store ((float) std::sqrt (juce::jmax (0.0, side.midSum) / d));
    side.rmsLeft.store ((float) std::sqrt (juce::jmax (0.0, side.leftSum) / d));
    side.rmsRight.store ((float) std::sqrt (juce::jmax (0.0, side.rightSum) / d));
    side.blockRmsLeft.store ((float) std::sqrt (blockLeft / numSamples));
    side.blockRmsRight.store ((float) std::sqrt (blockRight / numSamples));

    midMeanSquare = blockMid / numSamples;
    return true;
}

void LevelLoudnessMeter::publishLoudness (Side& side) noexcept
{
    if (side.loudnessIntegrator.hasResult())
    {
        const auto lufs = side.loudnessIntegrator.getIntegratedLufs();

        if (std::isfinite (lufs))
        {
            side.loudness.store (juce::jlimit (loudnessReadoutMinimum, loudnessReadoutMaximum, (float) lufs));
            side.loudnessValid.store (true);
        }
    }
}

double LevelLoudnessMeter::measure (Side& side, const juce::AudioBuffer<float>& buffer) noexcept
{
    double midMeanSquare = 0.0;

    if (measureLevels (side, buffer, midMeanSquare) && filtersReady)
    {
        side.loudnessIntegrator.process (buffer.getReadPointer (0), buffer.getNumChannels() > 1 ? buffer.getReadPointer (1) : nullptr,
                                         buffer.getNumSamples());
        publishLoudness (side);
    }

    return midMeanSquare;
}

void LevelLoudnessMeter::updateInputSmoothedRms (const juce::AudioBuffer<float>& buffer, double midMeanSquare) noexcept
{
    const auto numSamples = buffer.getNumSamples();

    if (numSamples == 0 || buffer.getNumChannels() == 0 || (int) input.midRing.size() != windowLength)
    {
        inputSmoothedRms.store (0.0f);
        return;
    }

    const auto e = (float) std::sqrt (midMeanSquare);
    const auto seconds = e > inputSmoothedState ? smoothUpSeconds : smoothDownSeconds;
    const auto c = (float) dspcore::poleForInterval ((double) numSamples / sampleRate, seconds);
    inputSmoothedState = (1.0f - c) * e + c * inputSmoothedState;
    inputSmoothedRms.store (inputSmoothedState);
}

void LevelLoudnessMeter::measureInput (const juce::AudioBuffer<float>& buffer) noexcept
{
    if (resetRequest.load())
    {
        reset();
        resetRequest.store (false);
    }

    const auto midMeanSquare = measure (input, buffer);
    raiseInputPeakMaximum (juce::jmax (input.peakLeft.load(), input.peakRight.load()));
    updateInputSmoothedRms (buffer, midMeanSquare);
}

void LevelLoudnessMeter::measureOutput (const juce::AudioBuffer<float>& buffer) noexcept
{
    // measureInput runs first and serves the request; a request that arrives in
    // between is honoured here and cleared there.
    if (resetRequest.load())
        reset();

    measure (output, buffer);
}

void LevelLoudnessMeter::measureInputAndOutput (const juce::AudioBuffer<float>& inputBuffer,
                                                const juce::AudioBuffer<float>& meteredBuffer) noexcept
{
    // The steps of measureInput and then measureOutput, with the two
    // loudness integrations left to the end so they can run side by side.
    if (resetRequest.load())
    {
        reset();
        resetRequest.store (false);
    }

    double midMeanSquare = 0.0;
    const auto inputMeasured = measureLevels (input, inputBuffer, midMeanSquare);
    raiseInputPeakMaximum (juce::jmax (input.peakLeft.load(), input.peakRight.load()));
    updateInputSmoothedRms (inputBuffer, midMeanSquare);

    // A reset arriving in between clears the input loudness that
    // measureInput would have added, so the input then adds none.
    const auto resetInBetween = resetRequest.load();
    if (resetInBetween)
        reset();

    double unused = 0.0;
    const auto outputMeasured = measureLevels (output, meteredBuffer, unused);
    const auto inputLoudness = inputMeasured && filtersReady && ! resetInBetween;
    const auto outputLoudness = outputMeasured && filtersReady;

    const auto left = [] (const juce::AudioBuffer<float>& b) { return b.getReadPointer (0); };
    const auto right = [] (const juce::AudioBuffer<float>& b) { return b.getNumChannels() > 1 ? b.getReadPointer (1) : nullptr; };

    if (inputLoudness && outputLoudness && inputBuffer.getNumSamples() == meteredBuffer.getNumSamples())
    {
        LoudnessIntegrator::processPair (input.loudnessIntegrator, left (inputBuffer), right (inputBuffer),
                                         output.loudnessIntegrator, left (meteredBuffer), right (meteredBuffer),
                                         inputBuffer.getNumSamples());
    }
    else
    {
        if (inputLoudness)
            input.loudnessIntegrator.process (left (inputBuffer), right (inputBuffer), inputBuffer.getNumSamples());
        if (outputLoudness)
            output.loudnessIntegrator.process (left (meteredBuffer), right (meteredBuffer), meteredBuffer.getNumSamples());
    }

    if (inputLoudness)
        publishLoudness (input);
    if (outputLoudness)
        publishLoudness (output);
}
