#pragma once

#include "dsp/eq/EqBandCoefficients.h"
#include "dsp/core/BiquadCascade.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

// One biquad per channel, all sharing the same design, in transposed direct
// form II with the arithmetic of juce::dsp::IIR::Filter (same normalisation,
// same order of operations, same flush of tiny state after a block), so it
// gives the same samples. prepare() sizes the set; after that
// setCoefficients() rewrites the coefficients in place, so a redesign on the
// audio thread never allocates. rampTo() instead slides the coefficients to a
// new design across the next stretch the set processes, for a band whose
// design glides.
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

    // The coefficients slide to this design in equal steps across the next
    // numSamples samples that process() or processCascade() run (the call must
    // process exactly that many) and are then exactly the design.
    void rampTo (const EqBandCoefficients::Array& coefficients, int numSamples) noexcept;
    bool isRamping() const noexcept { return rampLength > 0; }

    // Runs the first min(buffer channels, filters) channels through their filters.
    void process (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;

    // Runs the buffer through several sets in series, in one pass over the
    // samples with every channel of a sample in one SIMD register. The result
    // equals calling process() on each set in turn.
    static void processCascade (EqFilterSet* const* sets, int numSets,
                                juce::AudioBuffer<float>& buffer, int numSamples) noexcept;

    // The same for the numSamples samples from startSample on.
    static void processCascade (EqFilterSet* const* sets, int numSets, juce::AudioBuffer<float>& buffer,
                                int startSample, int numSamples) noexcept;

    // One sample through the filter of the given channel (detectors use channel 0).
    float processSample (int channel, float x) noexcept
    {
        dspcore::BiquadSection<float> section;
        section.b0 = c.b0, section.b1 = c.b1, section.b2 = c.b2, section.a1 = c.a1, section.a2 = c.a2;
        auto& s = states[(size_t) channel];
        section.s1 = s[0], section.s2 = s[1];
        const auto y = section.processSample (x);
        s = { section.s1, section.s2 };
        return y;
    }

    // One channel's filter as plain values, for detectors that run it in a lane
    // of their own sections.
    struct Section
    {
        float b0, b1, b2, a1, a2, s1, s2;
    };

    Section getSection (int channel) const noexcept
    {
        const auto& s = states[(size_t) channel];
        return { c.b0, c.b1, c.b2, c.a1, c.a2, s[0], s[1] };
    }

    // Takes back the state a Section ran on.
    void setState (int channel, const Section& section) noexcept { states[(size_t) channel] = { section.s1, section.s2 }; }

    // Flushes tiny state values after sample-by-sample use.
    void snapToZero() noexcept;

    int getNumChannels() const noexcept { return (int) states.size(); }

    // s1, s2 of one channel's filter.
    std::array<float, 2> getState (int channel) const noexcept { return states[(size_t) channel]; }
    // This set's coefficients into one lane of a four-lane section.
    void writeLane (dspcore::BiquadSection<dspcore::Float4>& section, int lane) const noexcept;
    // One lane's state after a block, with tiny values flushed, as channel's state.
    void takeLaneState (int channel, const dspcore::BiquadSection<dspcore::Float4>& section, int lane) noexcept;

private:
    struct Coefficients
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    };

    using LaneSection = dspcore::BiquadSection<dspcore::Float4>;

    template <bool ramping>
    static void processChannelGroup (EqFilterSet* const* sets, int numSets, int firstChannel, int lanes,
                                     float* const* data, int numSamples) noexcept;
    template <int lanes, bool ramping>
    static void processLanes (EqFilterSet* const* sets, int numSets, int firstChannel,
                              float* const* data, int numSamples) noexcept;
    template <int numPairs, bool ramping>
    static void processStereoPipelined (EqFilterSet* const* sets, int numSets, int firstChannel,
                                        float* const* data, int numSamples) noexcept;
    static LaneSection targetSection (const std::array<const EqFilterSet*, 4>& laneSets) noexcept;

    static Coefficients normalised (const EqBandCoefficients::Array& coefficients) noexcept;

    Coefficients c;
    Coefficients rampTarget;
    int rampLength = 0; // samples of the ramp the next processing runs; 0 when none
    std::vector<std::array<float, 2>> states; // s1, s2 of each channel

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EqFilterSet)
};
