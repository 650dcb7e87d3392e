#include "dsp/output/LookaheadLimiter.h"

#include "dsp/RingCopy.h"
#include "dsp/core/Decibels.h"
#include "dsp/core/Float4.h"
#include "dsp/core/OnePole.h"
#include "dsp/core/SampleGuards.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr double attackSeconds = 0.0002;
constexpr double holdSeconds = 0.002;
constexpr double ceilingRampSeconds = 0.015;
constexpr double limitingUnitSeconds = 0.02;  // after this much limiting the release is at its slowest
// After the ceiling has stopped the eased gain stays for easeHoldSeconds, while
// the gain settles at the new ceiling, then fades back to the window gain.
constexpr double easeHoldSeconds = 0.3;
constexpr double easeBackSeconds = 0.02;
constexpr float kneeHalfWidthDb = 1.5f;       // 3 dB soft knee around the ceiling
constexpr float detectorFloorDb = -120.0f;

// Relative margin of the knee bounds below: 0.0087 dB, far wider than the
// rounding of the float dB conversion, so a peak outside the bounds is
// certainly outside the knee and needs no logarithm.
constexpr double kneeBoundMargin = 1.0e-3;

inline int nextIndex (int index, int capacity) noexcept
{
    return index + 1 == capacity ? 0 : index + 1;
}

// index + offset modulo capacity, for 0 <= offset < capacity.
inline int wrappedIndex (int index, int offset, int capacity) noexcept
{
    const auto sum = index + offset;
    return sum >= capacity ? sum - capacity : sum;
}

using dspcore::finiteOrZero;
// The true-peak estimate of one channel from its last four samples (x0 newest):
// the largest magnitude of the newest sample and of the three points between
// x2 and x1. T is float, or Float4 for four samples in a row of one channel.
template <typename T>
inline T channelPeak (T x0, T x1, T x2, T x3) noexcept
{
    using dspcore::abs, dspcore::max;
    const auto between = [&] (float a, float b, float c, float d) { return abs (((a * x2 - b * x3) + c * x1) - d * x0); };
    const auto quarter = between (0.8203125f, 0.0546875f, 0.2734375f, 0.0390625f);
    const auto half = between (0.5625f, 0.0625f, 0.5625f, 0.0625f);
    const auto threeQuarters = between (0.2734375f, 0.0390625f, 0.8203125f, 0.0546875f);
    return max (max (quarter, half), max (threeQuarters, abs (x0)));
}

// channelPeak for four samples in a row of one channel, from its row of
// finiteOrZero inputs (the three samples before the first one included).
inline dspcore::Float4 fourChannelPeaks (const float* row) noexcept
{
    using dspcore::Float4;
    return channelPeak (Float4::loadUnaligned (row + 3), Float4::loadUnaligned (row + 2), Float4::loadUnaligned (row + 1),
                        Float4::loadUnaligned (row));
}

// The ceiling's linear level; exactly 0 at -100 dB and below.
inline float levelOf (float db) noexcept
{
    return dspcore::decibelsToGain (db);
}
} // namespace

LookaheadLimiter::LookaheadLimiter()
{
    ceiling.setCurrentAndTargetValue (-1.0f);
}

void LookaheadLimiter::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate > 1.0 && std::isfinite (spec.sampleRate) ? spec.sampleRate : 44100.0;
    channels = juce::jmax (1, (int) spec.numChannels);
    maximumLookahead = (int) std::ceil (maximumLookaheadSeconds * sampleRate);
    ringLength = maximumLookahead + 1;

    delayLines.setSize (channels, ringLength);
    ceilingRing.assign ((size_t) ringLength, 0.0f);
    easeRing.assign ((size_t) ringLength, 1.0f);
    easeHoldSamples = (int) (easeHoldSeconds * sampleRate);
    easeBackLength = juce::jmax (1, (int) (easeBackSeconds * sampleRate));
    window.assign ((size_t) maximumLookahead + 2, {});
    recentInputs.setSize (channels, historyLength + stretch + 3); // three more for the last group of four
    oldAlignment.setSize (channels, stretch);
    freshPointers.assign ((size_t) channels, nullptr);
    alignmentFade.setLength (alignmentFadeSeconds, sampleRate);

    ceiling.reset ((int) std::floor (ceilingRampSeconds * sampleRate));
    ceiling.setCurrentAndTargetValue (-1.0f);
    ceilingSettling = true;
    ceilingSetSincePrepare = false;
    clearRunningState();
}

void LookaheadLimiter::clearRunningState() noexcept
{
    delayLines.clear();
    writeIndex = 0;
    sampleCounter = 0;
    windowHead = 0;
    windowLength = 0;

    recentInputs.clear();

    gain = 1.0f;
    hold = 0;
    limitingTime = 0;
    blockMinimum = 0.0f;
    needsClear = false;

    lookaheadSettled = false;
    alignmentFade.finish();
    ceilingTracked = false;
    ceilingTrail = 0;
    easing = false;
}

void LookaheadLimiter::setOn (bool shouldBeOn) noexcept
{
    // While off nothing passes the delay, so what it holds is stale: start from
    // silence when switched on again.
    if (shouldBeOn && ! on)
        needsClear = true;

    on = shouldBeOn;
}

void LookaheadLimiter::setCeilingDb (float ceilingDb) noexcept
{
    const auto target = juce::jlimit (-12.0f, 0.0f, ceilingDb);
    if (ceilingSetSincePrepare && target != ceiling.getTargetValue())
        ceilingSettling = false;

    ceilingSetSincePrepare = true;
    ceiling.setTargetValue (target);
}

void LookaheadLimiter::setReleaseMs (float newReleaseMs) noexcept
{
    releaseMs = juce::jlimit (20.0f, 500.0f, newReleaseMs);
}

void LookaheadLimiter::setLookaheadMs (float newLookaheadMs) noexcept
{
    lookaheadMs = juce::jlimit (0.0f, 5.0f, newLookaheadMs);
}

int LookaheadLimiter::computeLookaheadSamples() const noexcept
{
    if (live)
        return 0;

    const auto samples = (int) std::round ((double) lookaheadMs * 0.001 * sampleRate);
    return juce::jlimit (0, maximumLookahead, samples);
}

int LookaheadLimiter::getLatencySamples() const noexcept
{
    return on ? computeLookaheadSamples() : 0;
}

float LookaheadLimiter::targetGainFor (float peak, float ceilingDb, float ceilingLevel) const noexcept
{
    // The fast tier: peaks in the knee take this path sample by sample.
    const auto levelDb = dspcore::fastGainToDecibels (peak, detectorFloorDb);

    if (levelDb <= ceilingDb - kneeHalfWidthDb)
        return 1.0f;

    if (levelDb >= ceilingDb + kneeHalfWidthDb)
        return peak > 0.0f ? ceilingLevel / peak : 1.0f; // exactly the ceiling over the peak

    const auto over = levelDb - ceilingDb + kneeHalfWidthDb;
    const auto reductionDb = -(over * over) / 6.0f; // meets the straight line at the knee's top
    return dspcore::fastDecibelsToGain (reductionDb);
}

LookaheadLimiter::KneeBounds LookaheadLimiter::kneeBoundsFor (float ceilingDb) noexcept
{
    return { (float) ((double) levelOf (ceilingDb - kneeHalfWidthDb) * (1.0 - kneeBoundMargin)),
             (float) ((double) levelOf (ceilingDb + kneeHalfWidthDb) * (1.0 + kneeBoundMargin)) };
}

float LookaheadLimiter::pushWindow (float newGain, int lookaheadSamples) noexcept
{
    const auto capacity = (int) window.size();

    // Keep the gains of the sample leaving the delay and every later one:
    // times counter - lookahead .. counter.
    while (windowLength > 0 && sampleCounter - window[(size_t) windowHead].time > (uint32_t) lookaheadSamples)
    {
        windowHead = nextIndex (windowHead, capacity);
        --windowLength;
    }

    while (windowLength > 0)
    {
        const auto back = wrappedIndex (windowHead, windowLength - 1, capacity);

        if (window[(size_t) back].gain < newGain)
            break;

        --windowLength;
    }

    if (windowLength == capacity)
    {
        windowHead = nextIndex (windowHead, capacity);
        --windowLength;
    }

    window[(size_t) wrappedIndex (windowHead, windowLength, capacity)] = { sampleCounter, newGain };
    ++windowLength;

    return window[(size_t) windowHead].gain;
}

void LookaheadLimiter::takeInputs (const juce::dsp::AudioBlock<float>& block, int numChannels, int offset, int length,
                                   float* peaks) noexcept
{
    // Each row: the last three inputs before the stretch, then the stretch's.
    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* row = recentInputs.getWritePointer (ch);
        const auto* input = block.getChannelPointer ((size_t) ch) + offset;

        for (int i = 0; i < length; ++i)
            row[historyLength + i] = finiteOrZero (input[i]);
    }

    findPeaks (numChannels, length, peaks);

    // The last three inputs move to the front for the next stretch; the
    // stretch's own inputs, from historyLength on, stay for the delay.
    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* row = recentInputs.getWritePointer (ch);
        std::copy (row + length, row + length + historyLength, row);
    }
}

void LookaheadLimiter::findPeaks (int numChannels, int length, float* peaks) const noexcept
{
    // Four samples of a channel side by side, the channels combined as
    // max (max (c0, c2), max (c1, c3), c4 ...) with missing channels at 0. The
    // rows hold three spare samples, so the last group of four may run over.
    using dspcore::Float4, dspcore::max;
    const auto peakOf = [&] (int ch, int i) { return ch < numChannels ? fourChannelPeaks (recentInputs.getReadPointer (ch) + i) : Float4 (0.0f); };

    for (int i = 0; i < length; i += 4)
    {
        auto peak = max (max (peakOf (0, i), peakOf (2, i)), max (peakOf (1, i), peakOf (3, i)));

        for (int ch = 4; ch < numChannels; ++ch)
            peak = max (peak, peakOf (ch, i));

        peak.storeUnaligned (peaks + i);
    }
}

void LookaheadLimiter::readAligned (const float* ring, const float* inputs, int delaySamples, int length,
                                    const float* windowGains, const float* ceilings, const float* ceilingHistory,
                                    float* output) const noexcept
{
    // Sample i leaves the delay delaySamples after it entered: from this
    // stretch's inputs from i = delaySamples on, from the ring before that.
    const auto readStart = writeIndex - delaySamples < 0 ? writeIndex - delaySamples + ringLength : writeIndex - delaySamples;
    const auto fromRing = juce::jmin (delaySamples, length);
    auto read = readStart;

    if (ceilingHistory == nullptr)
    {
        for (int i = 0; i < fromRing; ++i)
        {
            output[i] = juce::jlimit (-ceilings[i], ceilings[i], windowGains[i] * ring[read]);
            if (++read == ringLength)
                read = 0;
        }

        for (int i = fromRing; i < length; ++i)
            output[i] = juce::jlimit (-ceilings[i], ceilings[i], windowGains[i] * inputs[i - delaySamples]);

        return;
    }

    // Each sample with the ceiling it entered the delay with.
    for (int i = 0; i < fromRing; ++i)
    {
        const auto limit = ceilingHistory[read];
        output[i] = juce::jlimit (-limit, limit, windowGains[i] * ring[read]);
        if (++read == ringLength)
            read = 0;
    }

    for (int i = fromRing; i < length; ++i)
    {
        const auto limit = ceilings[i - delaySamples];
        output[i] = juce::jlimit (-limit, limit, windowGains[i] * inputs[i - delaySamples]);
    }
}

void LookaheadLimiter::delayAndApply (const juce::dsp::AudioBlock<float>& block, int numChannels, int offset, int length,
                                      const float* windowGains, const float* ceilingLevels, bool delayedCeilings) noexcept
{
    const auto fading = alignmentFade.isActive();
    const auto* ceilingHistory = delayedCeilings ? ceilingRing.data() : nullptr;

    for (int ch = 0; ch < numChannels; ++ch)
    {
        const auto* ring = delayLines.getReadPointer (ch);
        const auto* inputs = recentInputs.getReadPointer (ch) + historyLength;
        auto* output = block.getChannelPointer ((size_t) ch) + offset;
        readAligned (ring, inputs, lookahead, length, windowGains, ceilingLevels, ceilingHistory, output);

        if (fading)
        {
            readAligned (ring, inputs, previousLookahead, length, windowGains, ceilingLevels, ceilingHistory,
                         oldAlignment.getWritePointer (ch));
            freshPointers[(size_t) ch] = output;
        }
    }

    if (fading)
        alignmentFade.blend (freshPointers.data(), oldAlignment.getArrayOfReadPointers(), numChannels, length);

    // The ring keeps the last inputs (and, while tracked, their ceilings) once the stretch is out.
    const auto start = writeIndex;
    const auto kept = juce::jmin (length, ringLength);
    const auto keptStart = (start + length - kept) % ringLength;

    for (int ch = 0; ch < numChannels; ++ch)
    {
        const auto* inputs = recentInputs.getReadPointer (ch) + historyLength;
        copyIntoRing (delayLines.getWritePointer (ch), ringLength, keptStart, inputs + length - kept, kept);
    }

    if (delayedCeilings)
        copyIntoRing (ceilingRing.data(), ringLength, keptStart, ceilingLevels + length - kept, kept);

    writeIndex = (start + length) % ringLength;
}

void LookaheadLimiter::beginEasing (int windowSpan) noexcept
{
    const auto length = juce::jmin (windowSpan + 1, (int) easeRing.size());
    if (length <= 1)
    {
        easing = false;
        return;
    }

    // Until it has values of its own the average holds the current window
    // gain, which already covers every sample in the delay.
    if (! easing)
    {
        easeHoldRemaining = easeHoldSamples;
        easeBackPosition = 0;
    }

    if (! easing || length != easeLength)
    {
        const auto current = windowLength > 0 ? window[(size_t) windowHead].gain : gain;
        std::fill (easeRing.begin(), easeRing.begin() + length, current);
        easeSum = (double) current * length;
        easeLength = length;
        easeIndex = 0;
    }

    easing = true;
}

float LookaheadLimiter::easedGain (float windowGain) noexcept
{
    easeSum += (double) windowGain - (double) easeRing[(size_t) easeIndex];
    easeRing[(size_t) easeIndex] = windowGain;
    easeIndex = easeIndex + 1 == easeLength ? 0 : easeIndex + 1;
    const auto average = (float) (easeSum / easeLength);

    if (ceilingMoving() || levelMoving)
        easeHoldRemaining = easeHoldSamples;
    else if (average == 1.0f && windowGain == 1.0f)
    {
        // Nothing in the delay is limited: the easing can end here without a step.
        easing = false;
        return windowGain;
    }

    // While the ceiling moves and for a while after, the average alone; then
    // a straight crossfade back to the window gain (which turns back should
    // the ceiling move again).
    if (easeHoldRemaining > 0)
    {
        if (! ceilingMoving() && ! levelMoving)
            --easeHoldRemaining;
        easeBackPosition = juce::jmax (0, easeBackPosition - 1);
    }
    else if (++easeBackPosition >= easeBackLength)
    {
        easing = false;
        return windowGain;
    }

    if (easeBackPosition == 0)
        return average;

    const auto back = (float) easeBackPosition / (float) easeBackLength;
    return average + (windowGain - average) * back;
}

void LookaheadLimiter::followLookahead (int wanted) noexcept
{
    if (alignmentFade.isActive() || wanted == lookahead)
        return;

    previousLookahead = lookahead;
    lookahead = wanted;
    alignmentFade.start();
}

bool LookaheadLimiter::beginCeilingTracking() noexcept
{
    const auto track = ceilingMoving() || ceilingTrail > 0;

    // Before the ramp every sample in the delay had the steady ceiling.
    if (track && ! ceilingTracked)
        std::fill (ceilingRing.begin(), ceilingRing.end(), levelOf (ceiling.getCurrentValue()));

    ceilingTracked = track;
    return track;
}

void LookaheadLimiter::endCeilingTracking (bool tracked, bool rampedAtStart, int length) noexcept
{
    if (tracked)
        ceilingTrail = rampedAtStart || ceilingMoving() ? ringLength : juce::jmax (0, ceilingTrail - length);
}

void LookaheadLimiter::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    if (! on)
    {
        blockMinimum = 0.0f;
        reportedReduction = 0.0f;
        return;
    }

    const auto numSamples = (int) block.getNumSamples();
    const auto numChannels = juce::jmin ((int) block.getNumChannels(), channels, recentInputs.getNumChannels());

    if (numSamples == 0 || numChannels == 0 || window.empty())
        return;

    if (needsClear)
        clearRunningState();

    // The first block after a prepare or a switch-on takes the look-ahead as it is.
    const auto wantedLookahead = computeLookaheadSamples();
    if (! lookaheadSettled)
    {
        lookahead = previousLookahead = wantedLookahead;
        lookaheadSettled = true;
    }

    const auto attack = (float) dspcore::poleForTime (attackSeconds, sampleRate);
    const auto fastRelease = (float) dspcore::poleForTime (juce::jmax (0.5 * releaseMs, 30.0) * 0.001, sampleRate);
    const auto slowRelease = (float) dspcore::poleForTime (3.0 * releaseMs * 0.001, sampleRate);
    const auto limitingUnit = (int) (limitingUnitSeconds * sampleRate);
    const auto limitingMaximum = 4 * limitingUnit;
    const auto holdSamples = (int) (holdSeconds * sampleRate);

    float lowestWindowGain = 1.0f;
    float ceilingDb = ceiling.getCurrentValue();
    float ceilingLevel = levelOf (ceilingDb);
    auto bounds = ceiling.isSmoothing() ? KneeBounds {} : kneeBoundsFor (ceilingDb);

    // The running values live in locals over the block: the sample stores
    // below could otherwise alias them and force a reload every sample.
    auto runningGain = gain;
    auto holdRemaining = hold;
    auto limiting = limitingTime;

    // The block in stretches: the finiteOrZero inputs and their peaks first, then
    // the gains sample by sample, then the delay and the gains applied.
    std::array<float, stretch + 3> peaks; // room for the last group of four
    std::array<float, stretch> windowGains, ceilingLevels;

    for (int offset = 0; offset < numSamples; offset += stretch)
    {
        const auto length = juce::jmin (stretch, numSamples - offset);
        followLookahead (wantedLookahead);
        // While the alignment fades the window covers the longer of the two delays.
        const auto windowSpan = alignmentFade.isActive() ? juce::jmax (lookahead, previousLookahead) : lookahead;
        // The ramp from the prepared ceiling to the first one set is plain (see ceilingSettling).
        const auto rampedAtStart = ceilingMoving();
        const auto delayedCeilings = beginCeilingTracking();
        if (rampedAtStart || levelMoving || easing)
            beginEasing (windowSpan);
        takeInputs (block, numChannels, offset, length, peaks.data());

        for (int i = 0; i < length; ++i)
        {
            if (ceiling.isSmoothing())
            {
                ceilingDb = ceiling.getNextValue();
                ceilingLevel = levelOf (ceilingDb);
                bounds = ceiling.isSmoothing() ? KneeBounds {} : kneeBoundsFor (ceilingDb);
            }

            // Outside the knee bounds the gain curve gives unity or exactly
            // ceiling over peak; only peaks near the knee need the dB form.
            const auto peak = peaks[(size_t) i];
            const auto target = peak < bounds.belowKnee ? 1.0f
                              : peak > bounds.aboveKnee ? ceilingLevel / peak
                                                        : targetGainFor (peak, ceilingDb, ceilingLevel);

            if (target < runningGain)
            {
                holdRemaining = holdSamples;
                limiting = juce::jmin (limiting + 1, limitingMaximum);
                runningGain = (1.0f - attack) * target + attack * runningGain;
            }
            else if (holdRemaining > 0)
            {
                --holdRemaining;
                limiting = juce::jmin (limiting + 1, limitingMaximum);
            }
            else
            {
                const auto t = juce::jlimit (0.0f, 1.0f, (float) limiting / (float) juce::jmax (1, limitingUnit));
                const auto q = fastRelease + (slowRelease - fastRelease) * t;
                runningGain = q * runningGain + (1.0f - q);
                limiting = juce::jmax (0, limiting - 1);
            }

            runningGain = juce::jlimit (minimumGain, 1.0f, runningGain);

            // The attack is smooth, so on its own it would lag a sudden peak: the
            // window also sees the target of the newest sample, which is the gain
            // that sample needs when it leaves the delay.
            const auto needed = juce::jlimit (minimumGain, 1.0f, juce::jmin (runningGain, target));
            auto windowGain = windowSpan == 0 ? needed : pushWindow (needed, windowSpan);
            if (easing)
                windowGain = easedGain (windowGain);
            ++sampleCounter;

            windowGains[(size_t) i] = windowGain;
            ceilingLevels[(size_t) i] = ceilingLevel;
            lowestWindowGain = juce::jmin (lowestWindowGain, windowGain);
        }

        delayAndApply (block, numChannels, offset, length, windowGains.data(), ceilingLevels.data(), delayedCeilings);
        endCeilingTracking (delayedCeilings, rampedAtStart, length);
    }

    levelMoving = false;
    if (! ceiling.isSmoothing())
        ceilingSettling = false;
    gain = runningGain;
    hold = holdRemaining;
    limitingTime = limiting;

    // log10 is monotonic: the lowest gain of the block gives the lowest dB value.
    blockMinimum = dspcore::fastGainToDecibels (lowestWindowGain, minimumReportedDb);
    reportedReduction = blockMinimum;
}
