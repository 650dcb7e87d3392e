#pragma once

#include "dsp/EqBandCoefficients.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <vector>

// One biquad per channel, all sharing the same design. prepare() sizes the set;
// after that setCoefficients() rewrites the coefficients in place, so a
// redesign on the audio thread never allocates.
class EqFilterSet
{
public:
    EqFilterSet() = default;

    // Message thread: numChannels filters with cleared state and these coefficients.
    void prepare (int numChannels, const EqBandCoefficients::Array& coefficients);

    // Clears every filter's state.
    void reset() noexcept;

    // Writes the design into every filter, normalised by a0, without allocating.
    void setCoefficients (const EqBandCoefficients::Array& coefficients) noexcept;

    // Runs the first min(buffer channels, filters) channels through their filters.
    void process (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;

    // One sample through the filter of the given channel (detectors use channel 0).
    float processSample (int channel, float x) noexcept { return filters[(size_t) channel].processSample (x); }

    // Flushes tiny state values after sample-by-sample use.
    void snapToZero() noexcept;

    int getNumChannels() const noexcept { return (int) filters.size(); }

private:
    std::vector<juce::dsp::IIR::Filter<float>> filters;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EqFilterSet)
};
