#pragma once

#include "dsp/core/BiquadCascade.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <vector>

// A cascade of second-order sections with the same coefficients on every
// channel, run over a block with four channels side by side in the lanes of
// one BiquadCascade, so the lanes and the sections overlap instead of each
// filter waiting on its own feedback every sample. Lanes past the block's
// channels run on silence. Tiny states are flushed once per block.
//
// The sections are in transposed direct form, whose states hold sums weighted
// by the coefficients they were built with: new coefficients set straight
// into a running filter jump its output, by about the change of coefficients
// times the signal, even where the response hardly moves. retuneCoefficients
// is for filters whose coefficients follow a gliding value: the new
// coefficients take over once the sections have taken two more samples, their
// states then rebuilt from those two inputs and outputs as a direct form
// would hold them, so that the output moves only as the response does. Only a
// waiting retune keeps those samples: a cascade whose coefficients stay runs
// its sections and nothing more.
template <int numSections>
class CleanFilterCascade
{
public:
    using Float4 = dspcore::Float4;

    void prepare (int numChannels)
    {
        groups.resize ((size_t) ((std::max (1, numChannels) + Float4::lanes - 1) / Float4::lanes));
        histories.resize (groups.size());
        reset();
    }

    void reset() noexcept
    {
        for (auto& group : groups)
            group.reset();
        for (auto& history : histories)
            history = {};
        keptSamples = 0;
        waitingSections = 0;
        switchedIn = false;
    }

    void setCoefficients (int section, const dspcore::BiquadCoefficients& c) noexcept
    {
        for (auto& group : groups)
            group.section (section).setCoefficients (c);
        waitingSections &= ~(1u << section);
    }

    // Sets a section's coefficients in a running filter, two samples on (see above).
    void retuneCoefficients (int section, const dspcore::BiquadCoefficients& c) noexcept
    {
        waiting[(size_t) section] = c;
        waitingSections |= 1u << section;
    }

    // Runs the block's channels (at most the prepared count) through the cascade in place.
    void process (const juce::dsp::AudioBlock<float>& block) noexcept
    {
        if (waitingSections == 0)
        {
            run<false> (block, 0, block.getNumSamples());
            return;
        }

        const auto n = block.getNumSamples();
        const auto start = run<true> (block, 0, std::min (n, (size_t) (2 - keptSamples)));
        if (keptSamples < 2)
            return;

        takeWaitingCoefficients();
        if (start < n)
            run<false> (block, start, n);
    }

    // For a cascade its owner leaves out of the signal at times (where it is
    // near unity): process() while it stays in; coming back in, its first two
    // samples pass as they are and are kept as what the sections took and
    // gave, their states rebuilt from them, and filtering takes over after.
    void processSwitchedIn (const juce::dsp::AudioBlock<float>& block) noexcept
    {
        if (switchedIn)
        {
            process (block);
            return;
        }

        const auto n = block.getNumSamples();
        const auto lead = std::min (n, (size_t) (2 - keptSamples));
        passThrough (block, lead);
        if (keptSamples < 2)
            return;

        takeWaitingCoefficients();
        for (size_t g = 0; g < groups.size(); ++g)
            for (int k = 0; k < numSections; ++k)
                rebuildStates (groups[g].section (k), histories[g][(size_t) k]);
        switchedIn = true;

        if (lead < n)
            run<false> (block, lead, n);
    }

    // The cascade is left out from this block on.
    void switchOut() noexcept
    {
        switchedIn = false;
        keptSamples = 0;
    }

private:
    struct SectionHistory
    {
        Float4 x1 { 0.0f }, x2 { 0.0f }, y1 { 0.0f }, y2 { 0.0f };
    };
    using Cascade = dspcore::BiquadCascade<Float4, numSections>;
    using History = std::array<SectionHistory, (size_t) numSections>;

    static void channelPointers (const juce::dsp::AudioBlock<float>& block, int first, int count, float* (&data)[Float4::lanes]) noexcept
    {
        for (int j = 0; j < count; ++j)
            data[j] = block.getChannelPointer ((size_t) (first + j));
    }

    // Sample i of count channels, one per lane; the lanes past them silent.
    static Float4 lanesAt (float* const* data, int count, size_t i) noexcept
    {
        float x[Float4::lanes] {};
        for (int j = 0; j < count; ++j)
            x[j] = data[j][i];

        // Assembled from the values, not loaded from x: a whole load of
        // lanes just stored one by one would stall on store forwarding.
        return Float4 (x[0], x[1], x[2], x[3]);
    }

    static void storeLanes (float* const* data, int count, size_t i, Float4 value) noexcept
    {
        alignas (16) float y[Float4::lanes];
        value.store (y);
        for (int j = 0; j < count; ++j)
            data[j][i] = y[j];
    }

    static void keep (SectionHistory& h, Float4 in, Float4 out) noexcept { h = { in, h.x1, out, h.y1 }; }

    // Samples [from, to) of the block's channels through the cascade, each
    // section's inputs and outputs kept when asked; returns to. Out of line:
    // inlined into its callers, which hold it up to three times, the loop
    // came out of the compiler costing more instructions a sample.
    template <bool keepingHistory>
    [[gnu::noinline]] size_t run (const juce::dsp::AudioBlock<float>& block, size_t from, size_t to) noexcept
    {
        const int channels = std::min ((int) block.getNumChannels(), (int) groups.size() * Float4::lanes);

        for (int group = 0, first = 0; first < channels; ++group, first += Float4::lanes)
        {
            const int count = std::min (Float4::lanes, channels - first);
            auto& cascade = groups[(size_t) group];
            float* data[Float4::lanes] {};
            channelPointers (block, first, count, data);

            if constexpr (keepingHistory)
            {
                auto& history = histories[(size_t) group];
                for (size_t i = from; i < to; ++i)
                {
                    auto value = lanesAt (data, count, i);
                    for (int k = 0; k < numSections; ++k)
                    {
                        const auto out = cascade.section (k).processSample (value);
                        keep (history[(size_t) k], value, out);
                        value = out;
                    }
                    storeLanes (data, count, i, value);
                }
            }
            else
            {
                for (size_t i = from; i < to; ++i)
                    storeLanes (data, count, i, cascade.processSample (lanesAt (data, count, i)));
            }

            cascade.flushTinyState();
        }

        keptSamples = keepingHistory ? std::min (2, keptSamples + (int) (to - from)) : (to > from ? 0 : keptSamples);
        return to;
    }

    // The first count samples of the block pass as they are and are kept as
    // every section's input and output.
    void passThrough (const juce::dsp::AudioBlock<float>& block, size_t count) noexcept
    {
        const int channels = std::min ((int) block.getNumChannels(), (int) groups.size() * Float4::lanes);

        for (int group = 0, first = 0; first < channels; ++group, first += Float4::lanes)
        {
            const int lanesUsed = std::min (Float4::lanes, channels - first);
            float* data[Float4::lanes] {};
            channelPointers (block, first, lanesUsed, data);

            for (size_t i = 0; i < count; ++i)
            {
                const auto value = lanesAt (data, lanesUsed, i);
                for (auto& h : histories[(size_t) group])
                    keep (h, value, value);
            }
        }

        keptSamples = std::min (2, keptSamples + (int) count);
    }

    // The waiting coefficients, each section's states rebuilt for them.
    void takeWaitingCoefficients() noexcept
    {
        for (int k = 0; k < numSections; ++k)
        {
            if ((waitingSections & (1u << k)) == 0)
                continue;

            for (size_t g = 0; g < groups.size(); ++g)
            {
                auto& s = groups[g].section (k);
                s.setCoefficients (waiting[(size_t) k]);
                rebuildStates (s, histories[g][(size_t) k]);
            }
        }
        waitingSections = 0;
    }

    // The states a section would hold after its last input x1 and output y1,
    // with x2 and y2 the ones before: the terms of the transposed form's
    // states, weighted by the section's coefficients now.
    static void rebuildStates (dspcore::BiquadSection<Float4>& s, const SectionHistory& h) noexcept
    {
        s.s1 = s.b1 * h.x1 - s.a1 * h.y1 + s.b2 * h.x2 - s.a2 * h.y2;
        s.s2 = s.b2 * h.x1 - s.a2 * h.y1;
    }

    std::vector<Cascade> groups;
    std::vector<History> histories;
    std::array<dspcore::BiquadCoefficients, (size_t) numSections> waiting {};
    unsigned int waitingSections = 0; // a bit for each section with a retune waiting
    int keptSamples = 0;              // the last samples, up to two, that the histories hold
    bool switchedIn = false;
};
