#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Automatic make-up gain after the compressor. With auto gain on it follows the
// compressor's average reduction (scaled by the mix) with a 2.5 s time
// constant, never above +12 dB, and holds its value while the input is below
// -55 dB so pauses don't pump it; with auto gain off it returns to 0 dB in 80 ms.
class DynamicsMakeup
{
public:
    static constexpr float maximumMakeupDb = 12.0f;
    static constexpr float holdBelowInputDb = -55.0f;
    static constexpr double autoTimeSeconds = 2.5;
    static constexpr double offTimeSeconds = 0.08;

    DynamicsMakeup() = default;

    void prepare (double chainRate) noexcept;

    // Back to 0 dB and unity gain (prepare, or when the stage faded out fully).
    void reset() noexcept;

    // Audio thread, after Dynamics::process on the same buffer.
    // averageReductionDb and inputLevelDb are the compressor's meter outputs.
    void process (juce::AudioBuffer<float>& buffer, bool autoGain, float averageReductionDb, float inputLevelDb,
                  float mix) noexcept;

    float getMakeupDb() const noexcept { return makeupDb; }

    // Takes over another instance's running values (for a forked section).
    void copyStateFrom (const DynamicsMakeup& other) noexcept
    {
        sampleRate = other.sampleRate;
        makeupDb = other.makeupDb;
        lastGain = other.lastGain;
    }

private:
    double sampleRate = 44100.0;
    float makeupDb = 0.0f;
    float lastGain = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DynamicsMakeup)
};
