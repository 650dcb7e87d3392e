/*
 * Checks the image and path helpers in headerart that prepare the header artwork. These cut the
 * symbol off a logo at a gap, trim an image to its visible pixels, tint it, build the beat wave
 * path and apply grain. Each helper is called on small synthetic images or rectangles and its
 * output is measured directly, so each rule is seen in isolation.
 */
#include "gui/header/HeaderArtwork.h"
#include "gui/support/GuiTestSupport.h"

#include <gtest/gtest.h>

namespace headerartworktest
{
namespace
{
// A 100 px wide logo, opaque except for the clear columns [gapStart, gapEnd).
juce::Image logoWithGap (int gapStart, int gapEnd)
{
    juce::Image image (juce::Image::ARGB, 100, 20, true);
    image.clear ({ 0, 0, 100, 20 }, juce::Colours::red);
    // When gapEnd is not past gapStart, the logo stays solid with no gap.
    if (gapEnd > gapStart)
        image.clear ({ gapStart, 0, gapEnd - gapStart, 20 }, juce::Colours::transparentBlack);
    return image;
}

// A gap of clear columns and the width extractSymbol should return: the columns left of the gap
// when it cuts, or all 100 when it does not.
struct GapCase
{
    const char* name;
    int gapStart, gapEnd, symbolWidth;
};

class SymbolExtraction : public ::testing::TestWithParam<GapCase> {};

TEST_P (SymbolExtraction, CutsAtAWideGapInTheMiddle)
{
    const auto& c = GetParam();
    // Reading the table, a gap from 30 to 40 cuts at 30. Gaps starting at 15 or running to 95 lie
    // too near an edge and are ignored. A one-column gap is too narrow, while two columns cut at
    // 50.
    EXPECT_EQ (headerart::extractSymbol (logoWithGap (c.gapStart, c.gapEnd)).getWidth(), c.symbolWidth);
}

INSTANTIATE_TEST_SUITE_P (Table, SymbolExtraction, ::testing::Values (
    GapCase { "gapFrom30To40Percent", 30, 40, 30 },
    GapCase { "gapInTheFirstFifth", 15, 40, 100 },
    GapCase { "gapIntoTheLastTenth", 60, 95, 100 },
    GapCase { "gapTooNarrow", 50, 51, 100 },
    GapCase { "gapOfTwoPercent", 50, 52, 50 },
    GapCase { "noGap", 0, 0, 100 }),
    [] (const testing::TestParamInfo<GapCase>& p) { return std::string (p.param.name); });

TEST (HeaderArtwork, TrimAndTintKeepTheSourceAlpha)
{
    juce::Image logo (juce::Image::ARGB, 30, 20, true);
    logo.clear ({ 5, 4, 10, 8 }, juce::Colours::blue);
    logo.setPixelAt (20, 15, juce::Colours::blue.withAlpha ((juce::uint8) 8));   // too faint to count
    logo.setPixelAt (14, 11, juce::Colours::blue.withAlpha ((juce::uint8) 128));
    // Only the alpha-8 pixel falls below the visibility cut, so the bounds are the 10 × 8 block at
    // (5, 4). The half-alpha pixel at (14, 11) is that block's bottom-right corner and sits at (9,
    // 7) after trimming.
    const auto trimmed = headerart::trimToVisible (logo);
    EXPECT_EQ (trimmed.getBounds(), juce::Rectangle<int> (0, 0, 10, 8));

    const auto tinted = headerart::makeTintedImage (trimmed, juce::Colour (0xfff08530));
    ASSERT_EQ (tinted.getBounds(), trimmed.getBounds());
    EXPECT_EQ (tinted.getPixelAt (0, 0), juce::Colour (0xfff08530));
    // Tinting replaces the colour but keeps each pixel's alpha, so that corner stays near 128
    // while taking the tint's red.
    EXPECT_NEAR (tinted.getPixelAt (9, 7).getAlpha(), 128, 1);
    EXPECT_NEAR (tinted.getPixelAt (9, 7).getRed(), 0xf0, 2);
    // A fully clear pixel stays fully clear, whatever the tint.
    EXPECT_EQ (headerart::makeTintedImage (logo, juce::Colours::white).getPixelAt (0, 0), juce::Colour (0x00000000));
    // A null image gives a null result rather than an empty picture.
    EXPECT_FALSE (headerart::makeTintedImage ({}, juce::Colours::white).isValid());
}

TEST (HeaderArtwork, WaveFollowsTheTableAndSwellsWithThePulse)
{
    const juce::Rectangle<float> area (10.0f, 20.0f, 100.0f, 16.0f);
    const auto atRest = headerart::makeWavePath (area, 0.5f, false, 1.0f, 0.3);
    // The area's centre line is at y = 28 with half-height 8, so at rest the peak reaches halfway,
    // to 24. This holds even with a pulse of 1 and a phase of 0.3 passed, so those only apply on a
    // beat.
    EXPECT_NEAR (atRest.getBounds().getY(), 28.0f - 8.0f * 0.5f, 1e-3f) << "the peak v = 1 at half height";
    EXPECT_NEAR (atRest.getBounds().getX(), 10.0f, 1e-3f);
    // The path spans the whole width of the area, from 10 to 110.
    EXPECT_NEAR (atRest.getBounds().getRight(), 110.0f, 1e-3f);

    const auto onBeat = headerart::makeWavePath (area, 0.5f, true, 1.0f, 0.0);
    // Full amplitude, the peak (point 6) wobbled by 1 + 0.1 sin (10.2).
    EXPECT_NEAR (onBeat.getBounds().getY(), 28.0f - 8.0f * (1.0f + 0.1f * (float) std::sin (10.2)), 0.05f);
}

TEST (HeaderArtwork, GrainIsFixedToHeaderPixels)
{
    juce::Image a (juce::Image::ARGB, 40, 20, true);
    a.clear (a.getBounds(), juce::Colour (0xfff08530));
    auto b = a.createCopy(), c = a.createCopy();
    // Same seed and strength throughout; c differs only in its x origin, 101 instead of 100.
    headerart::applyGrainAlpha (a, 17441, 0.38f, 100, 50);
    headerart::applyGrainTone (a, 17441, 0.38f, 100, 50);
    headerart::applyGrainAlpha (b, 17441, 0.38f, 100, 50);
    headerart::applyGrainTone (b, 17441, 0.38f, 100, 50);
    headerart::applyGrainAlpha (c, 17441, 0.38f, 101, 50);
    headerart::applyGrainTone (c, 17441, 0.38f, 101, 50);

    int differences = 0, shiftedDifferences = 0, minAlpha = 255;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
        {
            differences += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
            if (x + 1 < 40)
                shiftedDifferences += a.getPixelAt (x + 1, y) != c.getPixelAt (x, y) ? 1 : 0;
            minAlpha = juce::jmin (minAlpha, (int) a.getPixelAt (x, y).getAlpha());
        }
    EXPECT_EQ (differences, 0) << "same seed and origin, same grain";
    EXPECT_EQ (shiftedDifferences, 0) << "moving the origin moves the image over a fixed grain";
    EXPECT_LT (minAlpha, 255) << "the grain thins the ink";
    EXPECT_GE (minAlpha, 127) << "never below half";
}
} // namespace
} // namespace headerartworktest
