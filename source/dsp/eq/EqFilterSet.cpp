#include "dsp/eq/EqFilterSet.h"

#include "dsp/core/BiquadCascade.h"
#include "dsp/core/BiquadRamp.h"

#include <algorithm>
#include <array>
#include <type_traits>

namespace
{
// The largest cascade run in one pass: 3 tone bands and 8 parametric bands.
constexpr int maxCascade = 16;

// The flush juce::dsp::IIR::Filter applies to its state after every block.
void snapState (float& v) noexcept
{
    if (! (v < -1.0e-8f || v > 1.0e-8f))
        v = 0.0f;
}

using dspcore::Float4;
using LaneSection = dspcore::BiquadSection<Float4>;

// Four lanes' sections from up to four sets' coefficients and one channel's
// states each: lane i takes sets[i] (identity where it is null) and channel
// channels[i] of that set.
LaneSection laneSection (const std::array<const EqFilterSet*, 4>& laneSets, const std::array<size_t, 4>& channels,
                         int usedLanes) noexcept
{
    LaneSection section;
    for (int lane = 0; lane < 4; ++lane)
    {
        const auto* set = laneSets[(size_t) lane];
        if (set == nullptr)
            continue;
        const auto state = lane < usedLanes ? set->getState ((int) channels[(size_t) lane]) : std::array<float, 2> {};
        set->writeLane (section, lane);
        section.s1.set (lane, state[0]);
        section.s2.set (lane, state[1]);
    }
    return section;
}

// The samples of up to four channels at position i as lanes; missing lanes are 0.
template <int lanes>
Float4 gather (float* const* data, int i) noexcept
{
    return Float4 (data[0][i], lanes > 1 ? data[1][i] : 0.0f, lanes > 2 ? data[2][i] : 0.0f, lanes > 3 ? data[3][i] : 0.0f);
}

template <int lanes>
void scatter (float* const* data, int i, Float4 x) noexcept
{
    alignas (16) float values[4];
    x.store (values);
    for (int l = 0; l < lanes; ++l)
        data[l][i] = values[l];
}
} // namespace

void EqFilterSet::prepare (int numChannels, const EqBandCoefficients::Array& coefficients)
{
    states.assign ((size_t) juce::jmax (0, numChannels), { 0.0f, 0.0f });
    setCoefficients (coefficients);
}

void EqFilterSet::reset() noexcept
{
    for (auto& s : states)
        s = { 0.0f, 0.0f };
}

EqFilterSet::Coefficients EqFilterSet::normalised (const EqBandCoefficients::Array& v) noexcept
{
    // Normalised like juce::dsp::IIR::Coefficients: each term times 1 / a0.
    const auto a0Inv = v[3] != 0.0f ? 1.0f / v[3] : 0.0f;
    return { v[0] * a0Inv, v[1] * a0Inv, v[2] * a0Inv, v[4] * a0Inv, v[5] * a0Inv };
}

void EqFilterSet::setCoefficients (const EqBandCoefficients::Array& v) noexcept
{
    c = normalised (v);
    rampLength = 0;
}

void EqFilterSet::rampTo (const EqBandCoefficients::Array& v, int numSamples) noexcept
{
    rampTarget = normalised (v);
    rampLength = juce::jmax (1, numSamples);
}

void EqFilterSet::process (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    EqFilterSet* self[] { this };
    processCascade (self, 1, buffer, numSamples);
}

void EqFilterSet::snapToZero() noexcept
{
    for (auto& s : states)
    {
        snapState (s[0]);
        snapState (s[1]);
    }
}

//==============================================================================
// The coefficient ramps of a pass that ramps; a pass that does not holds none,
// so its loop is built as if ramps did not exist.
namespace
{
struct NoRamps
{
};

template <bool ramping, int count>
using RampsFor = std::conditional_t<ramping, std::array<dspcore::BiquadCoefficientRamp<dspcore::Float4>, (size_t) count>, NoRamps>;
} // namespace

// Channels firstChannel .. firstChannel + lanes - 1, one per lane, through the
// sets in series; unused lanes carry zeros.
// With ramping, each section's coefficients move one step after each sample.
template <int lanes, bool ramping>
void EqFilterSet::processLanes (EqFilterSet* const* sets, int numSets, int firstChannel,
                                float* const* data, int numSamples) noexcept
{
    LaneSection sections[maxCascade];
    [[maybe_unused]] RampsFor<ramping, maxCascade> ramps;
    const auto channel = (size_t) firstChannel;
    const std::array<size_t, 4> channels { channel, channel + 1, channel + 2, channel + 3 };

    for (int k = 0; k < numSets; ++k)
    {
        sections[k] = laneSection ({ sets[k], sets[k], sets[k], sets[k] }, channels, lanes);

        if constexpr (ramping)
            ramps[(size_t) k].start (sections[k], targetSection ({ sets[k], sets[k], sets[k], sets[k] }), numSamples);
    }

    for (int i = 0; i < numSamples; ++i)
    {
        auto x = gather<lanes> (data, i);
        for (int k = 0; k < numSets; ++k)
        {
            x = sections[k].processSample (x);
            if constexpr (ramping)
                ramps[(size_t) k].step (sections[k]);
        }
        scatter<lanes> (data, i, x);
    }

    for (int k = 0; k < numSets; ++k)
        for (int l = 0; l < lanes; ++l)
            sets[k]->takeLaneState (firstChannel + l, sections[k], l);
}

// Two channels with all four lanes busy: the cascade is cut in two halves, and
// while the low lanes run the first half on sample n, the high lanes run the
// second half on the first half's output for an earlier sample. Each lane
// still does exactly the arithmetic of its section, so the samples are the
// same as processLanes<2>; only half as many vector operations are needed. A
// half one section short is padded with an identity section (b0 = 1, the
// rest 0), which passes its input through unchanged.
//
// With ramping, every lane's coefficients move one step after each sample of
// its own (the lanes of a half that has no sample in a step stay put), so each
// lane slides from its set's design to its ramp's target across the stretch.
template <int numPairs, bool ramping>
void EqFilterSet::processStereoPipelined (EqFilterSet* const* sets, int numSets, int firstChannel,
                                          float* const* data, int numSamples) noexcept
{
    // A fixed number of pairs lets the compiler keep the states in registers.
    constexpr int pipelineLag = 4; // samples between the two halves
    LaneSection sections[numPairs];
    [[maybe_unused]] RampsFor<ramping, numPairs> ramps;
    const auto l = (size_t) firstChannel, r = l + 1;

    for (int j = 0; j < numPairs; ++j)
    {
        const auto* b = numPairs + j < numSets ? sets[numPairs + j] : nullptr;
        sections[j] = laneSection ({ sets[j], sets[j], b, b }, { l, r, l, r }, 4);

        if constexpr (ramping)
            ramps[(size_t) j].start (sections[j], targetSection ({ sets[j], sets[j], b, b }), numSamples);
    }

    // x holds (left, right) of sample n in the low lanes and the first half's
    // output for sample n - lag in the high lanes. The lag of a few samples
    // lets consecutive steps overlap instead of waiting for the whole chain.
    const auto step = [&] (Float4 x) noexcept
    {
        for (int j = 0; j < numPairs; ++j)
        {
            x = sections[j].processSample (x);
            if constexpr (ramping)
                ramps[(size_t) j].step (sections[j]);
        }
        return x;
    };

    const auto input = [&] (int i) { return Float4 (data[0][i], data[1][i], 0.0f, 0.0f); };
    const auto highLanes = Float4 (0.0f, 0.0f, 1.0f, 1.0f) > Float4 (0.5f);
    Float4 firstHalfOut[pipelineLag] {};

    // One step in which the half (or halves) not in `busy` has no sample: its
    // lanes of the state are put back afterwards.
    const auto partialStep = [&] (Float4 x, dspcore::Mask4 busy) noexcept
    {
        LaneSection saved[numPairs];
        std::copy (sections, sections + numPairs, saved);
        const auto y = step (x);

        for (int j = 0; j < numPairs; ++j)
        {
            auto& now = sections[j];
            now.s1 = dspcore::select (busy, now.s1, saved[j].s1);
            now.s2 = dspcore::select (busy, now.s2, saved[j].s2);

            if constexpr (ramping)
            {
                now.b0 = dspcore::select (busy, now.b0, saved[j].b0);
                now.b1 = dspcore::select (busy, now.b1, saved[j].b1);
                now.b2 = dspcore::select (busy, now.b2, saved[j].b2);
                now.a1 = dspcore::select (busy, now.a1, saved[j].a1);
                now.a2 = dspcore::select (busy, now.a2, saved[j].a2);
            }
        }

        return y;
    };

    const auto total = numSamples + pipelineLag;

    for (int n = 0; n < total; ++n)
    {
        auto& slot = firstHalfOut[n % pipelineLag];
        const auto hasInput = n < numSamples;
        const auto hasOutput = n >= pipelineLag;
        const auto x = dspcore::joinLowHalves (hasInput ? input (n) : Float4 (0.0f), slot);

        if (hasInput && hasOutput)
            slot = step (x);
        else
        {
            const auto none = highLanes & ! highLanes;
            slot = partialStep (x, (hasInput ? ! highLanes : none) | (hasOutput ? highLanes : none));
        }

        if (hasOutput)
        {
            data[0][n - pipelineLag] = slot.get (2);
            data[1][n - pipelineLag] = slot.get (3);
        }
    }

    for (int j = 0; j < numPairs; ++j)
    {
        sets[j]->takeLaneState (firstChannel, sections[j], 0);
        sets[j]->takeLaneState (firstChannel + 1, sections[j], 1);

        if (numPairs + j < numSets)
        {
            sets[numPairs + j]->takeLaneState (firstChannel, sections[j], 2);
            sets[numPairs + j]->takeLaneState (firstChannel + 1, sections[j], 3);
        }
    }
}

void EqFilterSet::processCascade (EqFilterSet* const* sets, int numSets,
                                  juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    processCascade (sets, numSets, buffer, 0, numSamples);
}

void EqFilterSet::processCascade (EqFilterSet* const* sets, int numSets, juce::AudioBuffer<float>& buffer,
                                  int startSample, int numSamples) noexcept
{
    jassert (numSets <= maxCascade);
    numSets = juce::jmin (numSets, maxCascade);

    if (numSamples <= 0 || numSets <= 0)
        return;

    auto channels = buffer.getNumChannels();
    auto ramping = false;
    for (int k = 0; k < numSets; ++k)
    {
        channels = juce::jmin (channels, sets[k]->getNumChannels());
        ramping = ramping || sets[k]->isRamping();
        jassert (! sets[k]->isRamping() || sets[k]->rampLength == numSamples);
    }

    for (int first = 0; first < channels; first += 4)
    {
        const auto lanes = juce::jmin (4, channels - first);
        float* data[4] {};
        for (int l = 0; l < lanes; ++l)
            data[l] = buffer.getWritePointer (first + l, startSample);

        if (ramping)
            processChannelGroup<true> (sets, numSets, first, lanes, data, numSamples);
        else
            processChannelGroup<false> (sets, numSets, first, lanes, data, numSamples);
    }

    // Every ramp ends exactly on its design.
    for (int k = 0; k < numSets; ++k)
        if (sets[k]->isRamping())
        {
            sets[k]->c = sets[k]->rampTarget;
            sets[k]->rampLength = 0;
        }
}

// Up to four channels from firstChannel on through the cascade, in the pass
// that suits their number. Inlined into the cascade, so that a stereo buffer's
// pass is built for its first channel 0 as a known constant: its loop runs
// about a third faster than one for any first channel.
template <bool ramping>
[[gnu::always_inline]] inline void EqFilterSet::processChannelGroup (EqFilterSet* const* sets, int numSets, int firstChannel,
                                                                     int lanes, float* const* data, int numSamples) noexcept
{
    switch (lanes)
    {
        case 1:  processLanes<1, ramping> (sets, numSets, firstChannel, data, numSamples); break;
        case 2:
            switch ((numSets + 1) / 2)
            {
                case 1:
                    // One set would leave two lanes idle; two fill all four.
                    if (numSets == 1)
                        processLanes<2, ramping> (sets, numSets, firstChannel, data, numSamples);
                    else
                        processStereoPipelined<1, ramping> (sets, numSets, firstChannel, data, numSamples);
                    break;
                case 2:  processStereoPipelined<2, ramping> (sets, numSets, firstChannel, data, numSamples); break;
                case 3:  processStereoPipelined<3, ramping> (sets, numSets, firstChannel, data, numSamples); break;
                case 4:  processStereoPipelined<4, ramping> (sets, numSets, firstChannel, data, numSamples); break;
                case 5:  processStereoPipelined<5, ramping> (sets, numSets, firstChannel, data, numSamples); break;
                case 6:  processStereoPipelined<6, ramping> (sets, numSets, firstChannel, data, numSamples); break;
                case 7:  processStereoPipelined<7, ramping> (sets, numSets, firstChannel, data, numSamples); break;
                default: processStereoPipelined<8, ramping> (sets, numSets, firstChannel, data, numSamples); break;
            }
            break;
        case 3:  processLanes<3, ramping> (sets, numSets, firstChannel, data, numSamples); break;
        default: processLanes<4, ramping> (sets, numSets, firstChannel, data, numSamples); break;
    }
}

// Every lane of a section as its set's design will be at the end of the
// processing: the ramp's target while it ramps, else the design it has
// (identity where the set is null).
EqFilterSet::LaneSection EqFilterSet::targetSection (const std::array<const EqFilterSet*, 4>& laneSets) noexcept
{
    LaneSection section;
    for (int lane = 0; lane < 4; ++lane)
    {
        if (const auto* set = laneSets[(size_t) lane])
        {
            const auto& t = set->isRamping() ? set->rampTarget : set->c;
            section.b0.set (lane, t.b0);
            section.b1.set (lane, t.b1);
            section.b2.set (lane, t.b2);
            section.a1.set (lane, t.a1);
            section.a2.set (lane, t.a2);
        }
    }
    return section;
}

void EqFilterSet::writeLane (dspcore::BiquadSection<dspcore::Float4>& section, int lane) const noexcept
{
    section.b0.set (lane, c.b0);
    section.b1.set (lane, c.b1);
    section.b2.set (lane, c.b2);
    section.a1.set (lane, c.a1);
    section.a2.set (lane, c.a2);
}

void EqFilterSet::takeLaneState (int channel, const dspcore::BiquadSection<dspcore::Float4>& section, int lane) noexcept
{
    auto s1 = section.s1.get (lane), s2 = section.s2.get (lane);
    snapState (s1);
    snapState (s2);
    states[(size_t) channel] = { s1, s2 };
}
