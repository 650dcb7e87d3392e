#pragma once

#include "dsp/clean/CleanFilterCascade.h"

#include <juce_dsp/juce_dsp.h>

#include <array>

// The presence lift behind the denoiser and the de-room fallback: two peaks and
// two high shelves whose boosts follow the presence control, rising in about
// 0.13 s and falling in about 2.6 s, and decaying with 0.2 s once presence is off.
// While the boosts move, they and the filters follow them in stretches of at
// most dspcore::maxGlideSubBlock samples; once the boosts have reached their
// targets, the filters stay as they are for whole blocks.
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

    // Clears the filter states and the boosts: the lift starts again from
    // nothing, for a stage coming back into the signal path.
    void restart() noexcept;

    // Moves the boosts for a block of the given length and filters the block,
    // or leaves it alone once presence is off and the boosts have died away.
    void process (const juce::dsp::AudioBlock<float>& block, float presence) noexcept;

    const std::array<float, 4>& getBoostsDb() const noexcept { return boostDb; }

private:
    bool hasDiedAway() const noexcept;
    bool isMoving (float presence) const noexcept;
    void moveBoosts (float presence, int numSamples) noexcept;
    void designFilters() noexcept;

    Voicing voicing;
    double sampleRate = 44100.0;
    int numChannels = 0;
    CleanFilterCascade<4> filters;
    std::array<float, 4> boostDb {};
    std::array<float, 4> designedBoostDb {}; // the boosts the filters were last designed for

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresenceShaper)
};
