#include "dsp/EqDetectorMath.h"
#include "dsp/EqFilterSet.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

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

// The mean-square threshold decides "above -58 dB" exactly as the logarithm does.
TEST (EqDetectorMath, MeanSquareThresholdSplitsLikeTheDecibels)
{
    for (const auto thresholdDb : { -58.0f, -30.0f, -89.5f })
    {
        const auto threshold = EqDetectorMath::firstMeanSquareAbove (thresholdDb);
        auto e = threshold;

        for (int step = 0; step < 20000; ++step)
            e = std::nextafter (e, 0.0f);

        for (int step = 0; step < 40000; ++step, e = std::nextafter (e, 1.0f))
            ASSERT_EQ (EqDetectorMath::meanSquareDecibels (e) > thresholdDb, e >= threshold) << thresholdDb << " dB at " << e;
    }
}

#if KD_EQ_DETECTOR_SSE2
// The four-wide log10 and exp return glibc's floats, bit for bit, over the
// levels (1e-35 .. 100) and exponents (-4 .. 4) the detectors meet; another C
// library may round the last bit differently.
TEST (EqDetectorMath, SimdFormsReturnTheLibraryFloats)
{
   #if defined(__GLIBC__)
    constexpr int64_t allowedUlps = 0;
   #else
    constexpr int64_t allowedUlps = 1;
   #endif
    const auto bitsOf = [] (float v) { uint32_t b; std::memcpy (&b, &v, sizeof b); return b; };
    const auto ulps = [&] (float a, float b) { return std::abs ((int64_t) bitsOf (a) - (int64_t) bitsOf (b)); };
    const auto floatOf = [] (uint32_t b) { float v; std::memcpy (&v, &b, sizeof v); return v; };
    alignas (16) float out[4];

    for (auto b = bitsOf (1.0e-35f); b < bitsOf (100.0f); b += 1009)
    {
        const float in[] { floatOf (b), floatOf (b + 1), floatOf (b + 2), floatOf (b + 3) };
        _mm_store_ps (out, EqDetectorMath::log10 (_mm_loadu_ps (in)));

        for (int l = 0; l < 4; ++l)
            ASSERT_LE (ulps (out[l], std::log10 (in[l])), allowedUlps) << "log10 of " << in[l];
    }

    for (auto b = 0u; b < bitsOf (4.0f); b += 499)
    {
        const float in[] { floatOf (b), -floatOf (b), floatOf (b + 1), -floatOf (b + 1) };
        _mm_store_ps (out, EqDetectorMath::exp (_mm_loadu_ps (in)));

        for (int l = 0; l < 4; ++l)
            ASSERT_LE (ulps (out[l], std::exp (in[l])), allowedUlps) << "exp of " << in[l];
    }
}

// The approximate log10 and exp against the library in double, over the
// levels (1e-30 .. 1e4) and exponents (+-3, about +-26 dB) the cleanup
// detectors meet: log10 within 2e-7 plus 4 ulp of the result, exp within 2 ulp.
TEST (EqDetectorMath, ApproximateFormsStayWithinAFewUlps)
{
    const auto bitsOf = [] (float v) { uint32_t b; std::memcpy (&b, &v, sizeof b); return b; };
    const auto floatOf = [] (uint32_t b) { float v; std::memcpy (&v, &b, sizeof v); return v; };
    const auto ulp = [] (double v) { return std::ldexp (1.0, std::ilogb ((float) v) - 23); };

    struct Case
    {
        const char* name;
        float smallest, largest; // magnitudes
        bool negativeToo;
        __m128 (*approximate) (__m128);
        double (*exact) (double);
        double absolute, ulps;
    };

    const Case cases[] {
        { "log10", 1.0e-30f, 1.0e4f, false, EqDetectorMath::approx::log10, [] (double x) { return std::log10 (x); }, 2.0e-7, 4.0 },
        { "exp", 1.0e-12f, 3.0f, true, EqDetectorMath::approx::exp, [] (double x) { return std::exp (x); }, 0.0, 2.0 },
    };

    alignas (16) float out[4];

    for (const auto& c : cases)
    {
        // Every 97th float of the range, in both signs where asked.
        for (auto b = bitsOf (c.smallest); b < bitsOf (c.largest); b += 97)
        {
            const auto sign = c.negativeToo ? -1.0f : 1.0f;
            const float in[] { floatOf (b), sign * floatOf (b), floatOf (b + 1), sign * floatOf (b + 1) };
            _mm_store_ps (out, c.approximate (_mm_loadu_ps (in)));

            for (int l = 0; l < 4; ++l)
            {
                const auto expected = c.exact ((double) in[l]);
                ASSERT_LE (std::abs (out[l] - expected), c.absolute + c.ulps * ulp (expected)) << c.name << " of " << in[l];
            }
        }
    }
}
#endif
