#include "dsp/clean/PresenceShaper.h"

#include "dsp/clean/CleanBiquadDesign.h"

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

    for (auto& filter : filters)
    {
        filter.state = cleanBiquadDesign::makeUnityBiquad();
        filter.prepare (spec);
        filter.reset();
    }

    boostDb.fill (0.0f);
}

void PresenceShaper::reset() noexcept
{
    for (auto& filter : filters)
        filter.reset();
}

void PresenceShaper::process (const juce::dsp::AudioBlock<float>& block, float presence) noexcept
{
    const auto n = block.getNumSamples();
    const auto channels = std::min ((size_t) numChannels, block.getNumChannels());
    if (n == 0 || channels == 0)
        return;

    const double blockSeconds = (double) n / sampleRate;

    if (presence > activePresence)
    {
        const auto rise = (float) (1.0 - std::exp (-blockSeconds / riseSeconds));
        const auto fall = (float) (1.0 - std::exp (-blockSeconds / fallSeconds));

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

        const auto decay = (float) std::exp (-blockSeconds / offDecaySeconds);
        for (auto& b : boostDb)
            b *= decay;
    }

    using namespace cleanBiquadDesign;
    writeInPlace (*filters[0].state, peak (sampleRate, 700.0f, 0.85f, decibelsToGain (boostDb[0])));
    writeInPlace (*filters[1].state, peak (sampleRate, 2500.0f, 1.8f, decibelsToGain (boostDb[1])));
    writeInPlace (*filters[2].state, highShelf (sampleRate, 4500.0f, 0.72f, decibelsToGain (boostDb[2])));
    writeInPlace (*filters[3].state, highShelf (sampleRate, voicing.topShelfHz, 0.55f, decibelsToGain (boostDb[3])));

    auto subBlock = block.getSubsetChannelBlock (0, channels);
    for (auto& filter : filters)
        filter.process (juce::dsp::ProcessContextReplacing<float> (subBlock));
}
