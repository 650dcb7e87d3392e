#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Mean of x^2 over every channel and sample, in double precision; 0 for an
// empty block, for a block holding a non-finite sample and when the sum is not
// finite.
double meanSquare (const juce::AudioBuffer<float>& block) noexcept;

// Keeps a processing stage from changing the loudness of the voice. The owner
// writes measuredInput = meanSquare (stage input), runs the stage, then calls
// process on the stage output: the gain follows the ratio of the smoothed
// input and output mean squares within the stage's boost and cut limits.
// With the owner's switch off the gain glides back to unity.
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

    // The owner's reset at prepare: history and measurement cleared, unity gain.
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

    void process (juce::AudioBuffer<float>& block, bool enabled) noexcept;
};
