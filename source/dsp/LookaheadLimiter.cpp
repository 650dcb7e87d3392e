#include "dsp/LookaheadLimiter.h"

#include <cmath>

namespace
{
constexpr double attackSeconds = 0.0002;
constexpr double holdSeconds = 0.002;
constexpr double ceilingRampSeconds = 0.015;
constexpr double limitingUnitSeconds = 0.02;  // after this much limiting the release is at its slowest
constexpr float kneeHalfWidthDb = 1.5f;       // 3 dB soft knee around the ceiling
constexpr float detectorFloorDb = -120.0f;

inline float sanitised (float x) noexcept
{
    return std::isfinite (x) ? x : 0.0f;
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
    window.assign ((size_t) maximumLookahead + 2, {});
    peakHistories.assign ((size_t) channels, {});

    ceiling.reset ((int) std::floor (ceilingRampSeconds * sampleRate));
    ceiling.setCurrentAndTargetValue (-1.0f);
    clearRunningState();
}

void LookaheadLimiter::clearRunningState() noexcept
{
    delayLines.clear();
    writeIndex = 0;
    sampleCounter = 0;
    windowHead = 0;
    windowLength = 0;

    for (auto& history : peakHistories)
        history.fill (0.0f);

    gain = 1.0f;
    hold = 0;
    limitingTime = 0;
    blockMinimum = 0.0f;
    needsClear = false;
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
    ceiling.setTargetValue (juce::jlimit (-12.0f, 0.0f, ceilingDb));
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
    const auto levelDb = peak > 0.0f ? juce::jmax (detectorFloorDb, 20.0f * std::log10 (peak)) : detectorFloorDb;

    if (levelDb <= ceilingDb - kneeHalfWidthDb)
        return 1.0f;

    if (levelDb >= ceilingDb + kneeHalfWidthDb)
        return peak > 0.0f ? ceilingLevel / peak : 1.0f; // exactly the ceiling over the peak

    const auto over = levelDb - ceilingDb + kneeHalfWidthDb;
    const auto reductionDb = -(over * over) / 6.0f; // meets the straight line at the knee's top
    return reductionDb <= -100.0f ? 0.0f : std::pow (10.0f, reductionDb / 20.0f);
}

float LookaheadLimiter::pushWindow (float newGain, int lookaheadSamples) noexcept
{
    const auto capacity = (int) window.size();

    // Keep the gains of the sample leaving the delay and every later one:
    // times counter - lookahead .. counter.
    while (windowLength > 0 && sampleCounter - window[(size_t) windowHead].time > (uint32_t) lookaheadSamples)
    {
        windowHead = (windowHead + 1) % capacity;
        --windowLength;
    }

    while (windowLength > 0)
    {
        const auto back = (windowHead + windowLength - 1) % capacity;

        if (window[(size_t) back].gain < newGain)
            break;

        --windowLength;
    }

    if (windowLength == capacity)
    {
        windowHead = (windowHead + 1) % capacity;
        --windowLength;
    }

    window[(size_t) ((windowHead + windowLength) % capacity)] = { sampleCounter, newGain };
    ++windowLength;

    return window[(size_t) windowHead].gain;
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
    const auto numChannels = juce::jmin ((int) block.getNumChannels(), channels, (int) peakHistories.size());

    if (numSamples == 0 || numChannels == 0 || window.empty())
        return;

    if (needsClear)
        clearRunningState();

    lookahead = computeLookaheadSamples();

    const auto attack = (float) std::exp (-1.0 / (attackSeconds * sampleRate));
    const auto fastRelease = (float) std::exp (-1.0 / (juce::jmax (0.5 * releaseMs, 30.0) * 0.001 * sampleRate));
    const auto slowRelease = (float) std::exp (-1.0 / (3.0 * releaseMs * 0.001 * sampleRate));
    const auto limitingUnit = (int) (limitingUnitSeconds * sampleRate);
    const auto limitingMaximum = 4 * limitingUnit;
    const auto holdSamples = (int) (holdSeconds * sampleRate);

    float lowestWindowGain = 1.0f;
    float ceilingDb = ceiling.getCurrentValue();
    float ceilingLevel = ceilingDb <= -100.0f ? 0.0f : std::pow (10.0f, ceilingDb / 20.0f);

    for (int i = 0; i < numSamples; ++i)
    {
        if (ceiling.isSmoothing())
        {
            ceilingDb = ceiling.getNextValue();
            ceilingLevel = ceilingDb <= -100.0f ? 0.0f : std::pow (10.0f, ceilingDb / 20.0f);
        }

        // True-peak estimate over the channels.
        float peak = 0.0f;

        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto& h = peakHistories[(size_t) ch];
            h[3] = h[2];
            h[2] = h[1];
            h[1] = h[0];
            h[0] = sanitised (block.getSample (ch, i));

            const auto x0 = h[0], x1 = h[1], x2 = h[2], x3 = h[3];
            const auto quarter = std::abs (0.8203125f * x2 - 0.0546875f * x3 + 0.2734375f * x1 - 0.0390625f * x0);
            const auto half = std::abs (0.5625f * x2 - 0.0625f * x3 + 0.5625f * x1 - 0.0625f * x0);
            const auto threeQuarters = std::abs (0.2734375f * x2 - 0.0390625f * x3 + 0.8203125f * x1 - 0.0546875f * x0);
            peak = juce::jmax (peak, quarter, half, juce::jmax (threeQuarters, std::abs (x0)));
        }

        const auto target = targetGainFor (peak, ceilingDb, ceilingLevel);

        if (target < gain)
        {
            hold = holdSamples;
            limitingTime = juce::jmin (limitingTime + 1, limitingMaximum);
            gain = (1.0f - attack) * target + attack * gain;
        }
        else if (hold > 0)
        {
            --hold;
            limitingTime = juce::jmin (limitingTime + 1, limitingMaximum);
        }
        else
        {
            const auto t = juce::jlimit (0.0f, 1.0f, (float) limitingTime / (float) juce::jmax (1, limitingUnit));
            const auto q = fastRelease + (slowRelease - fastRelease) * t;
            gain = q * gain + (1.0f - q);
            limitingTime = juce::jmax (0, limitingTime - 1);
        }

        gain = juce::jlimit (minimumGain, 1.0f, gain);

        // The attack is smooth, so on its own it would lag a sudden peak: the
        // window also sees the target of the newest sample, which is the gain
        // that sample needs when it leaves the delay.
        const auto needed = juce::jlimit (minimumGain, 1.0f, juce::jmin (gain, target));
        const auto windowGain = lookahead == 0 ? needed : pushWindow (needed, lookahead);

        ++sampleCounter;

        auto readIndex = writeIndex - lookahead;
        if (readIndex < 0)
            readIndex += ringLength;

        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto* ring = delayLines.getWritePointer (ch);
            ring[writeIndex] = peakHistories[(size_t) ch][0];
            const auto delayed = ring[readIndex];
            block.setSample (ch, i, juce::jlimit (-ceilingLevel, ceilingLevel, windowGain * delayed));
        }

        if (++writeIndex == ringLength)
            writeIndex = 0;

        lowestWindowGain = juce::jmin (lowestWindowGain, windowGain);
    }

    // log10 is monotonic: the lowest gain of the block gives the lowest dB value.
    blockMinimum = juce::jmax (minimumReportedDb, 20.0f * std::log10 (lowestWindowGain));
    reportedReduction = blockMinimum;
}
