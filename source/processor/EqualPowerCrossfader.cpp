/*
 * Blends a first and a second block into a destination with cosine and sine gains whose squares
 * sum to one, advancing the fade position by the samples it handles and ending the fade once the
 * position reaches the length. Outside a fade it copies the settled signal. start, snapTo and
 * prepare set the state this function reads.
 */
#include "processor/EqualPowerCrossfader.h"

#include <cmath>

void EqualPowerCrossfader::process (const juce::dsp::AudioBlock<const float>& first,
                                    const juce::dsp::AudioBlock<const float>& second,
                                    juce::dsp::AudioBlock<float>& destination) noexcept
{
    const auto channels = std::min ({ destination.getNumChannels(), second.getNumChannels(), first.getNumChannels() });
    const auto n = (int) std::min ({ destination.getNumSamples(), second.getNumSamples(), first.getNumSamples() });

    // Not fading: the settled signal is copied, skipped per channel when destination already is
    // that signal.
    if (! fading)
    {
        const auto& source = towardsSecond ? second : first;
        for (size_t ch = 0; ch < channels; ++ch)
            if (source.getChannelPointer (ch) != destination.getChannelPointer (ch))
                std::copy (source.getChannelPointer (ch), source.getChannelPointer (ch) + n, destination.getChannelPointer (ch));
        return;
    }

    for (int i = 0; i < n; ++i)
    {
        // theta rises from 0 to pi/2 as position + i goes from 0 to length; with length 720 and
        // position + i = 360 it is pi/4 and both gains are about 0.707. Samples past the length
        // stay at the end gains.
        const double theta = (double) std::min (length, position + i) / (double) length * juce::MathConstants<double>::halfPi;
        const auto c = (float) std::cos (theta);
        const auto s = (float) std::sin (theta);
        const auto gainSecond = towardsSecond ? s : c;
        const auto gainFirst = towardsSecond ? c : s;

        for (size_t ch = 0; ch < channels; ++ch)
            destination.getChannelPointer (ch)[i] = gainSecond * second.getChannelPointer (ch)[i]
                                                    + gainFirst * first.getChannelPointer (ch)[i];
    }

    // Once the position reaches the length the fade ends and the next block takes the copy path.
    position += n;
    if (position >= length)
    {
        fading = false;
        position = 0;
    }
}
