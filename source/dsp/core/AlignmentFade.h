#pragma once

#include "dsp/core/Constants.h"

#include <algorithm>
#include <cmath>

namespace dspcore
{
// A raised-cosine crossfade from one alignment of a signal to another. When a
// tool switches in or out, or a look-ahead changes its length, what a stage
// puts out moves in time; splicing the two alignments would click, so for the
// fade's length the stage renders both and blends the old one into the new.
// The weights are the same for every channel. A fade runs to its end: a
// caller that meets another change while one runs starts the next fade once
// this one has ended.
class AlignmentFade
{
public:
    // The fade's length: seconds at rate, at least one sample. Ends a fade.
    void setLength (double seconds, double rate) noexcept
    {
        length = std::max (1, (int) std::lround (seconds * rate));
        position = length;
    }

    void start() noexcept { position = 0; }
    void finish() noexcept { position = length; }
    bool isActive() const noexcept { return position < length; }
    int getLengthInSamples() const noexcept { return length; }

    // fresh = old + (fresh - old) w over numSamples, for every channel, with w
    // rising from 0 to 1 along the fade; samples past its end keep fresh. Then
    // moves the fade on by numSamples.
    void blend (float* const* fresh, const float* const* old, int numChannels, int numSamples) noexcept
    {
        const auto count = std::min (numSamples, length - position);
        for (int i = 0; i < count; ++i)
        {
            const auto w = weightAt (position + i);
            for (int ch = 0; ch < numChannels; ++ch)
                fresh[ch][i] = old[ch][i] + (fresh[ch][i] - old[ch][i]) * w;
        }
        advance (numSamples);
    }

    // The same fade with the result written into `into`, whichever of the two
    // is the new alignment: a stage's own output (into) against its input
    // kept aside (other), fading the stage in (intoIsNew) or out. Past the
    // fade's end the result is the new alignment. Then moves the fade on.
    void blendInto (float* const* into, const float* const* other, int numChannels, int numSamples, bool intoIsNew) noexcept
    {
        if (intoIsNew)
        {
            blend (into, other, numChannels, numSamples);
            return;
        }

        const auto count = std::max (0, std::min (numSamples, length - position));
        for (int i = 0; i < count; ++i)
        {
            const auto w = weightAt (position + i);
            for (int ch = 0; ch < numChannels; ++ch)
                into[ch][i] = into[ch][i] + (other[ch][i] - into[ch][i]) * w;
        }

        for (int ch = 0; ch < numChannels; ++ch)
            std::copy (other[ch] + count, other[ch] + std::max (count, numSamples), into[ch] + count);
        advance (numSamples);
    }

    // Multiplies numSamples of every channel by the new alignment's weights
    // from where the fade stands, without moving it on: a signal that enters a
    // delay as its new alignment fades in comes out of it faded in too.
    void scaleByWeights (float* const* data, int numChannels, int numSamples) const noexcept
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const auto w = weightAt (position + i);
            for (int ch = 0; ch < numChannels; ++ch)
                data[ch][i] *= w;
        }
    }

    // The new alignment's weight at the given sample of the fade.
    float weightAt (int sample) const noexcept
    {
        if (sample >= length)
            return 1.0f;
        const auto phase = pi<double> * (double) (sample + 1) / (double) length;
        return (float) (0.5 - 0.5 * std::cos (phase));
    }

    void advance (int numSamples) noexcept { position = std::min (length, position + std::max (0, numSamples)); }

private:
    int length = 1;
    int position = 1;
};
} // namespace dspcore
