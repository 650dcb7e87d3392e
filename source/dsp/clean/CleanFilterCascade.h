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
// is for filters whose coefficients follow a gliding value: it rebuilds the
// states from the last two samples each section took and gave, as a direct
// form would hold them, so that the output moves only as the response does.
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
        switchedIn = false;
    }

    // For a cascade its owner leaves out of the signal at times (where it is
    // near unity): process() while it stays in; coming back in, the block's
    // first two samples pass as they are (passThrough) and the rest is filtered.
    void processSwitchedIn (const juce::dsp::AudioBlock<float>& block) noexcept
    {
        if (switchedIn)
        {
            process (block);
            return;
        }

        const auto lead = std::min (block.getNumSamples(), (size_t) 2);
        passThrough (block.getSubBlock (0, lead));
        if (block.getNumSamples() > lead)
            process (block.getSubBlock (lead));
        switchedIn = true;
    }

    // The cascade is left out from this block on.
    void switchOut() noexcept { switchedIn = false; }

    void setCoefficients (int section, const dspcore::BiquadCoefficients& c) noexcept
    {
        for (auto& group : groups)
            group.section (section).setCoefficients (c);
    }

    // Sets a section's coefficients in a running filter, its states rebuilt
    // for them from the section's last two inputs and outputs.
    void retuneCoefficients (int section, const dspcore::BiquadCoefficients& c) noexcept
    {
        for (size_t g = 0; g < groups.size(); ++g)
        {
            auto& s = groups[g].section (section);
            s.setCoefficients (c);
            rebuildStates (s, histories[g][(size_t) section]);
        }
    }

    // The block's channels pass as they are, for a cascade that was left out
    // until now: its sections take the block's last two samples as what they
    // took and gave, and their states are rebuilt from them, so that
    // filtering from the next sample on takes over without a jump.
    void passThrough (const juce::dsp::AudioBlock<float>& block) noexcept
    {
        const int channels = std::min ((int) block.getNumChannels(), (int) groups.size() * Float4::lanes);
        const auto n = block.getNumSamples();

        for (int group = 0, first = 0; first < channels; ++group, first += Float4::lanes)
        {
            const int count = std::min (Float4::lanes, channels - first);
            auto& history = histories[(size_t) group];

            float* data[Float4::lanes] {};
            channelPointers (block, first, count, data);

            for (size_t i = n - std::min (n, (size_t) 2); i < n; ++i)
            {
                const auto value = lanesAt (data, count, i);
                for (auto& h : history)
                    h = { value, h.x1, value, h.y1 };
            }

            auto& cascade = groups[(size_t) group];
            for (int k = 0; k < numSections; ++k)
                rebuildStates (cascade.section (k), history[(size_t) k]);
        }
    }

    // Runs the block's channels (at most the prepared count) through the cascade in place.
    void process (const juce::dsp::AudioBlock<float>& block) noexcept
    {
        const int channels = std::min ((int) block.getNumChannels(), (int) groups.size() * Float4::lanes);
        const auto n = block.getNumSamples();

        for (int group = 0, first = 0; first < channels; ++group, first += Float4::lanes)
        {
            const int count = std::min (Float4::lanes, channels - first);
            auto& cascade = groups[(size_t) group];
            auto& history = histories[(size_t) group];
            float* data[Float4::lanes] {};
            channelPointers (block, first, count, data);

            // The last two samples go section by section, kept for a retune.
            const size_t kept = n - std::min (n, (size_t) 2);
            for (size_t i = 0; i < kept; ++i)
                storeLanes (data, count, i, cascade.processSample (lanesAt (data, count, i)));
            for (size_t i = kept; i < n; ++i)
                storeLanes (data, count, i, processKeepingHistory (cascade, history, lanesAt (data, count, i)));

            cascade.flushTinyState();
        }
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

    // The states a section would hold after its last input x1 and output y1,
    // with x2 and y2 the ones before: the terms of the transposed form's
    // states, weighted by the section's coefficients now.
    static void rebuildStates (dspcore::BiquadSection<Float4>& s, const SectionHistory& h) noexcept
    {
        s.s1 = s.b1 * h.x1 - s.a1 * h.y1 + s.b2 * h.x2 - s.a2 * h.y2;
        s.s2 = s.b2 * h.x1 - s.a2 * h.y1;
    }

    static Float4 processKeepingHistory (Cascade& cascade, History& history, Float4 value) noexcept
    {
        for (int k = 0; k < cascade.getActiveSections(); ++k)
        {
            auto& h = history[(size_t) k];
            const auto out = cascade.section (k).processSample (value);
            h.x2 = h.x1;
            h.x1 = value;
            h.y2 = h.y1;
            h.y1 = out;
            value = out;
        }
        return value;
    }

    std::vector<Cascade> groups;
    std::vector<History> histories;
    bool switchedIn = false;
};
