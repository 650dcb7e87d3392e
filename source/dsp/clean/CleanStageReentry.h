#pragma once

#include "dsp/RingCopy.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>

// A Clean stage that comes back into the signal path while Clean is on has had
// its delay line kept fed (CleanModule), so its output starts as the real input
// delayed; its settings then start from where they rest while the stage is out
// (an amount of nothing) and glide to their targets, the stage working in as
// its alignment is faded in.
template <typename SmoothedValue>
void glideInFrom (SmoothedValue& value, float restingValue) noexcept
{
    const auto target = value.getTargetValue();
    value.setCurrentAndTargetValue (restingValue);
    value.setTargetValue (target);
}

template <typename SmoothedValue>
void glideInFromZero (SmoothedValue& amount) noexcept
{
    glideInFrom (amount, 0.0f);
}

// Feeds a block into a stage's delay line while the stage is out: a ring of
// the buffer's channels sharing one write position, which the block's
// channels (at most the ring's) go into as the running stage would write
// them. Returns the write position after the block.
inline int feedDelayRing (juce::AudioBuffer<float>& line, int writeIndex, const juce::dsp::AudioBlock<float>& block) noexcept
{
    const int channels = std::min ((int) block.getNumChannels(), line.getNumChannels());
    const int numSamples = (int) block.getNumSamples();
    if (channels == 0 || numSamples == 0 || line.getNumSamples() == 0)
        return writeIndex;

    int next = writeIndex;
    for (int c = 0; c < channels; ++c)
        next = feedRing (line.getWritePointer (c), line.getNumSamples(), writeIndex, block.getChannelPointer ((size_t) c), numSamples);
    return next;
}
