/*
 * Keeps a stage's output as loud as its input. meanSquare gives the power per sample over all
 * channels. measureInput stores the input power in measuredInput, optionally read through the
 * input delay so it lines up with latent output. process smooths input and output power per block,
 * sets a target gain of sqrt(in/out) within the limits, glides the gain toward it and ramps the
 * block. measureInput must come before the stage and process after it, because process zeroes
 * measuredInput each time.
 */
#include "dsp/AutoGainMatcher.h"

#include "dsp/GainRamp.h"
#include "dsp/core/SumOfSquares.h"
#include "dsp/core/OnePole.h"
#include "dsp/core/Decibels.h"

#include <cmath>

double meanSquare (const juce::AudioBuffer<float>& block) noexcept
{
    const auto channels = block.getNumChannels();
    const auto n = block.getNumSamples();

    if (channels <= 0 || n <= 0)
        return 0.0;

    // A non-finite sample makes the sum non-finite, which gives 0 below.
    double sum = 0.0;
    for (int ch = 0; ch < channels; ++ch)
        sum += dspcore::sumOfSquares (block.getReadPointer (ch), n);

    if (! std::isfinite (sum))
        return 0.0;

    // Dividing by samples times channels gives a per-sample mean: 2 channels of 4 samples at 0.5
    // sum to 2.0, and 2.0/8 = 0.25.
    return sum / ((double) n * (double) channels);
}

void AutoGainMatcher::reset (double newSampleRate) noexcept
{
    sampleRate = std::max (newSampleRate, 1.0);
    inputMeanSquare = 0.0;
    outputMeanSquare = 0.0;
    measuredInput = 0.0;
    gain = 1.0f;
    primed = false;
    clearInputDelay();
}

void AutoGainMatcher::prepareInputDelay (int channels, int maximumLatency, int maximumBlock)
{
    inputDelay.prepare (channels, maximumLatency, maximumBlock);
    // delayedInput holds at most maximumBlock samples, so a longer block falls back to measuring
    // itself in measureInput.
    delayedInput.setSize (std::max (channels, 0), std::max (maximumBlock, 1), false, false, true);
    delayedInput.clear();
    inputDelayHoldsInput = false;
}

void AutoGainMatcher::clearInputDelay() noexcept
{
    // The flag skips clearing the delay on every block while the switch stays off.
    if (! inputDelayHoldsInput)
        return;
    inputDelay.clear();
    inputDelayHoldsInput = false;
}

void AutoGainMatcher::measureInput (const juce::AudioBuffer<float>& block, bool enabled, int latency) noexcept
{
    if (! enabled)
    {
        clearInputDelay();
        measuredInput = 0.0;
        return;
    }

    const auto channels = std::min (block.getNumChannels(), inputDelay.getNumChannels());
    const auto n = block.getNumSamples();
    // With no prepared channels or an oversized block, the input is measured undelayed.
    if (channels <= 0 || n > delayedInput.getNumSamples())
    {
        measuredInput = meanSquare (block);
        return;
    }

    for (int ch = 0; ch < channels; ++ch)
        delayedInput.copyFrom (ch, 0, block, ch, 0, n);
    // The delay runs on the copy, so the caller's block is left unchanged.
    inputDelay.process (delayedInput.getArrayOfWritePointers(), channels, n, latency);
    inputDelayHoldsInput = true;
    measuredInput = meanSquare (juce::AudioBuffer<float> (delayedInput.getArrayOfWritePointers(), channels, n));
}

namespace
{
double limitToLinear (float db)
{
    // A limit at or below -100 dB counts as silence.
    return dspcore::decibelsToGain (db);
}
} // namespace

void AutoGainMatcher::process (juce::AudioBuffer<float>& block, bool enabled) noexcept
{
    const auto n = block.getNumSamples();
    const double blockSeconds = (double) std::max (n, 1) / std::max (sampleRate, 1.0);

    double target = 1.0;
    double tau = 0.05;

    if (enabled)
    {
        double out = meanSquare (block);
        double in = measuredInput;

        if (in > 1.0e-8 && out > 1.0e-8)
        {
            // The first valid block seeds both averages directly, so they do not start by climbing
            // from zero.
            const auto k = dspcore::poleForInterval (blockSeconds, measureTime);
            if (primed)
            {
                in = k * inputMeanSquare + (1.0 - k) * in;
                out = k * outputMeanSquare + (1.0 - k) * out;
            }
            else
            {
                primed = true;
            }

            inputMeanSquare = in;
            outputMeanSquare = out;

            // The ratio of mean squares becomes an amplitude ratio: in=0.04 and out=0.01 give
            // sqrt(4)=2 (about +6 dB), inside the 9 dB limits (about 0.355 to 2.818).
            target = std::sqrt (in / std::max (out, 1.0e-12));
            target = juce::jlimit (limitToLinear (-maxCutDb), limitToLinear (maxBoostDb), target);
        }
        else
        {
            target = gain; // silence in or out freezes the gain
        }

        // A gain above its target falls with fallTime; otherwise it rises with the slower
        // riseTime.
        tau = (double) gain > target ? fallTime : riseTime;
    }
    else
    {
        // Switching off drops the priming, so the averages are seeded afresh when the switch comes
        // back. Meanwhile target 1 with tau 0.05 glides the gain back to unity.
        primed = false;
        inputMeanSquare = 0.0;
        outputMeanSquare = 0.0;
    }

    const auto h = dspcore::poleForInterval (blockSeconds, std::max (tau, 1.0e-9));
    const auto oldGain = gain;
    // The new gain is a one-pole step: the target is weighted by 1-h and the old gain by h, with h
    // taken from the block length and tau.
    const auto newGain = (float) ((1.0 - h) * target + h * (double) gain);

    // The block is left untouched when both gains sit within 1e-5 of unity, or when the block is
    // marked cleared.
    if ((std::abs (oldGain - 1.0f) > 1.0e-5f || std::abs (newGain - 1.0f) > 1.0e-5f) && ! block.hasBeenCleared() && n > 0)
    {
        // The gain moves linearly from oldGain toward newGain across the block, one step per
        // sample.
        const auto step = (newGain - oldGain) / (float) n;
        applyGainRamp (block.getArrayOfWritePointers(), block.getNumChannels(), n, oldGain, step);
    }

    // An unmeasured next block reads as silence, which freezes the gain rather than chasing a
    // stale input.
    measuredInput = 0.0;
    gain = newGain;
}
