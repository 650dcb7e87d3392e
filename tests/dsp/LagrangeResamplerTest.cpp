#include "dsp/core/LagrangeResampler.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace lagrangeresamplertest
{
// The resampler stands in for the framework's Lagrange interpolator where the
// breath model scores windows, whose features were defined on the framework's
// output: every output sample must be the same float, bit for bit.
namespace
{
std::vector<float> framework (const std::vector<float>& input, int64_t available, double ratio, int count)
{
    std::vector<float> out (static_cast<size_t> (count), 123.0f);
    juce::LagrangeInterpolator interpolator;
    interpolator.process (ratio, input.data(), out.data(), count, static_cast<int> (available), 0);
    return out;
}

std::vector<float> ours (const std::vector<float>& input, int64_t available, double ratio, int count)
{
    std::vector<float> out (static_cast<size_t> (count), 123.0f);
    dspcore::LagrangeResampler resampler (ratio);
    resampler.process (input.data(), available, out.data(), count);
    return out;
}

int bitMismatches (const std::vector<float>& a, const std::vector<float>& b)
{
    int n = 0;
    for (size_t i = 0; i < a.size(); ++i)
        n += std::memcmp (&a[i], &b[i], sizeof (float)) != 0;
    return n;
}
} // namespace

TEST (LagrangeResampler, MatchesTheFrameworkInterpolatorBitForBit)
{
    std::mt19937 rng (17);
    std::normal_distribution<float> noise (0.0f, 0.3f);
    std::vector<float> input (20011);
    for (auto& x : input)
        x = noise (rng);

    struct Case
    {
        double ratio;
        int64_t available;
        int count;
    };
    // Downsampling and upsampling rates to 44.1 kHz, unity, and lengths from
    // below the five points to outputs that run past the input into silence.
    const Case cases[] = {
        { 48000.0 / 44100.0, 20011, 18384 }, { 96000.0 / 44100.0, 20011, 9190 }, { 32000.0 / 44100.0, 20011, 27578 },
        { 22050.0 / 44100.0, 20011, 40021 }, { 1.0, 20011, 20011 },              { 48000.0 / 44100.0, 3, 7 },
        { 0.7, 1, 9 },                        { 48000.0 / 44100.0, 1000, 1500 }, { 1.5, 20011, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "ratio " << c.ratio << ", " << c.available << " in, " << c.count << " out");
        const auto expected = framework (input, c.available, c.ratio, c.count);
        EXPECT_EQ (bitMismatches (expected, ours (input, c.available, c.ratio, c.count)), 0);
    }
}

TEST (LagrangeResampler, KeepsMatchingWhenOneResamplerServesManyStreams)
{
    std::mt19937 rng (5);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    std::vector<float> capture (30000);
    for (auto& x : capture)
        x = noise (rng);

    // Short and long streams from different starts, in an order that makes it
    // extend its kept positions more than once.
    const double ratio = 48000.0 / 44100.0;
    dspcore::LagrangeResampler resampler (ratio);
    const std::pair<int, int> streams[] = { { 0, 500 }, { 1024, 9000 }, { 77, 100 }, { 4096, 25000 }, { 8, 3 } };
    for (const auto& [start, length] : streams)
    {
        SCOPED_TRACE (testing::Message() << length << " samples from " << start);
        const std::vector<float> in (capture.begin() + start, capture.begin() + start + length);
        const auto count = static_cast<int> (length / ratio);
        std::vector<float> out (static_cast<size_t> (count));
        resampler.process (in.data(), length, out.data(), count);
        EXPECT_EQ (bitMismatches (framework (in, length, ratio, count), out), 0);
    }
}
} // namespace lagrangeresamplertest
