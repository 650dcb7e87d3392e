#pragma once

#include "dsp/core/OnePole.h"

#include <algorithm>
#include <cmath>

// Pitch numbers of the tuning module: a fractional MIDI number
// 12 log2(f / 440) + 69, and the voicing weight of a detector confidence.
namespace tuningmath
{
inline float midiFromHz (float hz) { return 12.0f * std::log2 (hz / 440.0f) + 69.0f; }

inline float voicing (float confidence) { return std::clamp ((confidence - 0.38f) / 0.12f, 0.0f, 1.0f); }

// The share of the remaining distance a one-pole with time constant tau
// (seconds) closes over a chunk of numSamples: one minus the pole at the
// chunk rate, the pole rounded to float first as the pitch glides were tuned.
inline float chunkStep (int numSamples, double tauSeconds, double sampleRate)
{
    return std::clamp (1.0f - (float) dspcore::poleForTime (tauSeconds, sampleRate / numSamples), 0.0f, 1.0f);
}
} // namespace tuningmath
