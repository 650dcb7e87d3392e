#include "dsp/clean/CleanGate.h"

#include <algorithm>
#include <cmath>

namespace
{
float poleFor (double rate, double seconds) noexcept
{
    return (float) std::exp (-1.0 / (rate * seconds));
}

constexpr float initialThresholdDb = -60.0f;
constexpr float initialRangeDb = -80.0f;
constexpr float initialAttackMs = 1.5f;
constexpr float initialReleaseMs = 120.0f;
constexpr float initialHoldMs = 75.0f;
constexpr double lookaheadSeconds = 0.003;
} // namespace

CleanGate::CleanGate()
{
    prepare ({ 44100.0, 512, 2 });
}

void CleanGate::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate > 0.0 ? spec.sampleRate : 44100.0;
    numChannels = (int) spec.numChannels;

    lookaheadSamples = latencySamples = (int) (lookaheadSeconds * sampleRate);
    delayBuffer.setSize (std::max (numChannels, 1), lookaheadSamples + 1);

    const int filterChannels = std::max (numChannels, 1);
    sidechainHighPass.setup (sampleRate, 80.0f, 1.0f / std::sqrt (2.0f), filterChannels);
    presenceBandPass.setup (sampleRate, 3500.0f, 0.5f, filterChannels);

    rmsCoef = poleFor (sampleRate, 0.03);
    peakAttackCoef = poleFor (sampleRate, 0.0002);
    peakReleaseCoef = poleFor (sampleRate, 0.104);
    presenceCoef = poleFor (sampleRate, 0.021);
    floorFastCoef = poleFor (sampleRate, 0.06);
    floorSlowCoef = poleFor (sampleRate, 1.04);
    gainSmoothCoef = poleFor (sampleRate, 0.042);

    const int levelRamp = (int) std::floor (0.03 * sampleRate);
    const int timeRamp = (int) std::floor (0.02 * sampleRate);
    thresholdDb.reset (levelRamp);
    thresholdDb.setCurrentAndTargetValue (initialThresholdDb);
    rangeDb.reset (levelRamp);
    rangeDb.setCurrentAndTargetValue (initialRangeDb);
    attackMs.reset (timeRamp);
    attackMs.setCurrentAndTargetValue (initialAttackMs);
    releaseMs.reset (timeRamp);
    releaseMs.setCurrentAndTargetValue (initialReleaseMs);
    holdMs.reset (timeRamp);
    holdMs.setCurrentAndTargetValue (initialHoldMs);

    currentThresholdDb = initialThresholdDb;
    lastAttackMs = lastReleaseMs = -1.0f;
    lastStretch = lastStretchedRelease = -1.0f;
    lastRangeDb = 1.0f;

    reset();
}

void CleanGate::reset() noexcept
{
    delayBuffer.clear();
    writeIndex = 0;
    sidechainHighPass.reset();
    presenceBandPass.reset();

    rmsEnvelope = peakEnvelope = presenceEnvelope = 0.0f;
    noiseFloorDb = -80.0f;
    gainTarget = gain = 0.0f;
    holdCounter = 0;
    reductionDb = 0.0f;
}

void CleanGate::setTargets (float threshold, float range, float attack, float release, float hold, bool automatic) noexcept
{
    thresholdDb.setTargetValue (threshold);
    rangeDb.setTargetValue (range);
    attackMs.setTargetValue (attack);
    releaseMs.setTargetValue (release);
    holdMs.setTargetValue (hold);
    autoTiming = automatic;
}

void CleanGate::setLive (bool live) noexcept
{
    latencySamples = live ? 0 : lookaheadSamples;
    writeIndex = 0;
    delayBuffer.clear();
}

void CleanGate::process (const juce::dsp::AudioBlock<float>& block)
{
    const int channels = std::min ((int) block.getNumChannels(), delayBuffer.getNumChannels());
    const int numSamples = (int) block.getNumSamples();

    if (channels <= 0 || numSamples <= 0)
        return;

    const int ringLength = delayBuffer.getNumSamples();
    const double msToSamples = sampleRate * 0.001;
    const float channelScale = 1.0f / (float) channels;

    for (int i = 0; i < numSamples; ++i)
    {
        const float threshold = thresholdDb.getNextValue();
        const float range = rangeDb.getNextValue();
        const float attack = attackMs.getNextValue();
        const float release = releaseMs.getNextValue();
        const float hold = holdMs.getNextValue();

        if (attack != lastAttackMs)
        {
            lastAttackMs = attack;
            attackCoef = (float) std::exp (-1.0 / (attack * msToSamples));
        }

        if (release != lastReleaseMs)
        {
            lastReleaseMs = release;
            releaseCoef = (float) std::exp (-1.0 / (release * msToSamples));
        }

        if (range != lastRangeDb)
        {
            lastRangeDb = range;
            rangeGain = range > -100.0f ? std::pow (10.0f, range / 20.0f) : 0.0f;
        }

        const int holdSamples = (int) (hold * msToSamples);

        float sumSquares = 0.0f, peak = 0.0f, presenceSum = 0.0f;

        for (int c = 0; c < channels; ++c)
        {
            const float x = block.getSample (c, i);
            const float h = sidechainHighPass.highPass (c, x);
            const float b = presenceBandPass.bandPass (c, x);
            sumSquares += h * h;
            peak = std::max (peak, std::abs (h));
            presenceSum += std::abs (b);
        }

        rmsEnvelope = (1.0f - rmsCoef) * std::sqrt (sumSquares * channelScale) + rmsCoef * rmsEnvelope;

        if (peak > peakEnvelope)
            peakEnvelope = (1.0f - peakAttackCoef) * peak + peakAttackCoef * peakEnvelope;
        else
            peakEnvelope *= peakReleaseCoef;

        presenceEnvelope = (1.0f - presenceCoef) * (presenceSum * channelScale) + presenceCoef * presenceEnvelope;

        const float presence = juce::jlimit (0.0f, 1.0f, presenceEnvelope / (rmsEnvelope + 1.0e-9f));
        const float level = (0.6f * rmsEnvelope + 0.4f * peakEnvelope) * (1.0f + presence) + 1.0e-10f;
        const float levelDb = std::max (20.0f * std::log10 (level), -100.0f);

        float theta = threshold;

        if (autoTiming)
        {
            const float k = (levelDb < noiseFloorDb + 10.0f || gain < 0.45f) ? floorFastCoef : floorSlowCoef;
            noiseFloorDb = (1.0f - k) * juce::jlimit (-90.0f, -24.0f, levelDb) + k * noiseFloorDb;
            theta = noiseFloorDb + 5.0f + (threshold + 70.0f) * 4.0f / 45.0f;
            theta = juce::jlimit (-70.0f, -28.0f, std::max (std::min (theta, threshold + 4.0f), threshold));
        }

        currentThresholdDb = theta;

        float w;

        if (levelDb >= theta + 2.0f)
        {
            holdCounter = holdSamples;
            w = 1.0f;
        }
        else if (holdCounter > 0)
        {
            --holdCounter;
            w = 1.0f;
        }
        else if (levelDb > theta - 6.0f)
        {
            const float x = (levelDb - (theta - 6.0f)) / 12.0f;
            w = rangeGain + (1.0f - rangeGain) * x * x * (3.0f - 2.0f * x);
        }
        else
        {
            w = rangeGain;
        }

        float r = releaseCoef;

        if (autoTiming && gainTarget > w)
        {
            // Closing: a slower release while nearly open, a faster one near the floor.
            const float stretch = 1.35f - 0.65f * juce::jlimit (0.0f, 1.0f, 1.0f - w);
            if (stretch != lastStretch || release != lastStretchedRelease)
            {
                // w sits still at the range gain while closed: reuse the pole then.
                lastStretch = stretch;
                lastStretchedRelease = release;
                stretchedReleaseCoef = (float) std::exp (-1.0 / (stretch * release * msToSamples));
            }
            r = stretchedReleaseCoef;
        }

        if (w > gainTarget)
            gainTarget += (1.0f - attackCoef) * (w - gainTarget);
        else
            gainTarget += (1.0f - r) * (w - gainTarget);

        gain = gainTarget * (1.0f - gainSmoothCoef) + gainSmoothCoef * gain;

        int readIndex = writeIndex - latencySamples;
        if (readIndex < 0)
            readIndex += ringLength;

        for (int c = 0; c < channels; ++c)
        {
            float* ringData = delayBuffer.getWritePointer (c);
            ringData[writeIndex] = block.getSample (c, i);
            const float d = ringData[readIndex];
            const float out = d * gain;
            block.setSample (c, i, out);

            if (auto* removedOut = getCleanDeltaChannel (delta, c))
                removedOut[i] += d - out;
        }

        writeIndex = writeIndex + 1 < ringLength ? writeIndex + 1 : 0;
    }

    reductionDb = std::max (20.0f * std::log10 (gain + 1.0e-10f), -100.0f);
}
