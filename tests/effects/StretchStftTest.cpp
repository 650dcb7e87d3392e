/*
 * Exercises StretchStft once per sample rate. It checks the FFT length chosen for the block, that
 * the squared synthesis window overlap-adds to one at the hop, and that analysing and
 * resynthesising unchanged spectra returns the input exactly one block late. The round-trip test
 * calls analyse, synthesise, output reading and input pushing by hand, and advances the input
 * write index itself. Two rate-free tests cover an odd block's window centre and the form of
 * fftLengthFor's results.
 */
#include "effects/StretchStft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace stretchstfttest
{
namespace
{
struct StftSize
{
    double rate;
    uint64_t block, hop, fftLength;
};

void PrintTo (const StftSize& size, std::ostream* out)
{
    *out << size.rate << " Hz";
}

class StretchStftAtRate : public ::testing::TestWithParam<StftSize>
{
protected:
    StretchStft stft;

    void SetUp() override
    {
        const auto& size = GetParam();
        stft.configure (1, 1, (int) size.block, (int) size.hop + 1);
        stft.setHop ((int) size.hop);
        stft.reset (0.1f);
    }
};

std::vector<float> voiceLike (size_t n)
{
    std::vector<float> x (n);
    for (size_t i = 0; i < n; ++i)
        x[i] = (float) (0.4 * std::sin (0.031 * (double) i) + 0.2 * std::sin (0.173 * (double) i + 1.0) + 0.1 * std::sin (0.9 * (double) i));
    return x;
}
} // namespace

TEST_P (StretchStftAtRate, fftLengthAndSquaredWindowSumOverEveryResidue)
{
    const auto& size = GetParam();
    EXPECT_EQ (stft.fftLength, size.fftLength);
    EXPECT_EQ (stft.binCount, size.fftLength / 2);

    // For each residue r, the sum of w² over j = r, r + hop, … below block must be 1, so
    // overlap-added frames with unchanged spectra rebuild the signal at unit gain.
    for (uint64_t residue = 0; residue < size.hop; ++residue)
    {
        double sum = 0.0;
        for (auto j = residue; j < size.block; j += size.hop)
            sum += (double) stft.synthesisWindow[j] * stft.synthesisWindow[j];
        ASSERT_NEAR (sum, 1.0, 1.0e-5) << "residue " << residue;
    }
    EXPECT_EQ (stft.getLatency(), (int) size.block);
}

// Analysis then synthesis of the same spectrum every hop, as the stretcher
// runs them: silence while the rings fill, then the input delayed by exactly
// one block.
TEST_P (StretchStftAtRate, unchangedSpectraGiveTheInputDelayedByTheLatency)
{
    const auto hop = (int) GetParam().hop;
    const auto latency = (size_t) stft.getLatency();
    const auto input = voiceLike (latency * 4);
    std::vector<float> output;

    // Each hop first analyses and synthesises, then emits hop output samples, then pushes the next
    // hop of input and advances inputWriteIndex modulo inputRingLength. The loop stops when a full
    // hop no longer fits in an input four latencies long.
    for (size_t start = 0; start + (size_t) hop <= input.size(); start += (size_t) hop)
    {
        stft.analyse (0, 0);
        stft.synthesise (0);
        for (int i = 0; i < hop; ++i)
        {
            output.push_back (stft.outputSample (0));
            stft.advanceOutput (1);
        }
        stft.pushInput (0, hop, input.data() + start);
        stft.inputWriteIndex = (stft.inputWriteIndex + (uint64_t) hop) % stft.inputRingLength;
    }

    for (size_t t = 0; t < output.size(); ++t)
    {
        // The output is silent for the first block while the rings fill, then equals the input
        // from block samples earlier.
        const auto expected = t < latency ? 0.0f : input[t - latency];
        ASSERT_NEAR (output[t], expected, 2.0e-4f) << "sample " << t;
    }
}

// In every row the block is 0.06 s at the rate, and the hop is block/4 rounded up (1323/4 → 331).
// The FFT length is the smallest 2^k, 3·2^k or 5·2^k that is not below the block: 3072 for 2880,
// since 5·512 = 2560 falls short.
INSTANTIATE_TEST_SUITE_P (Rates, StretchStftAtRate,
                          ::testing::Values (StftSize { 44100.0, 2646, 662, 3072 }, StftSize { 48000.0, 2880, 720, 3072 },
                                             StftSize { 96000.0, 5760, 1440, 6144 }, StftSize { 192000.0, 11520, 2880, 12288 },
                                             StftSize { 22050.0, 1323, 331, 1536 }),
                          [] (const auto& sizeInfo) { return "rate" + std::to_string ((int) sizeInfo.param.rate); });

TEST (StretchStft, oddBlockPutsTheUnscaledPeakAtTheMiddleSample)
{
    StretchStft stft;
    stft.configure (1, 1, 1323, 332);
    stft.setHop (331);
    // (1323 − 1)/2 = 661; equal window values at 660 and 662 show the window is symmetric about
    // that sample.
    EXPECT_EQ (stft.analysisPeak, 661);
    EXPECT_EQ (stft.getLatency(), 1323);
    EXPECT_NEAR (stft.synthesisWindow[660], stft.synthesisWindow[662], 1.0e-6f);
}

TEST (StretchStft, fftLengthsAreTwoThreeOrFiveTimesAPowerOfTwo)
{
    // Tries blocks 2, 39, 76, … up to 19999. After dividing once by 3 and once by 5 where they
    // divide, the remainder must be a power of two, which length & (length − 1) == 0 tests.
    for (uint64_t block = 2; block < 20000; block += 37)
    {
        auto length = StretchStft::fftLengthFor (block);
        ASSERT_GE (length, block) << block;
        for (const auto factor : { 3u, 5u })
            if (length % factor == 0)
                length /= factor;
        ASSERT_EQ (length & (length - 1), 0u) << block;
    }
}
} // namespace stretchstfttest
