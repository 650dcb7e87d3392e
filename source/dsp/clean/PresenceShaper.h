#pragma once

#include "dsp/clean/CleanFilterCascade.h"

#include <juce_dsp/juce_dsp.h>

#include <array>

// The presence lift behind the denoiser and the de-room fallback: two peaks and
// two high shelves whose boosts follow the presence control, rising in about
// 0.13 s and falling in about 2.6 s, and decaying with 0.2 s once presence is off.
class PresenceShaper
{
public:
    // Boost targets per unit of presence (dB) and the top shelf's frequency,
    // the only things that differ between the stages that use it.
    struct Voicing
    {
        std::array<float, 4> boostPerPresenceDb;
        float topShelfHz;
    };

    explicit PresenceShaper (Voicing voicingToUse);

    void prepare (const juce::dsp::ProcessSpec& spec);

    // Clears the filter states; the boosts keep following the presence control.
    void reset() noexcept;

    // Moves the boosts for a block of the given length and filters the block,
    // or leaves it alone once presence is off and the boosts have died away.
    void process (const juce::dsp::AudioBlock<float>& block, float presence) noexcept;

    const std::array<float, 4>& getBoostsDb() const noexcept { return boostDb; }

private:
    Voicing voicing;
    double sampleRate = 44100.0;
    int numChannels = 0;
    CleanFilterCascade<4> filters;
    std::array<float, 4> boostDb {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresenceShaper)
};
