#include "dsp/clean/CleanFilterCascade.h"
#include "dsp/clean/CleanSplitChunk.h"
#include "dsp/clean/CleanSvf.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <vector>

namespace cleanfilterlanestest
{
// The inlined filter must reproduce JUCE's filter sample for sample, for all
// three responses, so replacing one by the other changes nothing.
TEST (CleanSvf, MatchesJuceFilterExactly)
{
    using Type = juce::dsp::StateVariableTPTFilterType;
    const struct
    {
        Type type;
        float cutoff, resonance;
        double rate;
    } cases[] {
        { Type::lowpass, 80.0f, 0.70710678f, 48000.0 },
        { Type::lowpass, 9000.0f, 0.70710678f, 44100.0 },
        { Type::highpass, 80.0f, 0.70710678f, 96000.0 },
        { Type::bandpass, 3500.0f, 0.5f, 48000.0 },
    };

    for (const auto& c : cases)
    {
        juce::dsp::StateVariableTPTFilter<float> reference;
        reference.setType (c.type);
        reference.setResonance (c.resonance);
        reference.setCutoffFrequency (c.cutoff);
        reference.prepare ({ c.rate, 512, 2 });

        CleanSvf filter;
        filter.setup (c.rate, c.cutoff, c.resonance, 2);

        juce::Random random (3);
        for (int i = 0; i < 4000; ++i)
        {
            for (int ch = 0; ch < 2; ++ch)
            {
                const float x = random.nextFloat() * 2.0f - 1.0f;
                const auto out = filter.tick (ch, x);
                const float expected = reference.processSample (ch, x);
                const float actual = c.type == Type::lowpass ? out.low : (c.type == Type::highpass ? out.high : out.band);
                ASSERT_EQ (expected, actual) << "cutoff " << c.cutoff << " sample " << i;
            }
        }
    }
}

// The staggered chunk split must give every channel exactly the scalar
// cascade's bands, whatever the chunk lengths, including channels in a partly
// filled lane group.
TEST (CleanSplitChunk, MatchesScalarCascadeExactly)
{
    using Split = CleanSplitChunk<3>;
    const std::array<float, 3> cutoffs { 120.0f, 1000.0f, 6000.0f };
    constexpr float resonance = 0.70710678f;
    constexpr int width = (int) Split::lanes;

    for (const int channels : { 1, 2, 5 })
    {
        Split split;
        split.setup (48000.0, cutoffs, resonance, Split::groupsFor (channels));
        ASSERT_EQ ((channels + width - 1) / width, split.getNumGroups());
        std::array<CleanSvf, 3> scalar;
        for (size_t k = 0; k < scalar.size(); ++k)
            scalar[k].setup (48000.0, cutoffs[k], resonance, channels);

        juce::Random random (7);
        for (int done = 0, chunk = 0; done < 2000; ++chunk)
        {
            const int length = 1 + (chunk * 7) % 40;
            for (int first = 0, group = 0; first < channels; first += width, ++group)
            {
                std::vector<Split::Vec> inputs ((size_t) length);
                std::vector<Split::Bands> bands ((size_t) length);
                std::vector<std::array<float, width>> x ((size_t) length);
                for (int i = 0; i < length; ++i)
                {
                    alignas (16) float lane[width] {};
                    for (int j = 0; j < width && first + j < channels; ++j)
                        lane[j] = x[(size_t) i][(size_t) j] = random.nextFloat() * 2.0f - 1.0f;
                    inputs[(size_t) i] = Split::Vec::load (lane);
                }

                split.process (group, inputs.data(), bands.data(), (size_t) length);

                for (int i = 0; i < length; ++i)
                {
                    for (int j = 0; j < width && first + j < channels; ++j)
                    {
                        float residual = x[(size_t) i][(size_t) j];
                        for (size_t k = 0; k <= scalar.size(); ++k)
                        {
                            const float expected = k < scalar.size() ? scalar[k].lowPass (first + j, residual) : residual;
                            ASSERT_EQ (expected, bands[(size_t) i][k].get (j))
                                << "channels " << channels << " band " << k << " chunk length " << length;
                            residual -= expected;
                        }
                    }
                }
            }
            done += length;
        }
    }
}

// The channels-in-lanes cascade must reproduce each channel run alone
// through the scalar sections, block by block, including the end-of-block
// flush of tiny states (the signal fades to almost nothing), for channel
// counts that leave a lane group partly filled.
TEST (CleanFilterCascade, MatchesScalarSectionsPerChannelExactly)
{
    using namespace dspcore::biquadDesign;
    const std::array<dspcore::BiquadCoefficients, 3> designs {
        lowShelf (48000.0, 350.0, 0.71, 0.6),
        peak (48000.0, 700.0, 1.5, 0.8),
        highShelf (48000.0, 4000.0, 0.71, 1.3),
    };

    for (const int channels : { 1, 2, 5 })
    {
        std::vector<dspcore::BiquadCascade<float, 3>> reference ((size_t) channels);
        CleanFilterCascade<3> lanes;
        lanes.prepare (channels);
        for (int k = 0; k < (int) designs.size(); ++k)
        {
            lanes.setCoefficients (k, designs[(size_t) k]);
            for (auto& cascade : reference)
                cascade.section (k).setCoefficients (designs[(size_t) k]);
        }

        juce::Random random (5);
        float level = 1.0f;
        for (const int blockSize : { 64, 1, 300, 512, 7, 512, 512, 512 })
        {
            juce::AudioBuffer<float> expected (channels, blockSize), actual (channels, blockSize);
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < blockSize; ++i)
                    expected.setSample (c, i, (random.nextFloat() * 2.0f - 1.0f) * level);
            actual.makeCopyOf (expected);
            level *= 1.0e-3f;

            for (int c = 0; c < channels; ++c)
            {
                reference[(size_t) c].processInPlace (expected.getWritePointer (c), blockSize);
                reference[(size_t) c].flushTinyState();
            }
            juce::dsp::AudioBlock<float> actualBlock (actual);
            lanes.process (actualBlock);

            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < blockSize; ++i)
                    ASSERT_EQ (expected.getSample (c, i), actual.getSample (c, i)) << "channels " << channels << " sample " << i;
        }
    }
}
} // namespace cleanfilterlanestest
