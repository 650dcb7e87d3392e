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

namespace eqfiltersettest
{
// A set ramping between two designs slides its coefficients sample by sample
// across exactly the stretch processed, in every channel (SIMD groups of four
// and leftovers alike), beside a set that holds still; afterwards it runs on
// exactly the new design.
TEST (EqFilterSet, RampSlidesToTheNewDesignAcrossOneStretch)
{
    constexpr double rate = 48000.0;
    constexpr int length = 37;
    const auto from = makePeak (rate, 400.0f, 1.0f, 0.5f);
    const auto to = makeHighShelf (rate, 3000.0f, 0.7f, 3.0f);
    const auto still = makeBand (lowCut, 80.0f, 0.7f, 0.0f, rate);

    for (const auto channels : { 1, 2, 5 })
    {
        EqFilterSet moving, holding;
        moving.prepare (channels, from);
        holding.prepare (channels, still);
        EqFilterSet* chain[] { &holding, &moving };

        auto buffer = testSignal (channels, 2 * length);
        const auto input = buffer;

        moving.rampTo (to, length);
        EqFilterSet::processCascade (chain, 2, buffer, 0, length);
        EXPECT_FALSE (moving.isRamping());
        EqFilterSet::processCascade (chain, 2, buffer, length, length);

        // Each channel in double: the still set, then coefficients a share
        // k / length of the way from one design to the other at sample k.
        const auto normalise = [] (const Array& v) { return std::array<double, 5> { v[0] / v[3], v[1] / v[3], v[2] / v[3], v[4] / v[3], v[5] / v[3] }; };
        const auto a = normalise (from), b = normalise (to), h = normalise (still);

        for (int ch = 0; ch < channels; ++ch)
        {
            double s[2][2] {};
            for (int i = 0; i < 2 * length; ++i)
            {
                const auto share = std::min (1.0, (double) i / length);
                std::array<double, 5> m;
                for (size_t j = 0; j < 5; ++j)
                    m[j] = a[j] + (b[j] - a[j]) * share;

                auto x = (double) input.getSample (ch, i);
                for (int k = 0; k < 2; ++k)
                {
                    const auto& c = k == 0 ? h : m;
                    const auto y = c[0] * x + s[k][0];
                    s[k][0] = c[1] * x - c[3] * y + s[k][1];
                    s[k][1] = c[2] * x - c[4] * y;
                    x = y;
                }

                ASSERT_NEAR (buffer.getSample (ch, i), x, 2.0e-5) << channels << " channels, channel " << ch << ", sample " << i;
            }

            const auto section = moving.getSection (ch);
            EXPECT_EQ (section.b0, (float) (to[0] * (1.0f / to[3])));
            EXPECT_EQ (section.a2, (float) (to[5] * (1.0f / to[3])));
        }
    }
}
} // namespace eqfiltersettest
