#include "effects/WorldPitchShifter.h"

#include "effects/AutocorrelationPitch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace worldpitchshiftertest
{
// The vocoder pitch shifter driven directly, mostly inline (as in an offline
// render) so every result is deterministic.

namespace
{
constexpr int blockSize = 480;

// A voice-like tone: harmonics of f0 under a falling tilt, with a syllable-rate
// level that dips to silence, so its envelope carries a timing pattern.
std::vector<float> voice (double rate, double f0, double seconds, bool syllables)
{
    std::vector<float> out ((size_t) (seconds * rate));
    const auto twoPi = juce::MathConstants<double>::twoPi;
    for (size_t i = 0; i < out.size(); ++i)
    {
        const auto t = (double) i / rate;
        double sum = 0.0;
        for (int h = 1; h * f0 < 5000.0; ++h)
            sum += std::sin (twoPi * h * f0 * t) / h;
        const auto level = syllables ? std::pow (std::max (0.0, std::sin (twoPi * 1.7 * t + 0.3 * std::sin (twoPi * 0.4 * t))), 1.5) : 1.0;
        out[i] = (float) (0.2 * level * sum);
    }
    return out;
}

std::unique_ptr<WorldPitchShifter> inlineShifter (double rate, float pitchRatio = 1.0f, float formantRatio = 1.0f)
{
    auto shifter = std::make_unique<WorldPitchShifter>();
    shifter->prepare (rate);
    shifter->setBackgroundMode (false);
    shifter->setVoiceRatios (0, pitchRatio, formantRatio);
    return shifter;
}

// Runs the whole input through in blocks; `beforeBlock` may change the shifter between blocks.
template <typename BeforeBlock>
std::vector<float> run (WorldPitchShifter& shifter, const std::vector<float>& input, BeforeBlock&& beforeBlock)
{
    std::vector<float> output (input.size(), 0.0f);
    for (size_t start = 0; start < input.size(); start += blockSize)
    {
        beforeBlock ((int) (start / blockSize));
        const auto n = (int) std::min<size_t> (blockSize, input.size() - start);
        float* out[] { output.data() + start };
        shifter.exchangeAudio (input.data() + start, out, n);
    }
    return output;
}

std::vector<float> run (WorldPitchShifter& shifter, const std::vector<float>& input)
{
    return run (shifter, input, [] (int) {});
}

bool identical (const float* a, const float* b, size_t n)
{
    return std::memcmp (a, b, n * sizeof (float)) == 0;
}
} // namespace

TEST (WorldPitchShifter, SizesFollowTheSampleRate)
{
    struct Case
    {
        double rate;
        int hop, fftSize, windowSize, step;
    };
    for (const auto& c : { Case { 44100.0, 221, 2048, 8192, 1105 }, Case { 48000.0, 240, 2048, 8192, 1200 },
                           Case { 96000.0, 480, 4096, 16384, 2400 }, Case { 0.0, 221, 2048, 8192, 1105 } })
    {
        WorldPitchShifter shifter;
        shifter.prepare (c.rate);
        EXPECT_EQ (shifter.getHop(), c.hop) << c.rate;
        EXPECT_EQ (shifter.getFftSize(), c.fftSize) << c.rate;
        EXPECT_EQ (shifter.getWindowSize(), c.windowSize) << c.rate;
        EXPECT_EQ (shifter.getStep(), c.step) << c.rate;
        EXPECT_EQ (shifter.getLatency(), c.windowSize) << c.rate;
        EXPECT_TRUE (shifter.isThreadRunning());
    }
}

// A voice that starts after half a second of silence comes out one window later.
TEST (WorldPitchShifter, OutputLagsTheInputByTheWindow)
{
    for (const double rate : { 44100.0, 48000.0 })
    {
        const auto onset = (size_t) (rate / 2);
        auto input = voice (rate, 180.0, 2.0, false);
        std::fill (input.begin(), input.begin() + (long) onset, 0.0f);
        auto shifter = inlineShifter (rate);
        const auto output = run (*shifter, input);

        const auto level = [&] (size_t from) {
            double sum = 0.0;
            for (size_t i = from; i < from + 512; ++i)
                sum += (double) output[i] * output[i];
            return std::sqrt (sum / 512.0);
        };
        // The analysis window reaches a little ahead of each frame, so the
        // onset spreads by a few hundred samples either way.
        EXPECT_LT (level (onset + 8192 - 1024), 1e-3) << rate;
        EXPECT_GT (level (onset + 8192 + 512), 0.05) << rate;
    }
}

// After a reset the shifter carries on exactly as a fresh one fed from the
// block after the one the reset came with, one window behind that block:
// nothing from before plays. Both a requested reset and one forced by input
// the stalled worker could not take (the ring holds 32768 samples).
TEST (WorldPitchShifter, ResetRestartsOneWindowBehind)
{
    struct Case
    {
        const char* what;
        int stalledBlocks, resetBlock, restartBlock;
    };
    constexpr double rate = 48000.0;
    const auto input = voice (rate, 180.0, 3.0, true);
    for (const auto& c : { Case { "requested", 0, 90, 91 }, Case { "input overflow", 100, -1, 101 } })
    {
        auto shifter = inlineShifter (rate, 0.7f);
        if (c.stalledBlocks > 0)
        {
            ASSERT_TRUE (shifter->stopThread (WorldPitchShifter::stopTimeoutMs));
            shifter->setBackgroundMode (true); // nobody processes
        }
        const auto output = run (*shifter, input, [&] (int block) {
            if (block == c.resetBlock)
                shifter->requestReset();
            if (block == c.stalledBlocks)
                shifter->setBackgroundMode (false);
        });

        const auto restart = (size_t) c.restartBlock * blockSize;
        const std::vector<float> rest (input.begin() + (long) restart, input.end());
        auto fresh = inlineShifter (rate, 0.7f);
        const auto expected = run (*fresh, rest);

        for (size_t i = restart - blockSize; i < restart + 8192; ++i)
            ASSERT_EQ (output[i], 0.0f) << c.what << ": old audio at " << i;
        EXPECT_TRUE (identical (output.data() + restart, expected.data(), rest.size())) << c.what;
    }
}

TEST (WorldPitchShifter, PitchRatioMovesASteadyVoice)
{
    struct Case
    {
        float ratio;
        double expectedHz;
    };
    constexpr double rate = 48000.0;
    for (const auto& c : { Case { 1.0f, 200.0 }, Case { 0.5f, 100.0 }, Case { 0.75f, 150.0 } })
    {
        auto shifter = inlineShifter (rate, c.ratio);
        const auto output = run (*shifter, voice (rate, 200.0, 2.0, false));
        const auto pitch = testpitch::dominantPitch (output.data() + (size_t) rate, 4800, rate);
        EXPECT_NEAR (pitch, c.expectedHz, c.expectedHz * 0.03) << "ratio " << c.ratio;
    }
}

TEST (WorldPitchShifter, FormantRatioKeepsThePitch)
{
    constexpr double rate = 48000.0;
    auto plain = inlineShifter (rate, 1.0f, 1.0f);
    auto raised = inlineShifter (rate, 1.0f, 1.2f);
    const auto input = voice (rate, 160.0, 1.5, false);
    const auto a = run (*plain, input);
    const auto b = run (*raised, input);
    EXPECT_NEAR (testpitch::dominantPitch (b.data() + (size_t) rate, 4800, rate), 160.0, 5.0);
    EXPECT_FALSE (identical (a.data() + 24000, b.data() + 24000, 24000)) << "the formant ratio changed nothing";
}

TEST (WorldPitchShifter, InlineRendersRepeatBitForBit)
{
    constexpr double rate = 44100.0;
    const auto input = voice (rate, 140.0, 2.5, true);
    std::vector<float> renders[2];
    for (auto& render : renders)
    {
        auto shifter = inlineShifter (rate, 0.6f, 1.15f);
        render = run (*shifter, input);
    }
    EXPECT_TRUE (identical (renders[0].data(), renders[1].data(), input.size()));

    double energy = 0.0;
    for (auto s : renders[0])
        energy += (double) s * s;
    EXPECT_GT (energy, 1.0);
}

// While the thread is held up, its output is played as zeros; once processing
// catches up, the late samples are dropped and the output lines up exactly
// with a render that never fell behind.
TEST (WorldPitchShifter, LateOutputIsDroppedSoTheLagNeverDrifts)
{
    constexpr double rate = 48000.0;
    const auto input = voice (rate, 170.0, 3.0, true);
    auto reference = inlineShifter (rate, 0.8f);
    const auto expected = run (*reference, input);

    auto shifter = inlineShifter (rate, 0.8f);
    ASSERT_TRUE (shifter->stopThread (WorldPitchShifter::stopTimeoutMs));
    shifter->setBackgroundMode (true); // nobody processes: output comes late
    const int stalledBlocks = 40;      // 19200 samples, within the input ring
    const auto output = run (*shifter, input, [&] (int block) {
        if (block == stalledBlocks)
            shifter->setBackgroundMode (false);
    });

    const auto stallEnd = (size_t) stalledBlocks * blockSize;
    for (size_t i = 0; i < stallEnd; ++i)
        ASSERT_EQ (output[i], 0.0f) << i;
    const auto settled = stallEnd + blockSize;
    EXPECT_TRUE (identical (output.data() + settled, expected.data() + settled, input.size() - settled));
}

TEST (WorldPitchShifter, ThreadStopsCleanlyWhileBusy)
{
    constexpr double rate = 48000.0;
    const auto input = voice (rate, 150.0, 1.0, false);
    for (const bool destroy : { false, true })
    {
        auto shifter = std::make_unique<WorldPitchShifter>();
        shifter->prepare (rate);
        shifter->setBackgroundMode (true);
        std::vector<float> out ((size_t) blockSize);
        float* outs[] { out.data() };
        // Queue about half a second of analysis work for the thread.
        for (size_t start = 0; start + blockSize <= input.size(); start += blockSize)
            shifter->exchangeAudio (input.data() + start, outs, blockSize);

        if (destroy)
        {
            shifter.reset(); // stops the thread with its time-out; sanitizers see any overrun
            continue;
        }
        shifter->prepare (rate);
        EXPECT_TRUE (shifter->isThreadRunning());
        EXPECT_TRUE (shifter->stopThread (WorldPitchShifter::stopTimeoutMs)) << "the thread had to be killed";
    }
}
} // namespace worldpitchshiftertest
