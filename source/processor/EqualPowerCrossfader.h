#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

// Cosine/sine fade between two signals over a length in samples. Used for the
// LIVE/POST path change and the global bypass. A reversal mid-fade continues
// from the mirrored position, so the gains never jump.
struct EqualPowerCrossfader
{
    double sampleRate = 44100.0;
    double fadeMs = 15.0;
    int length = 1;
    int position = 0;
    bool fading = false;
    bool towardsSecond = true;

    void prepare (double newSampleRate) noexcept
    {
        sampleRate = newSampleRate;
        updateLength();
    }

    void setFadeMs (double ms) noexcept
    {
        fadeMs = ms;
        updateLength();
    }

    // Starts a fade towards the given signal, or reverses a running one.
    void start (bool toSecond) noexcept
    {
        if (toSecond == towardsSecond)
            return;

        position = fading ? length - std::min (length, position) : 0;
        towardsSecond = toSecond;
        fading = true;
    }

    // Ends any fade at once, settled on the given signal.
    void snapTo (bool toSecond) noexcept
    {
        fading = false;
        position = 0;
        towardsSecond = toSecond;
    }

    // destination = the fade of first into second (or back); the blocks may
    // differ in size, the smallest channel and sample counts are used.
    // destination may be first or second itself.
    void process (const juce::dsp::AudioBlock<const float>& first,
                  const juce::dsp::AudioBlock<const float>& second,
                  juce::dsp::AudioBlock<float>& destination) noexcept;

private:
    void updateLength() noexcept
    {
        length = std::max (1, (int) std::lround (fadeMs / 1000.0 * sampleRate));
    }
};
