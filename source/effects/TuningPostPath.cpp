/*
 * Applies the tuning module's pitch correction to the block after detection. Each block is split
 * into mid and side, only the mid goes through the stretcher, and the side is held back by the
 * stretcher's latency before the two are joined again. preparePost must run before processPost,
 * because it sizes the buffers and the side delay from that latency. resetPost empties the
 * stretcher and the delay ring. processPost updates the correction in semitones, or lets it decay,
 * turns it into a transpose ratio, and finally publishes the applied value and a strength readout.
 */
#include "effects/TuningModule.h"
#include "dsp/core/OnePole.h"

#include <algorithm>
#include <cmath>

void TuningModule::preparePost()
{
    // Both sizes are in samples, 60 ms and 15 ms of the rate; at 48 kHz that gives 2880 and 720.
    stretcher.configure ((int) std::round (sampleRate * 0.06), (int) std::round (sampleRate * 0.015));
    stretcher.setTransposeFactor (1.0f, 0.0f);
    stretcher.formantFactor = stretcher.formantFactorInverse = 1.0f;
    stretcher.keepFormants = true;

    // At least 64 samples, so a small or unset maxBlockSize still leaves room; processPost skips
    // any block larger than this.
    const auto capacity = (size_t) std::max (64, maxBlockSize);
    midBuffer.assign (capacity, 0.0f);
    stretchOutput.assign (capacity, 0.0f);

    sideDelay = stretcher.getLatency();
    // The ring must hold more than sideDelay samples so that one wrap brings any read index back
    // into range.
    sideDelayRing.assign ((size_t) sideDelay + capacity + 16, 0.0f);
    sideWriteIndex = 0;
}

void TuningModule::resetPost()
{
    stretcher.reset();
    std::fill (sideDelayRing.begin(), sideDelayRing.end(), 0.0f);
    sideWriteIndex = 0;
    postEngaged = false;
}

// The mid signal goes to midBuffer; L is replaced by the side signal of
// sideDelay samples ago, so the image stays aligned with the shifted mid.
void TuningModule::splitMidSide (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    auto* left = buffer.getWritePointer (0);
    if (buffer.getNumChannels() < 2)
    {
        std::copy (left, left + numSamples, midBuffer.begin());
        return;
    }

    const auto* right = buffer.getReadPointer (1);
    const auto ringLength = (int) sideDelayRing.size();
    for (int i = 0; i < numSamples; ++i)
    {
        midBuffer[(size_t) i] = (left[i] + right[i]) * 0.5f;
        const auto side = (left[i] - right[i]) * 0.5f;
        // The read index trails the write index by sideDelay. A negative index wraps by whole ring
        // lengths.
        auto readIndex = sideWriteIndex - sideDelay;
        while (readIndex < 0)
            readIndex += ringLength;
        // The delayed side is read out before the current side is stored, so a slot is read before
        // it is overwritten.
        left[i] = sideDelayRing[(size_t) readIndex];
        sideDelayRing[(size_t) sideWriteIndex] = side;
        if (++sideWriteIndex >= ringLength)
            sideWriteIndex = 0;
    }
}

void TuningModule::processPost (juce::AudioBuffer<float>& buffer)
{
    const auto n = buffer.getNumSamples();
    if (amount > 0.001f)
    {
        updateCorrection (n);
    }
    else
    {
        trackPitchOnly (n);
        // With correction switched off, the pitch is still tracked and the last correction fades
        // towards 0 with a 0.14 s time constant evaluated at the block rate.
        correction *= (float) dspcore::poleForTime (0.14, sampleRate / n);
    }

    // Semitones to ratio: a correction of +1 gives 2^(1/12) ≈ 1.0595, and -12 gives 0.5.
    const auto ratio = std::pow (2.0f, correction / 12.0f);

    // Engaging again (tuning switched on, or LIVE to POST) starts from empty
    // rings rather than replaying audio from the last time POST ran.
    if (! postEngaged)
        resetPost();

    if ((int) midBuffer.size() < n || (int) stretchOutput.size() < n || buffer.getNumChannels() < 1 || n < 1)
        return;

    splitMidSide (buffer, n);

    stretcher.setTransposeFactor (ratio, 0.18f);
    const bool keep = formant >= 0.05f;
    // Formant 0.5 maps to 1.0, formant 1.0 to 2^0.425 ≈ 1.34, and formant 0.05 to 2^-0.3825 ≈
    // 0.77, all clamped to 0.7–1.4. Below 0.05 formant keeping is off and the factor stays 1.
    const auto factor = keep ? std::clamp (std::pow (2.0f, (formant - 0.5f) * 0.85f), 0.7f, 1.4f) : 1.0f;
    stretcher.keepFormants = keep;
    stretcher.formantFactor = factor;
    stretcher.formantFactorInverse = 1.0f / factor;

    const float* in[] = { midBuffer.data() };
    float* out[] = { stretchOutput.data() };
    stretcher.process (in, n, out, n);

    auto* left = buffer.getWritePointer (0);
    if (buffer.getNumChannels() < 2)
    {
        std::copy (stretchOutput.begin(), stretchOutput.begin() + n, left);
    }
    else
    {
        auto* right = buffer.getWritePointer (1);
        // L still holds the delayed side (L-R)/2, so mid+side and mid-side rebuild left and right.
        // Right must be written before left is overwritten.
        for (int i = 0; i < n; ++i)
        {
            const auto mid = stretchOutput[(size_t) i];
            right[i] = mid - left[i];
            left[i] = mid + left[i];
        }
    }

    appliedCorrection = correction;
    // A correction of half a semitone or more in either direction reads as full strength.
    strengthReadout = std::clamp (2.0f * std::abs (correction), 0.0f, 1.0f);
}
