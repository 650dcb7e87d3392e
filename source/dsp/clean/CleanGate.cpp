#include "dsp/clean/CleanGate.h"

#include "dsp/EqDetectorMath.h"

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

// Samples whose detector levels are gathered before the gate runs over them:
// the levels do not depend on the gate, so their logarithms go four at a time.
constexpr int detectorChunk = 64;

// 20 log10 of each level (positive normal floats), floored at -100 dB. The SSE2
// log10 returns the C library's floats (see EqDetectorMath.h).
void levelsToDecibels (float* levels, int count) noexcept
{
#if KD_EQ_DETECTOR_SSE2
    int i = 0;

    for (; i + 4 <= count; i += 4)
    {
        const auto db = _mm_mul_ps (_mm_set1_ps (20.0f), EqDetectorMath::log10 (_mm_loadu_ps (levels + i)));
        _mm_storeu_ps (levels + i, _mm_max_ps (db, _mm_set1_ps (-100.0f)));
    }

    for (; i < count; ++i)
        levels[i] = std::max (20.0f * std::log10 (levels[i]), -100.0f);
#else
    for (int i = 0; i < count; ++i)
        levels[i] = std::max (20.0f * std::log10 (levels[i]), -100.0f);
#endif
}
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

    float levelDbs[detectorChunk];

    for (int start = 0; start < numSamples; start += detectorChunk)
    {
        const int end = std::min (numSamples, start + detectorChunk);

        for (int i = start; i < end; ++i)
        {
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
            levelDbs[i - start] = level;
        }

        levelsToDecibels (levelDbs, end - start);

        for (int i = start; i < end; ++i)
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

            const float levelDb = levelDbs[i - start];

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
    }

    reductionDb = std::max (20.0f * std::log10 (gain + 1.0e-10f), -100.0f);
}
