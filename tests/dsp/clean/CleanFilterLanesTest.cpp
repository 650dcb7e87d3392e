#include "dsp/clean/CleanFilterCascade.h"
#include "dsp/clean/CleanSplitChunk.h"
#include "dsp/clean/CleanSvf.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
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
namespace
{
// Second-order sections in direct form I, in double: the past inputs and
// outputs are held as they are, so new coefficients change what comes next
// and nothing of the past. The sample they pass out of the filter is taken
// as both input and output.
struct DirectFormSections
{
    struct Section
    {
        dspcore::BiquadCoefficients c;
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    };
    std::vector<Section> sections;

    double process (double x, bool filtering)
    {
        for (auto& s : sections)
        {
            const double y = filtering ? s.c.b0 * x + s.c.b1 * s.x1 + s.c.b2 * s.x2 - s.c.a1 * s.y1 - s.c.a2 * s.y2 : x;
            s.x2 = s.x1;
            s.x1 = x;
            s.y2 = s.y1;
            s.y1 = y;
            x = y;
        }
        return x;
    }
};

// The float coefficients a cascade holds, so the reference rounds no differently.
dspcore::BiquadCoefficients inFloat (const dspcore::BiquadCoefficients& c)
{
    return { (double) (float) c.b0, (double) (float) c.b1, (double) (float) c.b2, (double) (float) c.a1, (double) (float) c.a2 };
}
} // namespace

// Filters whose coefficients follow a gliding value: retuned every 32 samples
// while running, and left out for a while and switched in again, the cascade
// gives what direct-form sections give with the same coefficients from two
// samples on, whose past never jumps, up to float rounding. Plain new
// coefficients in the transposed form jump the output by far more.
TEST (CleanFilterCascade, RetunedOrSwitchedInItFollowsTheDirectForm)
{
    constexpr double rate = 48000.0;
    constexpr int stretch = 32, length = 9600, outFrom = 4800, inAgain = 6400;
    using namespace dspcore::biquadDesign;
    const auto designs = [&] (int i)
    {
        // A presence lift rising to 10 dB over the first 0.1 s.
        const double boost = 10.0 * std::min (1.0, i / 4800.0);
        return std::array<dspcore::BiquadCoefficients, 2> { peak (rate, 700.0, 0.85, std::pow (10.0, boost / 20.0)),
                                                             highShelf (rate, 4500.0, 0.72, std::pow (10.0, boost / 20.0)) };
    };

    juce::Random random (9);
    juce::AudioBuffer<float> input (2, length);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            input.setSample (c, i, 0.25f * (float) std::sin (0.0288 * i + c) + 0.05f * (random.nextFloat() * 2.0f - 1.0f));

    for (const bool retune : { true, false })
    {
        CleanFilterCascade<2> cascade;
        cascade.prepare (2);
        std::vector<DirectFormSections> reference (2, DirectFormSections { std::vector<DirectFormSections::Section> (2) });
        auto output = input;
        juce::dsp::AudioBlock<float> whole (output);
        double worst = 0.0;

        for (int start = 0; start < length; start += stretch)
        {
            const bool filtering = start < outFrom || start >= inAgain;
            const auto now = designs (start);
            for (int k = 0; k < 2; ++k)
            {
                if (retune)
                    cascade.retuneCoefficients (k, now[(size_t) k]);
                else
                    cascade.setCoefficients (k, now[(size_t) k]);
            }

            const auto block = whole.getSubBlock ((size_t) start, (size_t) stretch);
            if (filtering)
                cascade.processSwitchedIn (block);
            else
                cascade.switchOut();

            // Retuned coefficients, and a cascade switched in, take over two samples on.
            const int takeOver = start + (retune ? 2 : 0);
            for (int i = start; i < start + stretch; ++i)
                for (int c = 0; c < 2; ++c)
                {
                    if (i == takeOver)
                        for (int k = 0; k < 2; ++k)
                            reference[(size_t) c].sections[(size_t) k].c = inFloat (now[(size_t) k]);

                    const bool filtered = filtering && ! ((start == inAgain || start == 0) && i < start + 2);
                    const double expected = reference[(size_t) c].process (input.getSample (c, i), filtered);
                    worst = std::max (worst, std::abs (expected - output.getSample (c, i)));
                }
        }

        if (retune)
            EXPECT_LT (worst, 1.0e-5);
        else
            EXPECT_GT (worst, 1.0e-3);
    }
}
} // namespace cleanfilterlanestest
