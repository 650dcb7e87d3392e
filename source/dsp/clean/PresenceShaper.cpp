#include "dsp/clean/PresenceShaper.h"

#include "dsp/core/BiquadDesign.h"
#include "dsp/core/Decibels.h"
#include "dsp/core/OnePole.h"

namespace
{
constexpr float activePresence = 0.001f;
constexpr float audibleBoostDb = 0.01f;
constexpr double riseSeconds = 0.13;
constexpr double fallSeconds = 2.6;
constexpr double offDecaySeconds = 0.2;
} // namespace

PresenceShaper::PresenceShaper (Voicing voicingToUse) : voicing (voicingToUse) {}

void PresenceShaper::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate > 0.0 ? spec.sampleRate : 44100.0;
    numChannels = (int) spec.numChannels;

    filters.prepare (numChannels);

    boostDb.fill (0.0f);
}

void PresenceShaper::reset() noexcept
{
    filters.reset();
}

void PresenceShaper::process (const juce::dsp::AudioBlock<float>& block, float presence) noexcept
{
    const auto n = block.getNumSamples();
    const auto channels = std::min ((size_t) numChannels, block.getNumChannels());
    if (n == 0 || channels == 0)
        return;

    const double blocksPerSecond = sampleRate / (double) n;

    if (presence > activePresence)
    {
        const auto rise = (float) dspcore::stepForTime (riseSeconds, blocksPerSecond);
        const auto fall = (float) dspcore::stepForTime (fallSeconds, blocksPerSecond);

        for (size_t i = 0; i < boostDb.size(); ++i)
        {
            const float target = voicing.boostPerPresenceDb[i] * presence;
            boostDb[i] += (target - boostDb[i]) * (target > boostDb[i] ? rise : fall);
        }
    }
    else
    {
        if (std::all_of (boostDb.begin(), boostDb.end(), [] (float b) { return b <= audibleBoostDb; }))
            return;

        const auto decay = (float) dspcore::poleForTime (offDecaySeconds, blocksPerSecond);
        for (auto& b : boostDb)
            b *= decay;
    }

    using namespace dspcore::biquadDesign;
    using dspcore::decibelsToGain;
    filters.setCoefficients (0, peak (sampleRate, 700.0, 0.85, decibelsToGain (boostDb[0])));
    filters.setCoefficients (1, peak (sampleRate, 2500.0, 1.8, decibelsToGain (boostDb[1])));
    filters.setCoefficients (2, highShelf (sampleRate, 4500.0, 0.72, decibelsToGain (boostDb[2])));
    filters.setCoefficients (3, highShelf (sampleRate, voicing.topShelfHz, 0.55, decibelsToGain (boostDb[3])));

    filters.process (block.getSubsetChannelBlock (0, channels));
}
