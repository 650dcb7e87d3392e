#include "dsp/clean/DeBreather.h"

#include "analysis/BreathAnalyzer.h"
#include "dsp/clean/CleanStageReentry.h"
#include "dsp/core/Decibels.h"
#include "dsp/core/OnePole.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr std::array<float, 5> bandSplitHz { 80.0f, 500.0f, 2000.0f, 5000.0f, 10000.0f };
constexpr float outputSplitHz = 2000.0f;
constexpr double lookAheadSeconds = 0.15;
constexpr double hopSeconds = 0.01;
constexpr double decimationSeconds = 0.02;
constexpr double historySeconds = 4.0;
constexpr double breathSmootherSeconds = 0.05;
constexpr float breathActiveAmount = 0.001f;

// Breath map: full depth -36 dB (at weight 1 and amount 1), lowest gain 0.012,
// weights under 0.01 ignored, the weight also read 256 samples back so the dip
// outlasts the region, and 512 samples of hold before the release.
constexpr float mapDepthDb = -36.0f;
constexpr float mapFloorGain = 0.012f;
constexpr float mapMinimumWeight = 0.01f;
constexpr int64_t mapTrailSamples = 256;
constexpr int32_t mapHoldSamples = 512;

// Level detector: depth -30 dB broadband; the part above 2 kHz gets 0.55 of it more.
constexpr float detectorDepthDb = -30.0f;
constexpr float detectorBroadbandFloor = 0.025f;
constexpr float detectorHighFloor = 0.015f;
constexpr float detectorHighShare = 0.55f;

constexpr int laneWidth = dspcore::Float4::lanes;

float ramp (float value, float low, float high)
{
    return juce::jlimit (0.0f, 1.0f, (value - low) / (high - low));
}

// How much the band envelopes above the lowest (G, K, H, I, J) look like a
// breath: flat, not dominated by lows, highs or one band, and quiet against the
// speech level (relativeLevel, negative when there is no speech level to go by).
// The factors lie in [0, 1] and the score is their product with the flatness,
// which is finite and positive, so the first factor at its zero end makes the
// score zero: they are worked out in the order they most often end it in
// speech, and the rest, the costly flatness last, are skipped then.
float breathShapeScore (const std::array<float, 5>& bands, float relativeLevel, float s)
{
    const auto [G, K, H, I, J] = bands;
    const float sum5 = G + K + H + I + J;

    const float levelFit = relativeLevel >= 0.0f ? 1.0f - ramp (relativeLevel, 0.05f + 0.1f * s, 0.35f + 0.3f * s) : 1.0f;
    if (levelFit == 0.0f)
        return 0.0f;

    const float lowDominance = ramp (G / ((K + H + I) / 3.0f + 1.0e-10f), 1.2f + 0.4f * s, 2.2f + s);
    if (lowDominance == 1.0f)
        return 0.0f;

    const float highShare = ramp ((I + J) / (sum5 + 1.0e-10f), 0.15f + 0.13f * s, 0.3f + 0.18f * s);
    if (highShare == 1.0f)
        return 0.0f;

    const float tilt = ramp ((I + J) / (G + K + 1.0e-10f), 0.8f + 1.2f * s, 2.0f + 2.5f * s);
    if (tilt == 1.0f)
        return 0.0f;

    const float lowMidShare = ramp ((G + K) / (sum5 + 1.0e-10f), 0.22f - 0.14f * s, 0.42f - 0.2f * s);
    if (lowMidShare == 0.0f)
        return 0.0f;

    const float peakiness = ramp (std::max ({ G, K, H, I, J }) / (0.2f * sum5 + 1.0e-10f), 1.6f + 1.4f * s, 2.6f + 2.9f * s);
    if (peakiness == 1.0f)
        return 0.0f;

    const auto flatness = (float) (std::sqrt (std::sqrt ((double) G * K * H * I)) / ((G + K + H + I) / 4.0 + 1.0e-10));
    return (1.0f - highShare) * flatness * lowMidShare * (1.0f - tilt) * (1.0f - lowDominance) * (1.0f - peakiness) * levelFit;
}
} // namespace

DeBreather::DeBreather()
{
    amount.setCurrentAndTargetValue (0.0f);
    sensitivity.setCurrentAndTargetValue (0.0f);
    bandEnvelopes.fill (1.0e-10f);
    minimumHistory.fill (1.0e-8f);
}

void DeBreather::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate > 0.0 ? spec.sampleRate : 44100.0;
    numChannels = (int32_t) spec.numChannels;

    bandFilters.setup (sampleRate, bandSplitHz, juce::MathConstants<float>::sqrt2 * 0.5f, BandSplit::groupsFor (numChannels));
    outputSplit.setup (sampleRate, { outputSplitHz }, juce::MathConstants<float>::sqrt2 * 0.5f, BandSplit::groupsFor (numChannels));
    const auto chunkSlots = chunkLength * (size_t) bandFilters.getNumGroups();
    inputChunk.resize (chunkSlots);
    delayedChunk.resize (chunkSlots);
    bandChunk.resize (chunkSlots);
    lowChunk.resize (chunkSlots);

    latency = (int32_t) (lookAheadSeconds * sampleRate);
    delayBuffer.setSize (numChannels, latency + 1);

    hopLength = std::max (1, (int32_t) (hopSeconds * sampleRate));
    decimationLength = std::max (1, (int32_t) (decimationSeconds * sampleRate));
    historySize = std::max (minimumSlots, (int32_t) (sampleRate * historySeconds / hopLength));
    levelHistory.resize ((size_t) historySize);
    sortedHistory.resize ((size_t) historySize);

    const auto rampSteps = (int) std::floor (breathSmootherSeconds * sampleRate);
    amount.reset (rampSteps);
    sensitivity.reset (rampSteps);

    reset();
}

void DeBreather::reset() noexcept
{
    delayBuffer.clear();
    writeIndex = 0;
    clearState();
}

void DeBreather::feedDelayLine (const juce::dsp::AudioBlock<float>& block) noexcept
{
    writeIndex = feedDelayRing (delayBuffer, writeIndex, block);
}

void DeBreather::resumeWithDelayLine() noexcept
{
    clearState();
    glideInFromZero (amount);
}

void DeBreather::clearState() noexcept
{
    bandFilters.reset();
    outputSplit.reset();

    std::fill (levelHistory.begin(), levelHistory.end(), 1.0e-8f);
    std::fill (sortedHistory.begin(), sortedHistory.end(), 1.0e-8f);
    historyIndex = 0;

    noiseLevel = 1.0e-8f;
    speechLevel = 1.0e-4f;
    bandEnvelopes.fill (1.0e-10f);
    totalEnvelope = 1.0e-8f;
    breathScore = 0.0f;
    silenceCounter = 0;
    pauseWindow = 0;
    state = 0;
    candidateLength = 0;
    minimumHistory.fill (1.0e-8f);
    minimumSlot = 0;
    decimationCounter = 0;
    cooldown = 0;
    reentryWindow = 0;
    releaseHold = 0;
    latched = false;
    broadbandGain = 1.0f;
    highGain = 1.0f;
    depth = 0.0f;
    mapHold = 0;
    hopCounter = 0;
    mapPathActive = false;
}

void DeBreather::setAmount (float newAmount) noexcept { amount.setTargetValue (juce::jlimit (0.0f, 1.0f, newAmount)); }

void DeBreather::setSensitivity (float newSensitivity) noexcept
{
    sensitivity.setTargetValue (juce::jlimit (0.0f, 1.0f, newSensitivity));
}

int DeBreather::readIndex() const noexcept
{
    // The buffer holds latency + 1 samples, so the oldest one is right after the write.
    return writeIndex + 1 < delayBuffer.getNumSamples() ? writeIndex + 1 : 0;
}

void DeBreather::advanceWriteIndex() noexcept
{
    writeIndex = writeIndex + 1 < delayBuffer.getNumSamples() ? writeIndex + 1 : 0;
}

void DeBreather::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    if (std::min ((int) block.getNumChannels(), (int) numChannels) == 0 || block.getNumSamples() == 0)
        return;

    blockPosition = timelinePosition;
    deltaWriter.begin (delta, block.getNumSamples());

    const bool mapReady = breathAnalyzer != nullptr
                          && breathAnalyzer->status.state.load (std::memory_order_acquire) == AnalysisStatus::ready
                          && breathAnalyzer->status.found.load (std::memory_order_acquire) > 0;

    if (mapReady)
    {
        // Without a host position the map cannot be followed; the block still
        // goes through the delay (at a gain returning to unity) so the reported
        // latency stays true and no stale audio is left in the line.
        mapPathActive = true;
        processWithBreathMap (block, timelinePosition >= 0);
        return;
    }

    mapPathActive = false;
    processWithLevelDetector (block);
}

void DeBreather::processWithBreathMap (const juce::dsp::AudioBlock<float>& block, bool hasPosition) noexcept
{
    const int channels = std::min ((int) block.getNumChannels(), (int) numChannels);
    const auto n = block.getNumSamples();

    const float attack = (float) dspcore::poleForTime (0.001, sampleRate);
    const float slowAttack = (float) dspcore::poleForTime (0.004, sampleRate);
    const float release = (float) dspcore::poleForTime (0.015, sampleRate);

    float blockPeakWeight = 0.0f;

    // The map taken once for the block stays whole while it is read, even if a
    // restore or a new analysis replaces it meanwhile.
    const auto map = breathAnalyzer->readMap();

    for (size_t k = 0; k < n; ++k)
    {
        const float a = amount.getNextValue();
        sensitivity.getNextValue();

        for (int c = 0; c < channels; ++c)
            delayBuffer.getWritePointer (c)[writeIndex] = block.getChannelPointer ((size_t) c)[k];

        const int read = readIndex();

        float w = 0.0f;
        if (hasPosition && map)
        {
            // Timeline sample of the sample now leaving the delay.
            const int64_t p = timelinePosition + (int64_t) k - upstreamLatency - latency;
            w = std::max (map->weightAt (p), map->weightAt (p - mapTrailSamples));
        }

        float target = 1.0f;
        if (a > breathActiveAmount && w > mapMinimumWeight)
            target = std::max (mapFloorGain, dspcore::fastDecibelsToGain (mapDepthDb * a * w));

        float& g = broadbandGain;
        if (target < g)
        {
            const float c = g > 0.01f ? attack : slowAttack;
            mapHold = mapHoldSamples;
            g = (1.0f - c) * target + c * g;
        }
        else if (mapHold > 0)
        {
            --mapHold;
        }
        else
        {
            g = (1.0f - release) * target + release * g;
        }

        for (int c = 0; c < channels; ++c)
        {
            const float delayed = delayBuffer.getReadPointer (c)[read];
            const float out = delayed * g;
            block.getChannelPointer ((size_t) c)[k] = out;
            deltaWriter.add (c, k, delayed - out);
        }

        advanceWriteIndex();
        blockPeakWeight = std::max (blockPeakWeight, w);
    }

    if (hasPosition)
        timelinePosition += (int64_t) n;

    depth = dspcore::gainToDecibels (broadbandGain);
    peakWeight = std::max (peakWeight, blockPeakWeight);
}

void DeBreather::endBreath (int cooldownLength, int reentryLength) noexcept
{
    pauseWindow = 0;
    cooldown = cooldownLength;
    latched = false;
    reentryWindow = reentryLength;
}

void DeBreather::replaceInSortedHistory (float oldLevel, float newLevel) noexcept
{
    // The history kept sorted as it changes, one hop at a time: taking out one
    // value and putting in another moves only the values between them, where
    // sorting a copy every hop to find the percentiles went through all of them.
    auto position = std::lower_bound (sortedHistory.begin(), sortedHistory.end(), oldLevel);
    if (newLevel > oldLevel)
    {
        const auto end = std::lower_bound (position, sortedHistory.end(), newLevel);
        std::move (position + 1, end, position);
        *(end - 1) = newLevel;
    }
    else
    {
        const auto begin = std::upper_bound (sortedHistory.begin(), position, newLevel);
        std::move_backward (begin, position, position + 1);
        *begin = newLevel;
    }
}

void DeBreather::updateLevelStatistics() noexcept
{
    // The 10th and 90th percentiles of the last four seconds of hops.
    const int size = historySize;
    const int i10 = juce::jlimit (0, size - 1, (int) (0.1 * size));
    const int i90 = juce::jlimit (0, size - 1, (int) (0.9 * size));
    const float p10 = sortedHistory[(size_t) i10];
    const float p90 = sortedHistory[(size_t) i90];

    const auto e = (float) dspcore::poleForTime (0.5, sampleRate / hopLength);
    speechLevel = std::max (1.0e-8f, e * speechLevel + (1.0f - e) * p90);
    noiseLevel = std::max (1.0e-8f, (1.0f - e) * p10 + e * noiseLevel);
}

void DeBreather::processWithLevelDetector (const juce::dsp::AudioBlock<float>& block) noexcept
{
    const int channels = std::min ((int) block.getNumChannels(), (int) numChannels);
    const auto n = block.getNumSamples();
    const double rate = sampleRate;

    const float bandAttack = (float) dspcore::poleForTime (0.005, rate);
    const float bandRelease = (float) dspcore::poleForTime (0.012, rate);
    const float totalAttack = (float) dspcore::poleForTime (0.006, rate);
    const float totalRelease = (float) dspcore::poleForTime (0.030, rate);
    const float scoreFast = (float) dspcore::poleForTime (0.025, rate);
    const float scoreSlow = (float) dspcore::poleForTime (0.050, rate);
    const float gainFall = (float) dspcore::poleForTime (0.015, rate);
    const float broadbandRise = (float) dspcore::poleForTime (0.065, rate);
    const float highRise = (float) dspcore::poleForTime (0.080, rate);

    const float channelScale = 1.0f / (float) channels;
    const int groups = (channels + laneWidth - 1) / laneWidth;

    float timingSensitivity = -1.0f;
    int silenceNeed = 0, pauseLength = 0, minimumBreath = 0, cooldownLength = 0, holdLength = 0;
    const auto reentryLength = (int) (0.3 * rate);
    float depthAmount = -1.0f, depthBroadbandTarget = 1.0f, depthHighTarget = 1.0f;

    // Chunks of samples in three passes: the delay with all filtering, the band
    // split and envelopes of the input and the low band of the delayed signal,
    // whose recursions then run side by side without waiting on the detector's
    // branches; the detector, sample by sample; and the output under the gains.
    std::array<Frame, chunkLength> frames;
    std::array<Gains, chunkLength> gains;

    for (size_t start = 0; start < n; start += chunkLength)
    {
        const size_t length = std::min (chunkLength, n - start);

        // The delay: the input into the line, the sample leaving it out.
        for (size_t i = 0; i < length; ++i)
        {
            frames[i].amount = amount.getNextValue();
            frames[i].sensitivity = sensitivity.getNextValue();

            const int read = readIndex();
            for (int first = 0, group = 0; first < channels; first += laneWidth, ++group)
            {
                const int count = std::min (laneWidth, channels - first);
                float x[laneWidth] {};
                float y[laneWidth] {};
                for (int j = 0; j < count; ++j)
                {
                    x[j] = block.getChannelPointer ((size_t) (first + j))[start + i];
                    delayBuffer.getWritePointer (first + j)[writeIndex] = x[j];
                    y[j] = delayBuffer.getReadPointer (first + j)[read];
                }

                const auto slot = (size_t) group * chunkLength + i;
                inputChunk[slot] = dspcore::Float4 (x[0], x[1], x[2], x[3]);
                delayedChunk[slot] = dspcore::Float4 (y[0], y[1], y[2], y[3]);
            }

            advanceWriteIndex();
        }

        // Band split of the undelayed input; the output's low band of the delayed signal.
        for (int group = 0; group < groups; ++group)
        {
            const auto first = (size_t) group * chunkLength;
            bandFilters.process (group, inputChunk.data() + first, bandChunk.data() + first, length);
            outputSplit.process (group, delayedChunk.data() + first, lowChunk.data() + first, length);
        }

        for (size_t i = 0; i < length; ++i)
        {
            // |band| averaged over the channels.
            std::array<float, numBands> means {};
            for (int first = 0, group = 0; first < channels; first += laneWidth, ++group)
            {
                const int count = std::min (laneWidth, channels - first);
                const auto& split = bandChunk[(size_t) group * chunkLength + i];
                for (size_t b = 0; b < (size_t) numBands; ++b)
                {
                    alignas (16) float band[laneWidth];
                    split[b].store (band);
                    for (int j = 0; j < count; ++j)
                        means[b] += std::abs (band[j]);
                }
            }

            float bandSum = 0.0f;
            const float envelopeFloor = std::max (1.0e-10f, 0.001f * totalEnvelope);
            for (size_t b = 0; b < (size_t) numBands; ++b)
            {
                const float m = means[b] * channelScale;
                bandSum += m;
                float& e = bandEnvelopes[b];
                const float c = m > e ? bandAttack : bandRelease;
                e = std::max (envelopeFloor, (1.0f - c) * m + c * e);
            }

            {
                const float c = bandSum > totalEnvelope ? totalAttack : totalRelease;
                totalEnvelope = std::max (1.0e-8f, (1.0f - c) * bandSum + c * totalEnvelope);
            }
            auto& frame = frames[i];
            frame.level = totalEnvelope;
            std::copy (bandEnvelopes.begin() + 1, bandEnvelopes.end(), frame.shape.begin());
        }

        for (size_t i = 0; i < length; ++i)
        {
            const auto& frame = frames[i];
            const float a = frame.amount;
            const float s = frame.sensitivity;
            const float level = frame.level;

            // Timing of the context tests, all shorter at higher sensitivity;
            // worked out again only when the sensitivity moves.
            if (s != timingSensitivity)
            {
                timingSensitivity = s;
                silenceNeed = (int) ((0.06 - 0.048 * s) * rate);
                pauseLength = (int) ((0.25 + 0.3 * s) * rate);
                minimumBreath = (int) ((0.15 - 0.105 * s) * rate);
                cooldownLength = (int) ((0.25 - 0.17 * s) * rate);
                holdLength = (int) ((0.2 - 0.08 * s) * rate);
            }

            if (++decimationCounter >= decimationLength)
            {
                decimationCounter = 0;
                minimumHistory[(size_t) minimumSlot] = level;
                minimumSlot = (minimumSlot + 1) % minimumSlots;
            }

            if (++hopCounter >= hopLength)
            {
                hopCounter = 0;
                replaceInSortedHistory (levelHistory[(size_t) historyIndex], level);
                levelHistory[(size_t) historyIndex] = level;
                historyIndex = (historyIndex + 1) % historySize;
                updateLevelStatistics();
            }

            // Pause context: clear silence opens a window in which a breath may start.
            const bool hasDynamics = speechLevel > 5.0f * noiseLevel;
            if (hasDynamics && level < 0.08f * speechLevel)
                ++silenceCounter;
            else
                silenceCounter = 0;

            if (silenceCounter >= silenceNeed)
                pauseWindow = pauseLength;
            else if (pauseWindow > 0)
                --pauseWindow;

            const float pauseCeiling = speechLevel * (0.35f + 0.25f * s);
            bool inPause = false;
            if (! hasDynamics)
                inPause = true;
            else if (pauseWindow > 0 && level <= pauseCeiling)
                inPause = true;
            else if (level > pauseCeiling)
                pauseWindow = 0;

            // Spectral shape of a breath: flat, not dominated by lows, highs or one band.
            const float G = std::max (frame.shape[0], 1.0e-10f);
            const float K = std::max (frame.shape[1], 1.0e-10f);
            const float H = std::max (frame.shape[2], 1.0e-10f);
            const float I = std::max (frame.shape[3], 1.0e-10f);
            const float J = std::max (frame.shape[4], 1.0e-10f);

            const bool aboveNoise = level / (noiseLevel + 1.0e-10f) > 1.5f && level > 0.00025f;
            const float raw = aboveNoise ? breathShapeScore ({ G, K, H, I, J }, hasDynamics ? level / speechLevel : -1.0f, s) : 0.0f;

            {
                const float c = (raw > breathScore && raw <= 0.45f) ? scoreSlow : scoreFast;
                breathScore = (1.0f - c) * raw + c * breathScore;
            }

            if (cooldown > 0)
                --cooldown;
            if (reentryWindow > 0)
            {
                --reentryWindow;
                if (hasDynamics && level > pauseCeiling)
                    reentryWindow = 0;
            }

            // State machine: idle -> candidate -> breath once it lasted long enough.
            const float enterThreshold = 0.38f - 0.24f * s;
            const float exitThreshold = 0.25f - 0.2f * s;
            bool countsAsBreath = false;

            if (state == 0)
            {
                const bool reentry = reentryWindow > 0;
                const bool paused = inPause || reentry;
                const bool rested = cooldown == 0 || reentry;

                // The rise over the quietest recent level is checked last: it scans the history.
                if (breathScore > enterThreshold && paused && rested
                    && (reentry || level > 1.6f * *std::min_element (minimumHistory.begin(), minimumHistory.end()) + 1.0e-8f))
                    state = 1;
                candidateLength = 0;
            }
            else if (breathScore >= exitThreshold || (latched && releaseHold > 0))
            {
                if (++candidateLength >= minimumBreath)
                {
                    countsAsBreath = true;
                    if (! latched)
                    {
                        latched = true;
                        releaseHold = holdLength;
                    }
                }
            }
            else
            {
                if (latched)
                    endBreath (cooldownLength, reentryLength);
                state = 0;
                candidateLength = 0;
            }

            if (latched && state == 1 && breathScore > exitThreshold)
                releaseHold = std::max (releaseHold, holdLength / 2);
            if (releaseHold > 0)
                --releaseHold;

            float broadbandTarget = 1.0f;
            float highTarget = 1.0f;
            if (a > breathActiveAmount && (latched || countsAsBreath))
            {
                // The depth follows the amount only: its gains are worked out again when that moves.
                if (a != depthAmount)
                {
                    depthAmount = a;
                    const float d = detectorDepthDb * a;
                    depthBroadbandTarget = std::max (detectorBroadbandFloor, dspcore::decibelsToGain (d));
                    depthHighTarget = std::max (detectorHighFloor, dspcore::decibelsToGain (detectorHighShare * d));
                }

                broadbandTarget = depthBroadbandTarget;
                highTarget = depthHighTarget;
            }

            if (latched && state == 0 && releaseHold < 1)
                endBreath (cooldownLength, reentryLength);

            {
                const float c = broadbandTarget < broadbandGain ? gainFall : broadbandRise;
                broadbandGain = (1.0f - c) * broadbandTarget + c * broadbandGain;
            }
            {
                const float c = highTarget < highGain ? gainFall : highRise;
                highGain = (1.0f - c) * highTarget + c * highGain;
            }

            gains[i] = { broadbandGain, highGain };
        }

        for (int first = 0, group = 0; first < channels; first += laneWidth, ++group)
        {
            const int count = std::min (laneWidth, channels - first);
            for (size_t i = 0; i < length; ++i)
            {
                const auto slot = (size_t) group * chunkLength + i;
                const auto y = delayedChunk[slot];
                const auto low = lowChunk[slot][0];
                const float g = gains[i].broadband, h = gains[i].high;
                const bool unity = g == 1.0f && h == 1.0f;
                const auto out = unity ? y : (low + (y - low) * h) * g;

                alignas (16) float outs[laneWidth];
                alignas (16) float removals[laneWidth];
                out.store (outs);
                (y - out).store (removals);
                for (int j = 0; j < count; ++j)
                {
                    block.getChannelPointer ((size_t) (first + j))[start + i] = outs[j];
                    deltaWriter.add (first + j, start + i, removals[j]);
                }
            }
        }
    }

    const float product = broadbandGain * highGain;
    depth = dspcore::gainToDecibels (product);
}
