/*
 * Checks ScopeMagnitudeFft against JUCE's frequency-only complex FFT. A seeded noisy block of each
 * order is transformed both ways and compared over the lower half of the bins. A cosine placed
 * exactly on one bin must give a known height in that bin and nothing beside it.
 */
#include "gui/scope/ScopeMagnitudeFft.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>

namespace scopemagnitudeffttest
{
namespace
{
// The framework's magnitude transform of the same block, treated as complex.
std::vector<float> referenceMagnitudes (const std::vector<float>& block, int order)
{
    juce::dsp::FFT fft (order);
    // JUCE's frequency-only transform needs a buffer twice the block length; the real block fills
    // the first half and the rest stays zero.
    std::vector<float> work (2 * block.size(), 0.0f);
    std::copy (block.begin(), block.end(), work.begin());
    fft.performFrequencyOnlyForwardTransform (work.data(), true);
    // Only bins 0 to size/2 - 1 are kept, the range the test compares.
    work.resize (block.size() / 2);
    return work;
}

std::vector<float> makeBlock (int size, juce::Random& random)
{
    std::vector<float> block ((size_t) size);
    for (int n = 0; n < size; ++n)
        block[(size_t) n] = 0.6f * (float) std::sin (0.37 * n) + 0.2f * (float) std::cos (2.9 * n) + 0.1f * (random.nextFloat() - 0.5f) + 0.05f;
    return block;
}

TEST (ScopeMagnitudeFft, MatchesTheComplexTransformBinForBin)
{
    juce::Random random (7);
    for (const auto order : { 1, 2, 5, 11, 12 })
    {
        const auto block = makeBlock (1 << order, random);
        const auto expected = referenceMagnitudes (block, order);

        ScopeMagnitudeFft fft (order);
        ASSERT_EQ (fft.getSize(), 1 << order);
        auto data = block;
        fft.performMagnitudes (data.data());

        // The tolerance scales with the largest reference bin (2e-5 of it), plus a 1e-6 floor so
        // bins near zero still pass.
        const auto largest = *std::max_element (expected.begin(), expected.end());
        for (size_t k = 0; k < expected.size(); ++k)
            ASSERT_NEAR (data[k], expected[k], 2.0e-5f * largest + 1.0e-6f) << "order " << order << ", bin " << k;
    }
}

TEST (ScopeMagnitudeFft, PutsASineInItsBinWithHalfTheBlockTimesItsAmplitude)
{
    // Bin 93 of 2048 gets a whole number of cycles, so there is no leakage: amplitude 0.5 times
    // 2048/2 gives 512 in bin 93 and zero in bin 94 and in the DC bin.
    constexpr int order = 11, size = 1 << order, bin = 93;
    std::vector<float> block (size);
    for (int n = 0; n < size; ++n)
        block[(size_t) n] = 0.5f * (float) std::cos (juce::MathConstants<double>::twoPi * bin * n / size);

    ScopeMagnitudeFft fft (order);
    fft.performMagnitudes (block.data());
    EXPECT_NEAR (block[bin], 0.5f * size / 2, 0.01f);
    EXPECT_NEAR (block[bin + 1], 0.0f, 0.01f);
    EXPECT_NEAR (block[0], 0.0f, 0.01f);
}
} // namespace
} // namespace scopemagnitudeffttest
