#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// The Clean delta: CleanModule collects everything its stages remove into one
// buffer (channels x maximum block size) so it can meter it and play it back
// when Clean is auditioned.
//
// Convention for every Clean stage record: its first member is
//
//     CleanDeltaBuffer* delta = nullptr;
//
// CleanModule sets it before each block, null when nothing is collected. A
// stage that gets a buffer adds what it removes - its input minus its output
// (for the de-clicker, what its repairs and dips take out; the phase turn of
// its crossover removes nothing), at sample index i of the block it processes
// (its own output time) - to
// channel c of the buffer for c below the buffer's channel count, and marks the
// buffer as not clear. CleanModule itself delays what earlier stages put in by
// each later stage's latency, so a stage never shifts the delta it receives.
using CleanDeltaBuffer = juce::AudioBuffer<float>;

// The write pointer of one delta channel, or null when no delta is collected or
// it has no such channel. Taking the pointer marks the buffer as not clear.
inline float* getCleanDeltaChannel (CleanDeltaBuffer* delta, int channel) noexcept
{
    if (delta == nullptr || channel < 0 || channel >= delta->getNumChannels())
        return nullptr;

    return delta->getWritePointer (channel);
}
