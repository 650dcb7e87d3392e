/*
 * Moves four filter boosts toward targets scaled by presence and filters the block with them.
 * process drives each block: when presence is off and the boosts have died away the filters switch
 * out; otherwise forEachGlideStretch splits the block while isMoving says the boosts still change,
 * and each stretch moves the boosts by its own length, redesigns the filters if the boosts
 * changed, then filters that stretch. prepare must run first, since it sets the rate and channel
 * count and sizes the filters.
 */
#include "dsp/clean/PresenceShaper.h"

#include "dsp/core/BiquadDesign.h"
#include "dsp/core/Decibels.h"
#include "dsp/core/Glide.h"
#include "dsp/core/OnePole.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float activePresence = 0.001f;
constexpr float audibleBoostDb = 0.01f;
constexpr double riseSeconds = 0.13;
constexpr double fallSeconds = 2.6;
constexpr double offDecaySeconds = 0.2;

// A boost this close to its target has arrived and takes the target's value:
// the last step, 1e-3 dB, changes the filters by about one part in 10^4.
constexpr float settledDb = 1.0e-3f;
} // namespace

PresenceShaper::PresenceShaper (Voicing voicingToUse) : voicing (voicingToUse) {}

void PresenceShaper::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate > 0.0 ? spec.sampleRate : 44100.0;
    numChannels = (int) spec.numChannels;

    filters.prepare (numChannels);

    boostDb.fill (0.0f);
    // Boosts start at 0, so the first designFilters call cannot match this and always retunes.
    designedBoostDb.fill (-1.0f); // designed for nothing yet
}

void PresenceShaper::restart() noexcept
{
    filters.reset();
    boostDb.fill (0.0f);
}

bool PresenceShaper::hasDiedAway() const noexcept
{
    return std::all_of (boostDb.begin(), boostDb.end(), [] (float b) { return b <= audibleBoostDb; });
}

bool PresenceShaper::isMoving (float presence) const noexcept
{
    // Switched off, the boosts decay until they have died away.
    if (! (presence > activePresence))
        return true;

    for (size_t i = 0; i < boostDb.size(); ++i)
        if (boostDb[i] != voicing.boostPerPresenceDb[i] * presence)
            return true;

    return false;
}

void PresenceShaper::moveBoosts (float presence, int numSamples) noexcept
{
    // One step per stretch: at 48 kHz a 64-sample stretch gives 750 steps per second, so the rise
    // and fall coefficients match the stretch length.
    const double stepsPerSecond = sampleRate / (double) numSamples;

    if (presence > activePresence)
    {
        const auto rise = (float) dspcore::stepForTime (riseSeconds, stepsPerSecond);
        const auto fall = (float) dspcore::stepForTime (fallSeconds, stepsPerSecond);

        for (size_t i = 0; i < boostDb.size(); ++i)
        {
            const float target = voicing.boostPerPresenceDb[i] * presence;
            boostDb[i] += (target - boostDb[i]) * (target > boostDb[i] ? rise : fall);
            // Without this snap the exponential approach never lands exactly on target, and
            // isMoving, which compares exactly, would keep reporting movement.
            if (std::abs (target - boostDb[i]) <= settledDb)
                boostDb[i] = target;
        }
        return;
    }

    // Off, each boost shrinks geometrically toward 0 until hasDiedAway sees every boost at or
    // below 0.01 dB.
    const auto decay = (float) dspcore::poleForTime (offDecaySeconds, stepsPerSecond);
    for (auto& b : boostDb)
        b *= decay;
}

void PresenceShaper::designFilters() noexcept
{
    // Exact comparison: unchanged boosts skip all four redesigns.
    if (boostDb == designedBoostDb)
        return;

    using namespace dspcore::biquadDesign;
    using dspcore::decibelsToGain;
    filters.retuneCoefficients (0, peak (sampleRate, 700.0, 0.85, decibelsToGain (boostDb[0])));
    filters.retuneCoefficients (1, peak (sampleRate, 2500.0, 1.8, decibelsToGain (boostDb[1])));
    filters.retuneCoefficients (2, highShelf (sampleRate, 4500.0, 0.72, decibelsToGain (boostDb[2])));
    filters.retuneCoefficients (3, highShelf (sampleRate, voicing.topShelfHz, 0.55, decibelsToGain (boostDb[3])));
    designedBoostDb = boostDb;
}

void PresenceShaper::process (const juce::dsp::AudioBlock<float>& block, float presence) noexcept
{
    const auto n = (int) block.getNumSamples();
    // Channels beyond those prepared pass through unfiltered.
    const auto channels = std::min ((size_t) numChannels, block.getNumChannels());
    if (n == 0 || channels == 0)
        return;

    const bool on = presence > activePresence;
    if (! on && hasDiedAway())
    {
        filters.switchOut();
        return;
    }

    dspcore::forEachGlideStretch (n, isMoving (presence), [&] (int offset, int length)
    {
        // Died away within the block: the rest of it passes as it is.
        if (! on && hasDiedAway())
        {
            filters.switchOut();
            return;
        }

        moveBoosts (presence, length);
        designFilters();
        filters.processSwitchedIn (block.getSubBlock ((size_t) offset, (size_t) length).getSubsetChannelBlock (0, channels));
    });
}
