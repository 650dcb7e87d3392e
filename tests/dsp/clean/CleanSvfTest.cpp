/*
 * Checks two filter paths for exact float equality against a reference. CleanSvf's tick outputs
 * are compared with JUCE's StateVariableTPTFilter in lowpass, highpass and bandpass cases.
 * CleanSplitLanes<3>, run on groups of channels at once, is compared with three scalar CleanSvf
 * low-passes chained by subtracting each band from the residual. Both sides get the same seeded
 * random input in the same order, so any difference in arithmetic shows up as a failed assertion.
 */
#include "dsp/clean/CleanSplitLanes.h"
#include "dsp/clean/CleanSvf.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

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

    // Each case builds a new reference and a new filter, so no filter state carries over from the
    // previous case.
    for (const auto& c : cases)
    {
        juce::dsp::StateVariableTPTFilter<float> reference;
        reference.setType (c.type);
        reference.setResonance (c.resonance);
        reference.setCutoffFrequency (c.cutoff);
        // The reference is prepared for 2 channels, the same count given to filter.setup, so the
        // channel indices 0 and 1 below address matching state in both filters.
        reference.prepare ({ c.rate, 512, 2 });

        CleanSvf filter;
        filter.setup (c.rate, c.cutoff, c.resonance, 2);

        // The same seed is used for every case, and one random value per channel per sample is fed
        // to both filters.
        juce::Random random (3);
        for (int i = 0; i < 4000; ++i)
        {
            for (int ch = 0; ch < 2; ++ch)
            {
                const float x = random.nextFloat() * 2.0f - 1.0f;
                const auto out = filter.tick (ch, x);
                const float expected = reference.processSample (ch, x);
                // tick returns all three responses, and this picks the one that corresponds to the
                // reference's type.
                const float actual = c.type == Type::lowpass ? out.low : (c.type == Type::highpass ? out.high : out.band);
                // ASSERT_EQ demands bit-identical results, not a tolerance, and stops the test at
                // the first sample that differs.
                ASSERT_EQ (expected, actual) << "cutoff " << c.cutoff << " sample " << i;
            }
        }
    }
}

// The lane-parallel split must give every channel exactly the scalar cascade's
// bands, including channels in a partly filled lane group.
TEST (CleanSplitLanes, MatchesScalarCascadeExactly)
{
    const std::array<float, 3> cutoffs { 120.0f, 1000.0f, 6000.0f };
    constexpr float resonance = 0.70710678f;

    // In the last lane group, lanes beyond the channel count are fed zeros and their outputs are
    // never checked.
    for (const int channels : { 1, 2, 5 })
    {
        CleanSplitLanes<3> lanes;
        lanes.setup (48000.0, cutoffs, resonance, channels);
        std::array<CleanSvf, 3> scalar;
        for (size_t k = 0; k < scalar.size(); ++k)
            scalar[k].setup (48000.0, cutoffs[k], resonance, channels);

        constexpr int width = (int) CleanSplitLanes<3>::lanes;
        juce::Random random (7);
        for (int i = 0; i < 2000; ++i)
        {
            // first steps through channels one lane width at a time, and group counts the lane
            // groups that process is called with.
            for (int first = 0, group = 0; first < channels; first += width, ++group)
            {
                // The array is zero-initialised and 16-byte aligned for fromRawArray, so unused
                // lanes hold 0.
                alignas (16) float x[width] {};
                for (int j = 0; j < width && first + j < channels; ++j)
                    x[j] = random.nextFloat() * 2.0f - 1.0f;

                const auto bands = lanes.process (group, CleanSplitLanes<3>::Vec::fromRawArray (x));

                for (int j = 0; j < width && first + j < channels; ++j)
                {
                    float residual = x[j];
                    // k runs one past the three filters: the last band is what remains of the
                    // input after all three low-passes are subtracted.
                    for (size_t k = 0; k <= scalar.size(); ++k)
                    {
                        // Each scalar filter keeps per-channel state for channel first + j and
                        // sees the same residual sequence as the lane version, so their states
                        // stay in step.
                        const float expected = k < scalar.size() ? scalar[k].lowPass (first + j, residual) : residual;
                        ASSERT_EQ (expected, bands[k].get ((size_t) j)) << "channels " << channels << " band " << k;
                        residual -= expected;
                    }
                }
            }
        }
    }
}
