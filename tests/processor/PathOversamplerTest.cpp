#include "processor/PathOversampler.h"

#include <gtest/gtest.h>

#include <cmath>

namespace pathoversamplertest
{
// The POST path's resampler must give exactly what the library's half-band
// polyphase IIR stage gives for the same design, upsampled and downsampled,
// for mono and stereo, across blocks of changing length.
TEST (PathOversampler, matchesTheLibraryStageSampleForSample)
{
    for (const int channels : { 1, 2 })
    {
        constexpr int maxBlock = 300;
        juce::dsp::Oversampling<float> reference ((size_t) channels);
        reference.addOversamplingStage (juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, 0.05f, -90.0f, 0.06f, -75.0f);
        reference.setUsingIntegerLatency (false);
        reference.initProcessing (maxBlock);

        PathOversampler oversampler;
        setupOversampling (oversampler, 48000.0, maxBlock, channels);
        EXPECT_EQ (oversampler.latencySamples, (int) reference.getLatencyInSamples());

        juce::AudioBuffer<float> expected (channels, maxBlock), actual (channels, maxBlock), up (channels, 2 * maxBlock);
        juce::Random random (5);
        int t = 0;

        for (const int n : { 300, 1, 37, 256, 299, 64 })
        {
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < n; ++i)
                {
                    // A tone with noise, and a stretch of tiny values that exercises the flush to zero.
                    const auto x = t + i < 500 ? 0.4f * std::sin (0.07f * (float) (t + i) + (float) ch) + 0.1f * (random.nextFloat() - 0.5f)
                                               : 1.0e-9f * (random.nextFloat() - 0.5f);
                    expected.setSample (ch, i, x);
                    actual.setSample (ch, i, x);
                }
            t += n;

            juce::dsp::AudioBlock<float> block (expected.getArrayOfWritePointers(), (size_t) channels, (size_t) n);
            auto upBlock = reference.processSamplesUp (block);
            oversampler.resampler.processUp (actual.getArrayOfReadPointers(), up.getArrayOfWritePointers(), channels, n);

            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < 2 * n; ++i)
                {
                    ASSERT_EQ (up.getSample (ch, i), upBlock.getSample (ch, i)) << channels << " " << ch << " " << i;
                    // Something for the way down that differs from the way up.
                    const auto y = 0.8f * up.getSample (ch, i) + 0.01f;
                    up.setSample (ch, i, y);
                    upBlock.setSample (ch, i, y);
                }

            reference.processSamplesDown (block);
            oversampler.resampler.processDown (up.getArrayOfReadPointers(), actual.getArrayOfWritePointers(), channels, n);

            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ (actual.getSample (ch, i), expected.getSample (ch, i)) << channels << " " << ch << " " << i;
        }
    }
}
} // namespace pathoversamplertest
