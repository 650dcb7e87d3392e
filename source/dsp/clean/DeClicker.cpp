#include "dsp/clean/DeClicker.h"

#include "analysis/ClickAnalyzer.h"
#include "dsp/RingCopy.h"
#include "dsp/clean/CleanStageReentry.h"
#include "dsp/core/Decibels.h"
#include "dsp/core/Float4.h"
#include "dsp/core/OnePole.h"
#include "dsp/core/SampleGuards.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace
{
using dspcore::finiteOrZero;
// value where test is finite, fallback where it is not.
float whereFinite (float test, float value, float fallback) noexcept
{
    return dspcore::select (dspcore::isFinite (test), value, fallback);
}

void followEnvelope (float& env, float input, float attack, float release) noexcept
{
    env += (input - env) * (input > env ? attack : release);
}

// Quiet passages lower the detector's thresholds by 0.02 / level, at most 1.4x,
// for levels from 0.001 up to 0.02. From a level of 0.0201 on the quotient is
// below 0.996, so it cannot round to 1 and is not computed.
float quietBoostFor (float level) noexcept
{
    if (level > 0.001f && level < 0.0201f)
    {
        const float boost = 0.02f / level;

        if (boost >= 1.0f)
            return std::min (1.4f, boost);
    }

    return 1.0f;
}

// threshold / boost; a boost of exactly 1 (most samples) leaves it as it is without a division.
float lowered (float threshold, float boost) noexcept
{
    return boost == 1.0f ? threshold : threshold / boost;
}

constexpr float envelopeFloor = 1.0e-6f;
constexpr int repairDelay = 8;         // an armed repair runs 7 samples after the run ended...
constexpr int maxHalfWidth = 16;       // ...over at most 2 x 16 samples
constexpr float repairClamp = 1.5f;
constexpr int listCooldown = 64;       // samples between two repairs taken from the click list
constexpr int listSearch = 16;         // a listed click is looked for within +-16 samples of the output
} // namespace

DeClicker::DeClicker()
    : history ((size_t) (maxChannels * ringSize), 0.0f),
      removed ((size_t) (maxChannels * ringSize), 0.0f),
      hfGainRing ((size_t) (maxChannels * ringSize), 1.0f),
      gainRing ((size_t) (maxChannels * ringSize), 1.0f)
{
    prepare ({ 44100.0, 512, 2 });
}

void DeClicker::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate > 0.0 ? spec.sampleRate : 44100.0;
    numChannels = juce::jlimit (0, maxChannels, (int) spec.numChannels);

    // The step 1 - pole of a one-pole follower with the given time constant.
    const auto stepFor = [this] (double seconds) { return (float) dspcore::stepForTime (seconds, sampleRate); };
    energyAttack = stepFor (0.002);
    energyRelease = stepFor (0.200);
    diffAttack = stepFor (0.008);
    diffRelease = stepFor (0.120);
    diff2Attack = stepFor (0.012);
    diff2Release = stepFor (0.120);
    fastAttack = stepFor (0.0002);
    fastRelease = stepFor (0.004);
    slowHfCoef = stepFor (0.080);
    hfGainDown = stepFor (0.0008);
    hfGainUp = stepFor (0.008);
    gainDown = stepFor (0.001);
    gainUp = stepFor (0.010);
    levelAttack = stepFor (0.002);
    levelRelease = stepFor (0.200);
    slowEnvCoef = stepFor (0.090);
    longTermUp = stepFor (0.4);
    longTermDown = stepFor (4.0);

    sustainLimit = (int) (0.02 * sampleRate);
    hfClickRunLimit = std::max (8, (int) (0.012 * sampleRate));
    fullClickRunLimit = std::max (10, (int) (0.018 * sampleRate));

    // The crossover sits at 3 kHz, or lower when the rate cannot carry it.
    const double fc = std::min (0.45 * sampleRate, 3000.0);
    // Damping 1.4142: Butterworth sections, two in a row make the Linkwitz-Riley bands.
    const auto crossoverDesign = dspcore::SvfCoefficients::design (sampleRate, fc, 1.0 / 1.4142);
    detectorHighPass.setCoefficients (crossoverDesign);
    detectorHighPassLanes.setCoefficients (crossoverDesign);
    crossover.setCoefficients (crossoverDesign);

    sensitivity.reset ((int) std::floor (0.02 * sampleRate));
    sensitivity.setCurrentAndTargetValue (0.5f);

    reset();
}

void DeClicker::reset()
{
    std::fill (history.begin(), history.end(), 0.0f);
    writePos.fill (0);
    resetDetectors();
}

void DeClicker::resetDetectors() noexcept
{
    std::fill (removed.begin(), removed.end(), 0.0f);
    std::fill (hfGainRing.begin(), hfGainRing.end(), 1.0f);
    std::fill (gainRing.begin(), gainRing.end(), 1.0f);

    for (int c = 0; c < maxChannels; ++c)
    {
        prevSample[(size_t) c] = 0.0f;
        prevDiff[(size_t) c] = 0.0f;
        runLength[(size_t) c] = 0;
        runPeak[(size_t) c] = 0.0f;
        runSharpness[(size_t) c] = 0.0f;
        pendingPos[(size_t) c] = -1;
        pendingLength[(size_t) c] = 0;
        pendingFlag[(size_t) c] = false;
        pendingDelay[(size_t) c] = 0;
        cooldown[(size_t) c] = 0;
        energyEnv[(size_t) c] = envelopeFloor;
        diffEnv[(size_t) c] = envelopeFloor;
        diff2Env[(size_t) c] = envelopeFloor;
        envelopes[(size_t) c] = { {}, 0.0f, envelopeFloor, 0.0f, 0.0f, 0.0f, envelopeFloor };
        hfRun[(size_t) c] = 0;
        fullRun[(size_t) c] = 0;
        sustained[(size_t) c] = false;
        outputState[(size_t) c] = {};
        prevHfGainTarget[(size_t) c] = 1.0f;
        prevGainTarget[(size_t) c] = 1.0f;
    }

    clicksInBlock = 0;
    gainDips = 0;
    repairs = 0;
}

void DeClicker::feedDelayLine (const juce::dsp::AudioBlock<float>& block) noexcept
{
    const int channels = std::min (numChannels, (int) block.getNumChannels());
    const int numSamples = (int) block.getNumSamples();

    for (int c = 0; c < channels; ++c)
        writePos[(size_t) c] = feedRing (history.data() + c * ringSize, ringSize, writePos[(size_t) c],
                                         block.getChannelPointer ((size_t) c), numSamples);
}

void DeClicker::resumeWithDelayLine() noexcept
{
    resetDetectors();

    for (int c = 0; c < numChannels; ++c)
        warmUpEnvelopes (c);

    glideInFromZero (sensitivity);
}

void DeClicker::warmUpEnvelopes (int c) noexcept
{
    const auto ci = (size_t) c;
    // The history's samples oldest first; the newest is the one before the write position.
    const auto at = [this, c] (int k) { return historyAt (c, writePos[(size_t) c] + k); };

    // The mean levels each envelope follows, with the detector's high-pass
    // running from rest (it settles within the first millisecond).
    double sumAbs = 0.0, sumSquares = 0.0, sumSteps = 0.0, sumBends = 0.0, sumHigh = 0.0;
    SvfState highPass {};
    float previous = at (0), previousStep = 0.0f;
    for (int k = 0; k < ringSize; ++k)
    {
        const float x = at (k), step = x - previous;
        sumAbs += std::abs (x);
        sumSquares += (double) x * x;
        sumSteps += std::abs (step);
        sumBends += std::abs (step - previousStep);
        sumHigh += std::abs (detectorHighPass.step (x, highPass).high);
        previous = x;
        previousStep = step;
    }

    const auto mean = [] (double sum) { return std::max ((float) (sum / ringSize), envelopeFloor); };
    const float level = mean (sumAbs), high = mean (sumHigh);
    energyEnv[ci] = mean (sumSquares);
    diffEnv[ci] = mean (sumSteps);
    diff2Env[ci] = mean (sumBends);
    envelopes[ci] = { {}, high, high, level, level, level, level };

    // Then the followers over the history, a chunk at a time.
    EnvelopeReadings readings;
    float chunk[sensitivityChunk];
    previous = at (0);
    previousStep = 0.0f;
    for (int start = 0; start < ringSize; start += sensitivityChunk)
    {
        const int count = std::min (sensitivityChunk, ringSize - start);
        for (int i = 0; i < count; ++i)
        {
            const float x = at (start + i), step = x - previous;
            chunk[i] = x;
            followEnvelope (energyEnv[ci], x * x, energyAttack, energyRelease);
            followEnvelope (diffEnv[ci], std::abs (step), diffAttack, diffRelease);
            followEnvelope (diff2Env[ci], std::abs (step - previousStep), diff2Attack, diff2Release);
            previous = x;
            previousStep = step;
        }
        followEnvelopes (c, 0, chunk, count, readings);
    }

    prevSample[ci] = previous;
    prevDiff[ci] = previousStep;
}

void DeClicker::setSensitivity (float newSensitivity) noexcept
{
    sensitivity.setTargetValue (juce::jlimit (0.0f, 1.0f, newSensitivity));
}

float DeClicker::historyAt (int channel, int index) const noexcept
{
    return finiteOrZero (history[(size_t) (channel * ringSize + (index & ringMask))]);
}

void DeClicker::process (const juce::dsp::AudioBlock<float>& block)
{
    const int channels = std::min (numChannels, (int) block.getNumChannels());
    const int numSamples = (int) block.getNumSamples();

    if (channels == 0 || numSamples == 0)
        return;

    for (int c = 0; c < channels; ++c)
        deltaChannels[(size_t) c] = getCleanDeltaChannel (delta, c);

    gainDips = 0;
    repairs = 0;

    const bool useList = clickAnalyzer != nullptr
                         && clickAnalyzer->status.state.load (std::memory_order_acquire) == AnalysisStatus::ready
                         && clickAnalyzer->status.found.load (std::memory_order_acquire) > 0
                         && timelinePosition >= 0;

    if (useList)
        processWithClickList (block, channels, numSamples);
    else
        processWithOwnDetector (block, channels, numSamples);

    clicksInBlock = repairs + gainDips;
}

void DeClicker::storeInput (int c, float x)
{
    const auto wp = writePos[(size_t) c];
    ring (history, c, wp) = x;
    ring (removed, c, wp) = 0.0f;
}

void DeClicker::processWithOwnDetector (const juce::dsp::AudioBlock<float>& block, int channels, int numSamples)
{
    // Channels share nothing but the sensitivity, so its values are taken for a
    // chunk at a time and each channel then runs through the chunk on its own.
    std::array<float, sensitivityChunk> chunkSensitivity;
    EnvelopeReadings readings;

    for (int start = 0; start < numSamples; start += sensitivityChunk)
    {
        const int chunkLength = std::min (sensitivityChunk, numSamples - start);

        for (int k = 0; k < chunkLength; ++k)
            chunkSensitivity[(size_t) k] = sensitivity.getNextValue();

        // The detector's envelopes of every channel first, side by side in
        // Float4 lanes where there are few enough channels.
        const bool inLanes = channels <= lanes;

        if (inLanes)
        {
            const float* inputs[lanes] {};
            for (int c = 0; c < channels; ++c)
                inputs[c] = block.getChannelPointer ((size_t) c) + start;

            followEnvelopeLanes (inputs, channels, chunkLength, readings);
        }

        for (int c = 0; c < channels; ++c)
        {
            auto* io = block.getChannelPointer ((size_t) c) + start;

            if (! inLanes)
            {
                followEnvelopes (c, 0, io, chunkLength, readings);
                followEnergy (c, 0, io, chunkLength, readings);
            }

            auto* d = deltaChannels[(size_t) c];
            processOwnDetectorChunk (c, io, d != nullptr ? d + start : nullptr, chunkSensitivity.data(), chunkLength,
                                     inLanes ? c : 0, readings);
        }
    }
}

void DeClicker::processOwnDetectorChunk (int c, float* io, float* d, const float* eValues, int chunkLength,
                                         int lane, const EnvelopeReadings& readings)
{
    const auto ci = (size_t) c;

    // The gain targets of the chunk are written before its output is made; the
    // output reads targets gainLookback samples old, all from before the chunk.
    detectGains (c, lane, readings, eValues, chunkLength);
    auto output = outputState[ci];

    // The step envelopes and the last sample and step live in locals for the
    // chunk, so the stores to io and d (which could alias the members) do not
    // send them through memory on every sample. A repair reads the energy and
    // lowers the step envelopes, so they are handed over around it.
    float diffLevel = diffEnv[ci], bendLevel = diff2Env[ci];
    float previous = prevSample[ci], previousDiff = prevDiff[ci];

    for (int i = 0; i < chunkLength; ++i)
    {
        const float e = eValues[i];

        const float x = finiteOrZero (io[i]);
        storeInput (c, x);

        const float diff = x - previous;
        const float bend = std::abs (diff - previousDiff);
        // A finite envelope following a finite, non-negative input stays
        // finite, so the input tells when it must go back to the floor; the
        // test then stays off the envelope's chain from sample to sample.
        followEnvelope (diffLevel, std::abs (diff), diffAttack, diffRelease);
        followEnvelope (bendLevel, bend, diff2Attack, diff2Release);
        diffLevel = whereFinite (diff, diffLevel, envelopeFloor);
        bendLevel = whereFinite (bend, bendLevel, envelopeFloor);

        if (e < 0.001f)
        {
            // Switched down: a plain 96-sample delay. Whatever an earlier
            // repair took out still reaches the delta.
            const int out = writePos[ci] - latencySamples;
            const float y = historyAt (c, out);
            float& r = ring (removed, c, out);

            if (d != nullptr)
                d[i] += r;

            r = 0.0f;
            io[i] = y;
            previous = x;
            previousDiff = diff;
            writePos[ci] = (writePos[ci] + 1) & ringMask;
            continue;
        }

        float v = readings.stepLevel[i][lane];
        const float quietBoost = quietBoostFor (v);
        const float stepSize = std::abs (diff);

        // Only needed while a run is open, which is rare; the division waits until then.
        auto sharpness = [&] { return bend / (bendLevel + 1.0e-8f); };

        const bool over = stepSize / v > lowered ((1.0f - e) * 12.0f + 4.0f, quietBoost)
                          && stepSize / (diffLevel + 1.0e-8f) > lowered ((1.0f - e) * 8.0f + 3.0f, quietBoost);

        if (over)
        {
            if (runLength[ci] == 0)
            {
                runPeak[ci] = stepSize;
                runSharpness[ci] = sharpness();
            }
            else
            {
                runPeak[ci] = std::max (runPeak[ci], stepSize);
                runSharpness[ci] = std::max (runSharpness[ci], sharpness());
            }

            ++runLength[ci];
        }
        else if (runLength[ci] > 0)
        {
            if (stepSize > 0.2f * runPeak[ci] && runLength[ci] < 14)
            {
                runSharpness[ci] = std::max (runSharpness[ci], sharpness());
                ++runLength[ci];
            }
            else
            {
                const int length = runLength[ci];

                if (length <= 10 && runSharpness[ci] > lowered ((1.0f - e) * 6.0f + 2.5f, quietBoost)
                    && pendingPos[ci] < 0 && cooldown[ci] == 0)
                {
                    pendingPos[ci] = (writePos[ci] - (length + 1) / 2) & ringMask;
                    pendingLength[ci] = length;
                    pendingFlag[ci] = true;

                    // The repair reads samples after its span (3 for the
                    // interpolation, 64 for the backward prediction), so it
                    // waits until those have arrived; the span is still
                    // inside the 96-sample delay then.
                    const int halfWidth = std::min (length / 2 + 4, maxHalfWidth);
                    const int needAfter = length < 4 ? 2 : burgContext - 1;
                    const int needDelay = halfWidth + needAfter - (length + 1) / 2 + 1;
                    pendingDelay[ci] = std::max (repairDelay, needDelay);
                }

                runLength[ci] = 0;
                runPeak[ci] = 0.0f;
                runSharpness[ci] = 0.0f;
            }
        }

        if (pendingDelay[ci] > 0)
        {
            --pendingDelay[ci];

            if (pendingDelay[ci] == 0 && pendingPos[ci] >= 0 && pendingFlag[ci])
            {
                energyEnv[ci] = readings.energy[i][lane];
                diffEnv[ci] = diffLevel;
                diff2Env[ci] = bendLevel;
                runPendingRepair (c);
                diffLevel = diffEnv[ci];
                bendLevel = diff2Env[ci];
            }
        }

        if (cooldown[ci] > 0)
            --cooldown[ci];

        float removedNow;
        io[i] = produceOutput (output, c, writePos[ci], e, removedNow);

        if (d != nullptr)
            d[i] += removedNow;

        previous = x;
        previousDiff = diff;
        writePos[ci] = (writePos[ci] + 1) & ringMask;
    }

    outputState[ci] = output;
    energyEnv[ci] = readings.energy[chunkLength - 1][lane];
    diffEnv[ci] = diffLevel;
    diff2Env[ci] = bendLevel;
    prevSample[ci] = previous;
    prevDiff[ci] = previousDiff;
}

void DeClicker::followEnergy (int c, int lane, const float* input, int count, EnvelopeReadings& readings) const noexcept
{
    float energy = energyEnv[(size_t) c];

    for (int i = 0; i < count; ++i)
    {
        const float x = finiteOrZero (input[i]);
        followEnvelope (energy, x * x, energyAttack, energyRelease);

        if (! std::isfinite (energy))
            energy = envelopeFloor;

        readings.energy[i][lane] = energy;
        readings.stepLevel[i][lane] = std::sqrt (std::max (energy, 0.0f)) + 1.0e-8f;
    }
}

void DeClicker::runPendingRepair (int c)
{
    const auto ci = (size_t) c;
    const int length = pendingLength[ci];

    if (length < 4)
        repairShort (c, length, 1.0f);
    else
        repairLong (c, length, 1.0f);

    cooldown[ci] = 4 * length + 24;

    // Keep the click from raising the detector's own reference.
    const float level = std::sqrt (std::max (energyEnv[ci], 0.0f));
    const float reference = 0.5f * level + 1.0e-6f;
    diffEnv[ci] = std::min (diffEnv[ci], std::max (reference, 0.001f));
    diff2Env[ci] = std::min (diff2Env[ci], std::max (0.5f * reference, 0.0005f));

    pendingPos[ci] = -1;
    pendingLength[ci] = 0;
    pendingFlag[ci] = false;
    ++repairs;
}

void DeClicker::processWithClickList (const juce::dsp::AudioBlock<float>& block, int channels, int numSamples)
{
    const auto& clicks = clickAnalyzer->clicks;
    EnvelopeReadings readings;
    int listCooldownLeft = 0;

    for (int i = 0; i < numSamples; ++i)
    {
        const float e = sensitivity.getNextValue();

        for (int c = 0; c < channels; ++c)
        {
            const float x = finiteOrZero (block.getChannelPointer ((size_t) c)[i]);
            storeInput (c, x);
            followEnvelopes (c, 0, &x, 1, readings);
            detectGains (c, 0, readings, &e, 1);
        }

        if (listCooldownLeft > 0)
        {
            --listCooldownLeft;
        }
        else
        {
            // Timeline sample of the output sample leaving the delay now.
            const int64_t u = timelinePosition + i - latencySamples;

            if (u >= 0 && clickAnalyzer->status.state.load (std::memory_order_acquire) == AnalysisStatus::ready)
            {
                auto it = std::lower_bound (clicks.begin(), clicks.end(), u - listSearch,
                                            [] (const DetectedClick& click, int64_t pos) { return click.position < pos; });
                const DetectedClick* best = nullptr;

                for (; it != clicks.end() && it->position <= u + listSearch; ++it)
                    if (best == nullptr || it->confidence > best->confidence)
                        best = &*it;

                // The bar falls from 0.95 to 0.8 with the sensitivity; a confidence of
                // 0.8 itself never passes (held in single precision it would).
                const float bar = std::max (0.95f - 0.15f * e, 0.8f);

                if (best != nullptr && best->confidence > bar && best->width > 2)
                {
                    const int shift = best->position >= 0 ? (int) (best->position - u) : 0;

                    for (int c = 0; c < channels; ++c)
                    {
                        pendingPos[(size_t) c] = (writePos[(size_t) c] - latencySamples + shift) & ringMask;

                        if (best->width == 3)
                            repairShort (c, 3, best->confidence);
                        else
                            repairLong (c, best->width, best->confidence);

                        pendingPos[(size_t) c] = -1;
                    }

                    listCooldownLeft = listCooldown;
                    ++repairs;
                }
            }
        }

        for (int c = 0; c < channels; ++c)
        {
            const auto ci = (size_t) c;
            float removedNow;
            block.getChannelPointer (ci)[i] = produceOutput (outputState[ci], c, writePos[ci], e, removedNow);

            if (auto* d = deltaChannels[ci])
                d[i] += removedNow;

            writePos[ci] = (writePos[ci] + 1) & ringMask;
        }
    }
}

float DeClicker::produceOutput (OutputState& state, int c, int writeIndex, float e, float& removedNow) noexcept
{
    const int out = writeIndex - latencySamples;
    const float y = historyAt (c, out);
    float& removedSlot = ring (removed, c, out);
    const float r = removedSlot;
    removedSlot = 0.0f;

    const int targetIndex = writeIndex - gainLookback;
    const float hfTarget = ring (hfGainRing, c, targetIndex);
    const float fullTarget = ring (gainRing, c, targetIndex);
    followEnvelope (state.hfGain, hfTarget, hfGainUp, hfGainDown);
    followEnvelope (state.gain, fullTarget, gainUp, gainDown);

    // The bands are rebuilt with the high one ducked: low-pass of the low band
    // plus high-pass of the high band, so with both gains at 1 the crossover is
    // an all-pass (flat in level, its phase turning around the crossover).
    const auto split = crossoverStage (state.xoverSplit, y);
    const float low = crossoverStage (state.xoverLow, split.low).low;
    float high = crossoverStage (state.xoverHigh, split.high).high;
    float z = high * state.hfGain + low;

    if (! std::isfinite (z))
    {
        state.xoverSplit = {};
        state.xoverLow = {};
        state.xoverHigh = {};
        z = 0.0f;
        high = 0.0f;
    }

    const float a = juce::jlimit (0.0f, 1.0f, 20.0f * e);
    const float w = y + a * (z - y);
    const float output = w * (1.0f + a * (state.gain - 1.0f));

    // What the stage took out: the repairs, the high band's dip and the
    // full-band dip. The all-pass's phase turn is not counted as removed.
    removedNow = r + a * high * (1.0f - state.hfGain) + (1.0f - state.gain) * w * a;
    return output;
}

void DeClicker::followEnvelopes (int c, int lane, const float* input, int count, EnvelopeReadings& readings) noexcept
{
    // The state lives in a local for the run of samples, so it stays in registers.
    auto state = envelopes[(size_t) c];

    for (int i = 0; i < count; ++i)
    {
        const float x = finiteOrZero (input[i]);
        const float hp = std::abs (detectorHighPass.step (x, state.highPass).high);
        const float ax = std::abs (x);

        followEnvelope (state.hfFast, hp, fastAttack, fastRelease);
        state.hfSlow = std::max (state.hfSlow + (hp - state.hfSlow) * slowHfCoef, 1.0e-7f);
        followEnvelope (state.level, ax, levelAttack, levelRelease);
        followEnvelope (state.longTerm, state.level, longTermUp, longTermDown);
        followEnvelope (state.fast, ax, fastAttack, fastRelease);
        state.slow = std::max (state.slow + (ax - state.slow) * slowEnvCoef, 1.0e-7f);

        readings.hfRatio[i][lane] = state.hfFast / state.hfSlow;
        readings.fullRatio[i][lane] = state.fast / state.slow;
        readings.hfFast[i][lane] = state.hfFast;
        readings.level[i][lane] = state.level;
        readings.longTerm[i][lane] = state.longTerm;
    }

    envelopes[(size_t) c] = state;
}

void DeClicker::followEnvelopeLanes (const float* const* inputs, int channels, int count, EnvelopeReadings& readings) noexcept
{
    using dspcore::Float4;
    static_assert (lanes == Float4::lanes);

    // Channel c in lane c: every lane runs followEnvelopes' operations in the
    // same order, so the readings are the same as channel by channel.
    alignas (16) float values[9][lanes] {};

    for (int c = 0; c < channels; ++c)
    {
        const auto& state = envelopes[(size_t) c];
        const float fields[] { state.highPass.s1, state.highPass.s2, state.hfFast, state.hfSlow, state.level,
                               state.longTerm, state.fast, state.slow, energyEnv[(size_t) c] };
        for (size_t k = 0; k < std::size (fields); ++k)
            values[k][c] = fields[k];
    }

    dspcore::SvfState<Float4> highPassLanes { Float4::load (values[0]), Float4::load (values[1]) };
    auto hfFast = Float4::load (values[2]), hfSlow = Float4::load (values[3]);
    auto level = Float4::load (values[4]), longTerm = Float4::load (values[5]);
    auto fast = Float4::load (values[6]), slow = Float4::load (values[7]);
    auto energy = Float4::load (values[8]);

    // env += (input - env) * (input > env ? attack : release), as followEnvelope() does.
    const auto followLanes = [] (Float4 env, Float4 input, float attack, float release)
    { return env + (input - env) * dspcore::select (input > env, Float4 (attack), Float4 (release)); };
    // max (env + (input - env) * coefficient, 1e-7); the floor first, so a NaN stays as std::max leaves it.
    const auto followFloored = [] (Float4 env, Float4 input, float coefficient)
    { return dspcore::max (Float4 (1.0e-7f), env + (input - env) * coefficient); };

    // The inputs interleaved first: loading a sample's lanes right after
    // storing them one by one would stall on every sample.
    alignas (16) float interleaved[sensitivityChunk][lanes] {};
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < count; ++i)
            interleaved[i][c] = inputs[c][i];

    for (int i = 0; i < count; ++i)
    {
        auto x = Float4::load (interleaved[i]);
        x = dspcore::keepWhere (dspcore::isFinite (x), x); // non-finite as 0

        const auto high = detectorHighPassLanes.step (x, highPassLanes).high;

        const auto hp = dspcore::abs (high);
        const auto ax = dspcore::abs (x);

        hfFast = followLanes (hfFast, hp, fastAttack, fastRelease);
        hfSlow = followFloored (hfSlow, hp, slowHfCoef);
        level = followLanes (level, ax, levelAttack, levelRelease);
        longTerm = followLanes (longTerm, level, longTermUp, longTermDown);
        fast = followLanes (fast, ax, fastAttack, fastRelease);
        slow = followFloored (slow, ax, slowEnvCoef);

        // The own detector's energy, a non-finite value back at the floor, and the level it compares steps with.
        energy = followLanes (energy, x * x, energyAttack, energyRelease);
        energy = dspcore::select (dspcore::isFinite (energy), energy, Float4 (envelopeFloor));
        energy.store (readings.energy[i]);
        (dspcore::sqrt (dspcore::max (energy, Float4 (0.0f))) + 1.0e-8f).store (readings.stepLevel[i]);

        (hfFast / hfSlow).store (readings.hfRatio[i]);
        (fast / slow).store (readings.fullRatio[i]);
        hfFast.store (readings.hfFast[i]);
        level.store (readings.level[i]);
        longTerm.store (readings.longTerm[i]);
    }

    const Float4 finalValues[] { highPassLanes.s1, highPassLanes.s2, hfFast, hfSlow, level, longTerm, fast, slow, energy };
    for (size_t k = 0; k < std::size (finalValues); ++k)
        finalValues[k].store (values[k]);

    for (int c = 0; c < channels; ++c)
    {
        envelopes[(size_t) c] = { { values[0][c], values[1][c] }, values[2][c], values[3][c], values[4][c], values[5][c], values[6][c], values[7][c] };
        energyEnv[(size_t) c] = values[8][c];
    }
}

void DeClicker::detectGains (int c, int lane, const EnvelopeReadings& readings, const float* eValues, int count)
{
    // The state lives in locals for the run of samples, so it stays in registers.
    const auto ci = (size_t) c;
    int hfRunLength = hfRun[ci], fullRunLength = fullRun[ci];
    bool isSustained = sustained[ci];
    float prevHfTarget = prevHfGainTarget[ci], prevFullTarget = prevGainTarget[ci];
    float* hfTargets = hfGainRing.data() + c * ringSize;
    float* fullTargets = gainRing.data() + c * ringSize;
    const int firstIndex = writePos[ci];

    // The dips' floors depend on the sensitivity alone, so they are recomputed
    // only when it moves.
    float floorsFor = -1.0f, hfFloor = 1.0f, fullFloor = 1.0f;
    auto updateFloors = [&] (float e)
    {
        if (e != floorsFor)
        {
            floorsFor = e;
            hfFloor = dspcore::decibelsToGain (-(12.0f * e + 7.0f));
            fullFloor = dspcore::decibelsToGain (-(8.0f * e + 4.0f));
        }
    };

    for (int i = 0; i < count; ++i)
    {
        const float e = eValues[i];
        const float hfFast = readings.hfFast[i][lane];
        const float level = readings.level[i][lane];
        const float longTerm = readings.longTerm[i][lane];

        float hfTarget = 1.0f;
        float fullTarget = 1.0f;

        if (e >= 0.001f)
        {
            const float h = readings.hfRatio[i][lane];
            const float hfThreshold = 6.4f - 2.8f * e;
            const float u = readings.fullRatio[i][lane];
            const float fullThreshold = 5.4f - 2.2f * e;

            if (h > hfThreshold)
            {
                ++hfRunLength;
            }
            else if (h < 0.55f * hfThreshold)
            {
                hfRunLength = 0;
                isSustained = false;
            }

            if (u > fullThreshold)
                ++fullRunLength;
            else if (u < 0.62f * fullThreshold)
                fullRunLength = 0;

            if (hfRunLength > sustainLimit)
                isSustained = true;

            const float quietLevel = longTerm > 0.02f ? juce::jlimit (0.008f, 0.07f, 0.24f * longTerm) : 0.032f;
            const bool quiet = quietLevel > level;

            const bool hfClick = hfRunLength <= hfClickRunLimit && h > 1.14f * hfThreshold
                                 && hfFast / (level + 1.0e-7f) > (1.0f - e) * 0.08f + 0.15f
                                 && (longTerm <= 0.02f || level < (0.15f * e + 0.82f) * longTerm);
            const bool fullClick = fullRunLength > 0 && fullRunLength <= fullClickRunLimit && u > 1.03f * fullThreshold
                                   && (quiet || longTerm <= 0.02f || level < (0.1f * e + 0.92f) * longTerm);
            const bool strong = h > 2.1f * hfThreshold || u > 2.2f * fullThreshold;

            if (! isSustained)
            {
                if (hfRunLength >= 1 && (quiet || hfClick || strong))
                {
                    const float p = quiet ? 1.95f : (hfClick ? 2.35f : 2.05f);
                    updateFloors (e);
                    hfTarget = std::max (std::pow (hfThreshold / std::max (h, hfThreshold), p), hfFloor);
                }

                if (fullClick || strong)
                {
                    updateFloors (e);
                    fullTarget = std::max (std::pow (fullThreshold / std::max (u, fullThreshold), 1.7f), fullFloor);
                }
            }
        }

        const int index = (firstIndex + i) & ringMask;
        hfTargets[index] = hfTarget;
        fullTargets[index] = fullTarget;

        if ((hfTarget < 0.7f && prevHfTarget >= 0.7f) || (fullTarget < 0.7f && prevFullTarget >= 0.7f))
            ++gainDips;

        prevHfTarget = hfTarget;
        prevFullTarget = fullTarget;
    }

    hfRun[ci] = hfRunLength;
    fullRun[ci] = fullRunLength;
    sustained[ci] = isSustained;
    prevHfGainTarget[ci] = prevHfTarget;
    prevGainTarget[ci] = prevFullTarget;
}

void DeClicker::writeRepair (int c, int start, int spanLength, const float* values, float blend)
{
    const int fade = spanLength / 4 < 3 ? 2 : spanLength / 4;
    const float strength = juce::jlimit (0.15f, 1.0f, blend);

    for (int k = 0; k < spanLength; ++k)
    {
        float window = 1.0f;

        if (k < fade)
            window = 0.5f * (1.0f - std::cos ((float) k * juce::MathConstants<float>::pi / (float) fade));
        else if (k >= spanLength - fade)
            window = 0.5f * (1.0f - std::cos ((float) (spanLength - k - 1) * juce::MathConstants<float>::pi / (float) fade));

        const float lambda = strength * window;
        float& slot = ring (history, c, start + k);
        const float old = finiteOrZero (slot);
        float next = (1.0f - lambda) * old + lambda * values[k];

        if (! std::isfinite (next))
            next = values[k];

        slot = next;
        ring (removed, c, start + k) += old - next;
    }
}

void DeClicker::repairShort (int c, int length, float blend)
{
    const int centre = pendingPos[(size_t) c];

    if (centre < 0)
        return;

    const int half = std::min (length / 2 + 4, maxHalfWidth);
    const int span = 2 * half;
    const int s = centre - half;
    const int q = centre + half;

    const float p0 = historyAt (c, s - 1);
    const float p1 = historyAt (c, q);
    const float d = (float) (span + 1);
    const float t0 = d * (3.0f * historyAt (c, s - 1) - 4.0f * historyAt (c, s - 2) + historyAt (c, s - 3)) * 0.5f;
    const float t1 = d * (-3.0f * historyAt (c, q) + 4.0f * historyAt (c, q + 1) - historyAt (c, q + 2)) * 0.5f;

    std::array<float, 2 * maxHalfWidth> values {};

    for (int k = 0; k < span; ++k)
    {
        const float t = (float) (k + 1) / d;
        const float t2 = t * t;
        const float t3 = t2 * t;
        const float v = (t3 - 2.0f * t2 + t) * t0 + (2.0f * t3 - 3.0f * t2 + 1.0f) * p0
                        + (3.0f * t2 - 2.0f * t3) * p1 + (t3 - t2) * t1;
        values[(size_t) k] = juce::jlimit (-repairClamp, repairClamp, finiteOrZero (v));
    }

    writeRepair (c, s, span, values.data(), blend);
}

void DeClicker::repairLong (int c, int length, float blend)
{
    const int centre = pendingPos[(size_t) c];

    if (centre < 0)
        return;

    const int half = std::min (length / 2 + 4, maxHalfWidth);
    const int span = 2 * half;
    const int s = centre - half;
    const int q = centre + half;

    // Context plus room for the predicted span, forward and time-reversed.
    std::array<float, burgContext + 2 * maxHalfWidth> forward {}, backward {};

    for (int j = 0; j < burgContext; ++j)
    {
        forward[(size_t) j] = historyAt (c, s - burgContext + j);
        backward[(size_t) j] = historyAt (c, q + burgContext - 1 - j);
    }

    const auto a = burgCoefficients (forward.data());
    const auto b = burgCoefficients (backward.data());

    auto predict = [span] (std::array<float, burgContext + 2 * maxHalfWidth>& signal, const std::array<float, burgOrder + 1>& coefficients)
    {
        for (int k = 0; k < span; ++k)
        {
            const int n = burgContext + k;
            float sum = 0.0f;

            for (int j = 1; j <= burgOrder; ++j)
                sum += coefficients[(size_t) j] * signal[(size_t) (n - j)];

            signal[(size_t) n] = juce::jlimit (-repairClamp, repairClamp, finiteOrZero (-sum));
        }
    };

    predict (forward, a);
    predict (backward, b);

    std::array<float, 2 * maxHalfWidth> values {};

    for (int k = 0; k < span; ++k)
    {
        const float w = (float) (k + 1) / (float) (span + 1);
        const float f = forward[(size_t) (burgContext + k)];
        const float r = backward[(size_t) (burgContext + span - 1 - k)];
        values[(size_t) k] = juce::jlimit (-repairClamp, repairClamp, finiteOrZero ((1.0f - w) * f + w * r));
    }

    writeRepair (c, s, span, values.data(), blend);
}

std::array<float, DeClicker::burgOrder + 1> DeClicker::burgCoefficients (const float* samples) noexcept
{
    std::array<double, burgContext> f {}, b {};
    std::array<double, burgOrder + 1> a {}, previous {};

    for (int n = 0; n < burgContext; ++n)
        f[(size_t) n] = b[(size_t) n] = (double) finiteOrZero (samples[n]);

    a[0] = 1.0;

    for (int m = 1; m <= burgOrder; ++m)
    {
        double num = 0.0, den = 0.0;

        for (int n = m; n < burgContext; ++n)
        {
            num += f[(size_t) n] * b[(size_t) (n - 1)];
            den += f[(size_t) n] * f[(size_t) n] + b[(size_t) (n - 1)] * b[(size_t) (n - 1)];
        }

        const double k = den <= 1.0e-20 ? 0.0 : juce::jlimit (-0.999, 0.999, -2.0 * num / den);

        previous = a;
        for (int i = 1; i <= m; ++i)
            a[(size_t) i] = previous[(size_t) i] + k * previous[(size_t) (m - i)];

        // Descending, so b[n - 1] is still the previous stage's error when read.
        for (int n = burgContext - 1; n >= m; --n)
        {
            const double fn = f[(size_t) n];
            const double bn = b[(size_t) (n - 1)];
            f[(size_t) n] = fn + k * bn;
            b[(size_t) n] = bn + k * fn;
        }
    }

    std::array<float, burgOrder + 1> result {};

    for (size_t i = 0; i < result.size(); ++i)
        result[i] = (float) a[i];

    return result;
}
