#include "dsp/eq/EqFilterSet.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace eqfiltersettest
{
namespace
{
using namespace EqBandCoefficients;

// Noise with a decaying tail of silence, so the state flush after a block matters.
juce::AudioBuffer<float> testSignal (int channels, int samples)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    juce::Random random (7);

    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (ch, i, i < samples / 2 ? 0.5f * (random.nextFloat() - 0.5f) : 0.0f);

    return buffer;
}
} // namespace

// The cascade gives the samples of juce's IIR filters run one after another,
// for every channel count (SIMD lanes and leftovers), odd block sizes and
// cascade lengths (the stereo pass pairs sections and pads an odd count).
TEST (EqFilterSet, CascadeMatchesJuceFiltersExactly)
{
    constexpr double rate = 48000.0;
    constexpr int maxSets = 16;
    std::vector<Array> designs;

    for (int k = 0; k < maxSets; ++k)
    {
        const auto hz = 60.0f * std::exp2 ((float) k * 0.55f);
        switch (k % 4)
        {
            case 0:  designs.push_back (makePeak (rate, hz, 1.2f, 2.0f)); break;
            case 1:  designs.push_back (makeHighShelf (rate, hz, 0.7f, 0.5f)); break;
            case 2:  designs.push_back (makeBand (lowCut, hz, 0.8f, 0.0f, rate)); break;
            default: designs.push_back (makeBandPass (rate, hz, 0.9f)); break;
        }
    }

    for (const auto numSets : { 1, 2, 3, 4, 11, 16 })
    {
        for (const auto channels : { 1, 2, 3, 4, 5 })
        {
            for (const auto block : { 1, 3, 7, 512 })
            {
                std::array<EqFilterSet, maxSets> sets;
                std::vector<std::array<juce::dsp::IIR::Filter<float>, maxSets>> reference ((size_t) channels);
                std::array<EqFilterSet*, maxSets> chain;

                for (size_t k = 0; k < (size_t) numSets; ++k)
                {
                    sets[k].prepare (channels, designs[k]);
                    chain[k] = &sets[k];

                    for (auto& filters : reference)
                    {
                        *filters[k].coefficients = designs[k];
                        filters[k].reset();
                    }
                }

                auto ours = testSignal (channels, 2048);
                auto theirs = ours;

                for (int start = 0; start + block <= ours.getNumSamples(); start += block)
                {
                    juce::AudioBuffer<float> view (ours.getArrayOfWritePointers(), channels, start, block);
                    EqFilterSet::processCascade (chain.data(), numSets, view, block);

                    for (int ch = 0; ch < channels; ++ch)
                    {
                        float* data[] { theirs.getWritePointer (ch, start) };
                        juce::dsp::AudioBlock<float> audio (data, 1, (size_t) block);
                        for (size_t k = 0; k < (size_t) numSets; ++k)
                            reference[(size_t) ch][k].process (juce::dsp::ProcessContextReplacing<float> (audio));
                    }
                }

                for (int ch = 0; ch < channels; ++ch)
                    for (int i = 0; i < ours.getNumSamples(); ++i)
                        ASSERT_EQ (ours.getSample (ch, i), theirs.getSample (ch, i))
                            << numSets << " sets, " << channels << " channels, block " << block << ", channel " << ch
                            << ", sample " << i;
            }
        }
    }
}
} // namespace eqfiltersettest
