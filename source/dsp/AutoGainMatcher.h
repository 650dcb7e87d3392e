#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "dsp/BlockDelay.h"

// Mean of x^2 over every channel and sample, in double precision; 0 for an
// empty block, for a block holding a non-finite sample and when the sum is not
// finite.
double meanSquare (const juce::AudioBuffer<float>& block) noexcept;

// Keeps a processing stage from changing the loudness of the voice. The owner
// writes measuredInput = meanSquare (stage input), runs the stage, then calls
// process on the stage output: the gain follows the ratio of the smoothed
// input and output mean squares within the stage's boost and cut limits.
// With the owner's switch off the gain glides back to unity.
//
// A stage whose output comes late by a latency must be compared with the
// input that made that output, not with the block that just went in: at
// every start and end of a phrase the two differ, and the gain would chase
// the timing of the phrases instead of the stage's own change of level. Such
// an owner prepares the input delay and measures with its latency.
struct AutoGainMatcher
{
    double sampleRate = 44100.0;
    double measureTime = 0.45;
    double fallTime = 0.15;
    double riseTime = 1.0;
    double inputMeanSquare = 0.0;
    double outputMeanSquare = 0.0;
    double measuredInput = 0.0;
    float gain = 1.0f;
    float maxBoostDb = 9.0f;
    float maxCutDb = 9.0f;
    bool primed = false;

    // The owner's reset at prepare: history and measurement cleared, unity
    // gain, the input delay (when there is one) back to silence.
    void reset (double newSampleRate) noexcept;

    // Clears the history and measurement at the current rate.
    void reset() noexcept { reset (sampleRate); }

    void setLimits (float boostDb, float cutDb) noexcept
    {
        maxBoostDb = boostDb;
        maxCutDb = cutDb;
    }

    void setTimes (double measure, double fall, double rise) noexcept
    {
        measureTime = measure;
        fallTime = fall;
        riseTime = rise;
    }

    // Sets measuredInput to the mean square of the stage input. process ignores
    // the measurement while the switch is off, so it is not taken then.
    void measureInput (const juce::AudioBuffer<float>& block, bool enabled) noexcept
    {
        measuredInput = enabled ? meanSquare (block) : 0.0;
    }

    // Keeps up to maximumLatency samples of the stage input, for blocks of up
    // to maximumBlock samples, for the measure with a latency. Allocates, and
    // starts from silence.
    void prepareInputDelay (int channels, int maximumLatency, int maximumBlock);

    // Sets measuredInput to the mean square of the stage input as it was
    // latency samples ago (latency clamped to the prepared maximum): the block
    // goes into the input delay and the measure reads it out that late. While
    // the switch is off the delay is not fed; it restarts from silence when
    // the switch comes back, so the first output is not compared with input
    // from before. Without a prepared delay, or for a block longer than the
    // prepared maximum, the block itself is measured.
    void measureInput (const juce::AudioBuffer<float>& block, bool enabled, int latency) noexcept;

    void process (juce::AudioBuffer<float>& block, bool enabled) noexcept;

private:
    void clearInputDelay() noexcept;

    BlockDelay inputDelay;
    juce::AudioBuffer<float> delayedInput; // the block read back out of the input delay
    bool inputDelayHoldsInput = false;     // fed since the last clear
};
