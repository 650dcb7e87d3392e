#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// The integrated loudness of a whole buffer in LUFS (EBU R 128, by
// libebur128). Builds without libebur128 (the Windows cross-build) have no
// measurement: isAvailable() is false and measure() gives nothing.
struct IntegratedLoudness
{
    static bool isAvailable();

    // Mono is measured as a single front channel, stereo as left and right.
    // Silence, audio shorter than one gating block, or no libebur128 gives
    // -infinity.
    static double measure (const juce::AudioBuffer<float>& buffer, double sampleRate);

    // The value as kd-host prints it: two decimals, or "-inf".
    static juce::String format (double lufs);
};
