#include "dsp/clean/CleanGate.h"

#include "dsp/clean/CleanStageReentry.h"
#include "dsp/core/Decibels.h"
#include "dsp/core/Float4.h"
#include "dsp/core/OnePole.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace
{
constexpr float initialThresholdDb = -60.0f;
constexpr float initialRangeDb = -80.0f;
constexpr float initialAttackMs = 1.5f;
constexpr float initialReleaseMs = 120.0f;
constexpr float initialHoldMs = 75.0f;
constexpr double lookaheadSeconds = 0.003;

// Samples whose detector levels are gathered before the gate runs over them:
// the levels do not depend on the gate, so their logarithms go four at a time.
constexpr int detectorChunk = 64;

// Runs step over values [0, count) four at a time, then one at a time; step
// is written once for float and Float4.
template <typename Step>
void inLanes (int count, Step&& step) noexcept
{
    int i = 0;
    for (; i + dspcore::Float4::lanes <= count; i += dspcore::Float4::lanes)
        step (i, dspcore::Float4 {});
    for (; i < count; ++i)
        step (i, 0.0f);
}

template <typename T>
T loadAt (const float* values, int i) noexcept
{
    if constexpr (std::is_same_v<T, float>)
        return values[i];
    else
        return T::loadUnaligned (values + i);
}

inline void storeAt (float* values, int i, float x) noexcept { values[i] = x; }
inline void storeAt (float* values, int i, dspcore::Float4 x) noexcept { x.storeUnaligned (values + i); }

// 20 log10 of each level (positive normal floats), floored at -100 dB.
void levelsToDecibels (float* levels, int count) noexcept
{
    inLanes (count, [levels] (int i, auto lanes)
    {
        using T = decltype (lanes);
        storeAt (levels, i, dspcore::fastGainToDecibels (loadAt<T> (levels, i), -100.0f));
    });
}

// sqrt (value * scale) of each value, in place: the RMS of the channels from
// their sum of squares.
void rootsOfMeans (float* values, int count, float scale) noexcept
{
    inLanes (count, [values, scale] (int i, auto lanes)
    {
        using T = decltype (lanes);
        storeAt (values, i, dspcore::sqrt (loadAt<T> (values, i) * T (scale)));
    });
}

// The detector level from the followers (RMS, peak, presence), which the
// presence raises by up to 6 dB: free of the recursions, so four at a time.
// The followers are finite and not negative.
void detectorLevels (const float* rms, const float* peak, const float* presence, float* levels, int count) noexcept
{
    inLanes (count, [=] (int i, auto lanes)
    {
        using T = decltype (lanes);
        const auto r = loadAt<T> (rms, i);
        const auto share = dspcore::clamp (loadAt<T> (presence, i) / (r + T (1.0e-9f)), T (0.0f), T (1.0f));
        const auto mixed = T (0.6f) * r + T (0.4f) * loadAt<T> (peak, i);
        storeAt (levels, i, mixed * (T (1.0f) + share) + T (1.0e-10f));
    });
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
    blockChannels.assign ((size_t) delayBuffer.getNumChannels(), nullptr);

    sidechain.setup (sampleRate, numChannels);

    rmsCoef = (float) dspcore::poleForTime (0.03, sampleRate);
    peakAttackCoef = (float) dspcore::poleForTime (0.0002, sampleRate);
    peakReleaseCoef = (float) dspcore::poleForTime (0.104, sampleRate);
    presenceCoef = (float) dspcore::poleForTime (0.021, sampleRate);
    floorFastCoef = (float) dspcore::poleForTime (0.06, sampleRate);
    floorSlowCoef = (float) dspcore::poleForTime (1.04, sampleRate);
    gainSmoothCoef = (float) dspcore::poleForTime (0.042, sampleRate);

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
    clearDetector();
}

void CleanGate::clearDetector() noexcept
{
    sidechain.reset();

    rmsEnvelope = peakEnvelope = presenceEnvelope = 0.0f;
    noiseFloorDb = -80.0f;
    gainTarget = gain = 0.0f;
    holdCounter = 0;
    reductionDb = 0.0f;
}

void CleanGate::feedDelayLine (const juce::dsp::AudioBlock<float>& block) noexcept
{
    // Without look-ahead the ring is never read.
    if (latencySamples > 0)
        writeIndex = feedDelayRing (delayBuffer, writeIndex, block);
}

void CleanGate::resumeWithDelayLine (float thresholdFromDb, float rangeFromDb) noexcept
{
    clearDetector();

    // The signal passed while the gate was out: it comes back open.
    gainTarget = gain = 1.0f;

    glideInFrom (thresholdDb, thresholdFromDb);
    glideInFrom (rangeDb, rangeFromDb);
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

    // The block's and the delay ring's channels, fetched once for the block.
    for (int c = 0; c < channels; ++c)
        blockChannels[(size_t) c] = block.getChannelPointer ((size_t) c);
    float* const* ringData = delayBuffer.getArrayOfWritePointers();

    // Per sample of a chunk: the side-chain sums, then the level (and its dB),
    // then the gate's gain.
    float sumSquares[detectorChunk], peaks[detectorChunk], presenceSums[detectorChunk];
    float levelDbs[detectorChunk], gains[detectorChunk];

    for (int start = 0; start < numSamples; start += detectorChunk)
    {
        const int count = std::min (numSamples - start, detectorChunk);

        sidechain.process (blockChannels.data(), channels, start, count, sumSquares, peaks, presenceSums);

        rootsOfMeans (sumSquares, count, channelScale);

        // The detector's followers, on locals the array stores cannot alias;
        // each array takes its follower's values in place of its inputs.
        auto rms = rmsEnvelope, peakLevel = peakEnvelope, presenceLevel = presenceEnvelope;
        for (int i = 0; i < count; ++i)
        {
            rms = (1.0f - rmsCoef) * sumSquares[i] + rmsCoef * rms;

            if (peaks[i] > peakLevel)
                peakLevel = (1.0f - peakAttackCoef) * peaks[i] + peakAttackCoef * peakLevel;
            else
                peakLevel *= peakReleaseCoef;

            presenceLevel = (1.0f - presenceCoef) * (presenceSums[i] * channelScale) + presenceCoef * presenceLevel;

            sumSquares[i] = rms;
            peaks[i] = peakLevel;
            presenceSums[i] = presenceLevel;
        }
        rmsEnvelope = rms;
        peakEnvelope = peakLevel;
        presenceEnvelope = presenceLevel;

        detectorLevels (sumSquares, peaks, presenceSums, levelDbs, count);

        levelsToDecibels (levelDbs, count);

        computeGains (levelDbs, gains, count, msToSamples);

        applyGains (blockChannels.data(), ringData, channels, start, count, gains, ringLength);
    }

    reductionDb = dspcore::gainToDecibels (gain + 1.0e-10f);
}

CleanGate::SampleParameters CleanGate::nextParameters (double msToSamples) noexcept
{
    const float threshold = thresholdDb.getNextValue();
    const float range = rangeDb.getNextValue();
    const float attack = attackMs.getNextValue();
    const float release = releaseMs.getNextValue();
    const float hold = holdMs.getNextValue();

    if (attack != lastAttackMs)
    {
        lastAttackMs = attack;
        attackCoef = (float) dspcore::poleForTime (attack, msToSamples);
    }

    if (release != lastReleaseMs)
    {
        lastReleaseMs = release;
        releaseCoef = (float) dspcore::poleForTime (release, msToSamples);
    }

    if (range != lastRangeDb)
    {
        lastRangeDb = range;
        rangeGain = dspcore::decibelsToGain (range);
    }

    return { threshold, (threshold + 70.0f) * 4.0f / 45.0f, release, attackCoef, releaseCoef, rangeGain,
             (int) (hold * msToSamples) };
}

void CleanGate::computeGains (const float* levelDbs, float* gains, int count, double msToSamples) noexcept
{
    // With every smoother settled, each sample would take the same values:
    // they are worked out once for the chunk.
    const bool settled = ! (thresholdDb.isSmoothing() || rangeDb.isSmoothing() || attackMs.isSmoothing()
                            || releaseMs.isSmoothing() || holdMs.isSmoothing());

    if (settled)
    {
        const auto fixed = nextParameters (msToSamples);
        computeGainsWith (levelDbs, gains, count, msToSamples, [&fixed] { return fixed; });
    }
    else
    {
        computeGainsWith (levelDbs, gains, count, msToSamples, [this, msToSamples] { return nextParameters (msToSamples); });
    }
}

template <typename NextParameters>
void CleanGate::computeGainsWith (const float* levelDbs, float* gains, int count, double msToSamples,
                                  NextParameters&& next) noexcept
{
    // The followers, the hold and the floor on locals, which the stores to the
    // smoothers and the gains cannot alias.
    auto target = gainTarget, current = gain, floorDb = noiseFloorDb;
    auto holdLeft = holdCounter;
    auto theta = currentThresholdDb;
    const bool automatic = autoTiming;

    for (int i = 0; i < count; ++i)
    {
        const auto p = next();
        const float threshold = p.threshold;
        const float release = p.release;
        const float floorGain = p.rangeGain;
        const int holdSamples = p.holdSamples;

        const float levelDb = levelDbs[i];

        theta = threshold;

        if (automatic)
        {
            const float k = (levelDb < floorDb + 10.0f || current < 0.45f) ? floorFastCoef : floorSlowCoef;
            floorDb = (1.0f - k) * juce::jlimit (-90.0f, -24.0f, levelDb) + k * floorDb;
            theta = floorDb + 5.0f + p.thresholdRise;
            theta = juce::jlimit (-70.0f, -28.0f, std::max (std::min (theta, threshold + 4.0f), threshold));
        }

        float w;

        if (levelDb >= theta + 2.0f)
        {
            holdLeft = holdSamples;
            w = 1.0f;
        }
        else if (holdLeft > 0)
        {
            --holdLeft;
            w = 1.0f;
        }
        else if (levelDb > theta - 6.0f)
        {
            const float x = (levelDb - (theta - 6.0f)) / 12.0f;
            w = floorGain + (1.0f - floorGain) * x * x * (3.0f - 2.0f * x);
        }
        else
        {
            w = floorGain;
        }

        float r = p.releaseCoef;

        if (automatic && target > w)
        {
            // Closing: a slower release while nearly open, a faster one near the floor.
            const float stretch = 1.35f - 0.65f * juce::jlimit (0.0f, 1.0f, 1.0f - w);
            if (stretch != lastStretch || release != lastStretchedRelease)
            {
                // w sits still at the range gain while closed: reuse the pole then.
                lastStretch = stretch;
                lastStretchedRelease = release;
                stretchedReleaseCoef = (float) dspcore::poleForTime (stretch * release, msToSamples);
            }
            r = stretchedReleaseCoef;
        }

        // target + (1 - pole) (w - target) as pole target + (1 - pole) w: the
        // follower's recursion then waits on one multiply and one add.
        const float pole = w > target ? p.attackCoef : r;
        target = pole * target + (1.0f - pole) * w;

        current = target * (1.0f - gainSmoothCoef) + gainSmoothCoef * current;
        gains[i] = current;
    }

    gainTarget = target;
    gain = current;
    noiseFloorDb = floorDb;
    holdCounter = holdLeft;
    currentThresholdDb = theta;
}

void CleanGate::delayThroughRing (float* ring, const float* input, float* output, int count, int ringLength) const noexcept
{
    int writeAt = writeIndex;
    int readAt = writeAt - latencySamples;
    if (readAt < 0)
        readAt += ringLength;

    // In runs that wrap neither index and are no longer than the latency: no
    // sample of a run is read where the same run writes, so each run reads
    // its delayed samples first and then stores its new ones.
    for (int i = 0; i < count;)
    {
        const int run = std::min ({ count - i, ringLength - writeAt, ringLength - readAt, latencySamples });
        std::copy (ring + readAt, ring + readAt + run, output + i);
        std::copy (input + i, input + i + run, ring + writeAt);

        i += run;
        writeAt = writeAt + run < ringLength ? writeAt + run : 0;
        readAt = readAt + run < ringLength ? readAt + run : 0;
    }
}

void CleanGate::applyGains (float* const* blockData, float* const* ringData, int channels, int start, int count,
                            const float* gains, int ringLength) noexcept
{
    float delayedSamples[detectorChunk];

    for (int c = 0; c < channels; ++c)
    {
        float* data = blockData[c] + start;
        float* removed = getCleanDeltaChannel (delta, c);

        // Without look-ahead the gate works on the block itself and the ring
        // is never read (it is cleared whenever the latency changes).
        const float* delayed = data;
        if (latencySamples > 0)
        {
            delayThroughRing (ringData[c], data, delayedSamples, count, ringLength);
            delayed = delayedSamples;
        }

        if (removed != nullptr)
        {
            for (int i = 0; i < count; ++i)
            {
                const float d = delayed[i];
                const float out = d * gains[i];
                data[i] = out;
                removed[start + i] += d - out;
            }
        }
        else
        {
            for (int i = 0; i < count; ++i)
                data[i] = delayed[i] * gains[i];
        }
    }

    writeIndex = (writeIndex + count) % ringLength;
}
