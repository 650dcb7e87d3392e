/*
 * Paints the retro screen pieces onto plain images and checks their pixels. The tests cover the
 * shared seeded 128 x 128 noise image and usableCornerRadius's limits. They also cover
 * drawScreenFrame's glass and content rectangles, scanline pitch, and overlays that skip small
 * glass and obey KD_SCREEN_SCANLINES and KD_SCREEN_NOISE. Others check grain anchored to the
 * glass, static that drifts with time, and text runs that skip empty or tiny rectangles, stay
 * inside the clip and glow only for values. ScopedEnvironmentVariable sets a variable for one
 * scope, so later paints see the default again.
 */
#include "gui/foundation/RetroScreenPainter.h"
#include "gui/support/GuiTestSupport.h"

#include <gtest/gtest.h>

namespace retroscreenpaintertest
{
namespace
{
// Starts from a black image so any drawn pixel shows as a departure from black.
juce::Image paintOnBlack (int w, int h, const std::function<void (juce::Graphics&)>& paint)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::black);
    paint (g);
    return image;
}

// The green channel stands in for a grey level; the first-row check shows noise pixels have equal
// channels.
int grey (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y).getGreen(); }

// Values worked out by hand from the drand48 recurrence with seed 0x4c7d12a1:
// the top byte of each new 48-bit state.
TEST (ScreenNoiseImage, IsTheSeededSequenceRowByRow)
{
    const auto& noise = getScreenNoiseImage();
    ASSERT_EQ (noise.getWidth(), 128);
    ASSERT_EQ (noise.getHeight(), 128);
    // Pins the start of row 0 and the row's last pixel, the start of row 1 (rows continue the
    // sequence), and points deep in the image.
    const int firstRow[] = { 155, 146, 252, 30, 72, 2 };
    for (int x = 0; x < 6; ++x)
        EXPECT_EQ (noise.getPixelAt (x, 0), juce::Colour ((juce::uint8) firstRow[x], (juce::uint8) firstRow[x], (juce::uint8) firstRow[x])) << x;
    EXPECT_EQ (grey (noise, 127, 0), 91);
    EXPECT_EQ (grey (noise, 0, 1), 213);
    EXPECT_EQ (grey (noise, 5, 90), 144);
    EXPECT_EQ (grey (noise, 127, 127), 11);
    EXPECT_EQ (&getScreenNoiseImage(), &noise) << "made once and shared";
}

struct RadiusCase
{
    juce::Rectangle<float> rect;
    float wanted, expected;
};

class UsableCornerRadius : public ::testing::TestWithParam<RadiusCase> {};

TEST_P (UsableCornerRadius, LimitedByHalfTheShortSide)
{
    const auto& c = GetParam();
    EXPECT_FLOAT_EQ (usableCornerRadius (c.rect, c.wanted), c.expected);
}

// From the rows, the limit is half the short side minus 0.5: 14 x 14 gives 6.5 and 40 x 4 gives
// 1.5. A negative wish or a zero-width rectangle gives 0, and a radius already within the limit, 9
// of 9.5, is kept.
INSTANTIATE_TEST_SUITE_P (Table, UsableCornerRadius, ::testing::Values (
    RadiusCase { { 0, 0, 20, 20 }, 9.0f, 9.0f },
    RadiusCase { { 0, 0, 14, 14 }, 7.0f, 6.5f },
    RadiusCase { { 0, 0, 40, 4 }, 3.0f, 1.5f },
    RadiusCase { { 0, 0, 40, 40 }, -1.0f, 0.0f },
    RadiusCase { { 0, 0, 0, 40 }, 5.0f, 0.0f }));

TEST (ScreenFrame, GlassAndContentRectangles)
{
    ScreenStyle style;
    ScreenFrame frame;
    const auto image = paintOnBlack (120, 60, [&] (juce::Graphics& g) { frame = drawScreenFrame (g, { 10, 5, 100, 50 }, style); });
    guitest::saveSnapshot (image, "screen-frame");
    // The glass is the 100 x 50 frame inset by 3 on each side, and the content is the glass inset
    // by 9 more.
    EXPECT_EQ (frame.glass, juce::Rectangle<float> (13, 8, 94, 44));
    EXPECT_EQ (frame.content, juce::Rectangle<float> (22, 17, 76, 26));
    // Light bezel ring, dark glass.
    EXPECT_GT (guitest::measureRegion (image, { 11, 30, 1, 4 }).mean.getPerceivedBrightness(), 0.6f);
    EXPECT_LT (guitest::measureRegion (image, { 40, 25, 30, 10 }).mean.getPerceivedBrightness(), 0.1f);

    juce::Image small (juce::Image::ARGB, 8, 8, true);
    juce::Graphics smallGraphics (small);
    const auto tiny = drawScreenFrame (smallGraphics, { 0, 0, 4, 4 }, style);
    // A 4 x 4 frame is too small for the insets, so the glass collapses to zero size at (3, 3) and
    // the content has width 0.
    EXPECT_EQ (tiny.glass, juce::Rectangle<float> (3, 3, 0, 0));
    EXPECT_EQ (tiny.content.getWidth(), 0.0f);
}

TEST (ScreenOverlays, ScanlinesEveryPitchOrEveryTwoPixels)
{
    // Paints 0.5-alpha scanlines on white and lists the rows 10..19 whose pixel at x 20 is darker
    // than 250.
    const auto rowsDarkened = [] (int spacing)
    {
        ScreenStyle style;
        style.scanlineSpacing = spacing;
        style.scanlineAlpha = 0.5f;
        juce::Image image (juce::Image::ARGB, 40, 40, true);
        {
            juce::Graphics g (image);
            g.fillAll (juce::Colours::white);
            drawScanlines (g, { 0, 0, 40, 40 }, style);
        }
        std::vector<int> rows;
        for (int y = 10; y < 20; ++y)
            if (grey (image, 20, y) < 250)
                rows.push_back (y);
        return rows;
    };
    // A 1 px line at integer y covers half of rows y - 1 and y: pitch 4 leaves
    // pairs of rows every 4, pitch 1 or less gives a pair every 2.
    const auto four = rowsDarkened (4), one = rowsDarkened (1);
    // Within those ten rows, pitch 4 darkens five and pitch 1 darkens all ten.
    EXPECT_EQ (four.size(), 5u);
    EXPECT_EQ (one.size(), 10u);
}

TEST (ScreenOverlays, SmallGlassGetsNothingAndScanlinesFollowTheirVariable)
{
    ScreenStyle style;
    const auto overlay = [&style] (juce::Rectangle<float> glass)
    {
        return paintOnBlack (60, 60, [&] (juce::Graphics& g)
        {
            g.fillAll (juce::Colours::grey);
            drawScanlinesAndNoise (g, glass, style);
        });
    };
    // Untouched means every pixel still equals the grey fill exactly.
    const auto untouched = [] (const juce::Image& image) { return guitest::fractionAway (image, image.getBounds(), juce::Colours::grey, 0) == 0.0; };

    // Glass 7 px wide or 7 px high gets no overlay at all, while 40 x 40 glass does.
    EXPECT_TRUE (untouched (overlay ({ 10, 10, 7, 40 })));
    EXPECT_TRUE (untouched (overlay ({ 10, 10, 40, 7 })));
    EXPECT_FALSE (untouched (overlay ({ 10, 10, 40, 40 })));

    // Glare and vignette are turned off so that scanlines are the only overlay left, and the
    // variable set to "0" then leaves the image untouched.
    style.glareAlpha = 0.0f;
    style.vignetteAlpha = 0.0f;
    {
        guitest::ScopedEnvironmentVariable env ("KD_SCREEN_SCANLINES", juce::String ("0"));
        EXPECT_TRUE (untouched (overlay ({ 10, 10, 40, 40 })));
    }
    EXPECT_FALSE (untouched (overlay ({ 10, 10, 40, 40 }))) << "scanlines are on by default";
}

TEST (ScreenOverlays, NoiseIsAFixedGrainAlignedToTheGlass)
{
    ScreenStyle style;
    style.glareAlpha = 0.0f;
    style.vignetteAlpha = 0.0f;
    style.noiseAlpha = 0.5f;
    // The fractional x tests how the grain's anchor is rounded.
    const juce::Rectangle<float> glass (20.4f, 10.0f, 60.0f, 60.0f);
    const auto paint = [&]
    {
        // Scanlines are switched off inside each paint, so only the grain can change pixels.
        guitest::ScopedEnvironmentVariable scan ("KD_SCREEN_SCANLINES", juce::String ("0"));
        return paintOnBlack (100, 80, [&] (juce::Graphics& g) { drawScanlinesAndNoise (g, glass, style); });
    };

    EXPECT_EQ (guitest::fractionAway (paint(), { 25, 15, 50, 50 }, juce::Colours::black, 0), 0.0) << "no grain by default";
    guitest::ScopedEnvironmentVariable noise ("KD_SCREEN_NOISE", juce::String ("1"));
    const auto image = paint();
    const auto& grain = getScreenNoiseImage();
    // Anchored at (round (20.4), 10): image pixel (20 + i, 10 + j) shows grain (i, j).
    for (const auto& p : { juce::Point<int> (10, 10), juce::Point<int> (30, 5), juce::Point<int> (45, 50) })
        EXPECT_NEAR (grey (image, 20 + p.x, 10 + p.y), grey (grain, p.x, p.y) / 2, 2) << p.toString();
}

TEST (ScreenStatic, DriftsWithTimeAndHidesBelowThreshold)
{
    const auto& grain = getScreenNoiseImage();
    const auto at = [] (double t, float opacity)
    {
        return paintOnBlack (128, 128, [&] (juce::Graphics& g) { drawScreenStatic (g, { 0, 0, 128, 128 }, opacity, t); });
    };

    // At t 1 the anchor has moved (120, 90), so pixel (20, 20) shows grain (28, 58) after wrapping
    // by 128.
    const auto shifted = at (1.0, 1.0f);   // anchor moved by (120, 90)
    for (const auto& p : { juce::Point<int> (20, 20), juce::Point<int> (119, 89), juce::Point<int> (64, 100) })
        EXPECT_EQ (grey (shifted, p.x, p.y), grey (grain, (p.x - 120 + 128) % 128, (p.y - 90 + 128) % 128)) << p.toString();

    const auto still = at (0.0, 1.0f);
    EXPECT_EQ (grey (still, 40, 40), grey (grain, 40, 40));
    // At opacity 0.001 the static draws nothing at all.
    EXPECT_EQ (guitest::fractionAway (at (1.0, 0.001f), { 0, 0, 128, 128 }, juce::Colours::black, 0), 0.0);
}

TEST (ScreenText, RunsSkipEmptyOrTinyAndStayInsideTheClip)
{
    const juce::Colour phosphor (0xff46d6ca);
    const auto runImage = [&] (std::vector<ScreenTextRun> runs, juce::Rectangle<float> clip)
    {
        return paintOnBlack (120, 60, [&] (juce::Graphics& g) { drawScreenTextRuns (g, clip, runs); });
    };
    ScreenTextRun run;
    run.rect = { 10, 10, 100, 30 };
    run.text = "-12.5";
    run.size = 14.0f;
    run.colour = phosphor;
    run.glow = run.mono = run.bold = true;

    const auto full = runImage ({ run }, { 0, 0, 120, 60 });
    guitest::saveSnapshot (full, "screen-text");
    // More than 5% of the run's rectangle must differ from black by more than 30.
    EXPECT_GT (guitest::fractionAway (full, { 10, 10, 100, 30 }, juce::Colours::black, 30), 0.05);

    const auto clipped = runImage ({ run }, { 0, 0, 60, 60 });
    // With the clip ending at x 60, nothing at all may appear to its right.
    EXPECT_EQ (guitest::fractionAway (clipped, { 60, 0, 60, 60 }, juce::Colours::black, 0), 0.0);

    auto empty = run;
    empty.text = {};
    auto narrow = run;
    narrow.rect = { 10, 10, 1.5f, 30 };
    auto low = run;
    low.rect = { 10, 10, 100, 1.9f };
    // Empty text, a 1.5 px wide rectangle and a 1.9 px high rectangle are each skipped, leaving
    // the image all black.
    const auto skipped = runImage ({ empty, narrow, low }, { 0, 0, 120, 60 });
    EXPECT_EQ (guitest::fractionAway (skipped, skipped.getBounds(), juce::Colours::black, 0), 0.0);
}

TEST (ScreenText, ValueTextGlowsLabelDoesNot)
{
    const juce::Colour phosphor (0xff46d6ca);
    const juce::Rectangle<float> rect (10, 10, 100, 30);
    // Draws the same single-stroke glyph as a value or as a label, then counts faint pixels (grey
    // 1..39) in its rectangle.
    const auto glowShare = [&] (bool value)
    {
        const auto image = paintOnBlack (120, 60, [&] (juce::Graphics& g)
        {
            if (value)
                drawScreenText (g, rect, "I", 14.0f, phosphor);
            else
                drawScreenLabel (g, rect, "I", 14.0f, juce::Justification::centred, phosphor);
        });
        // Faint pixels (the glow) around the single stroke.
        int faint = 0;
        for (int y = 10; y < 40; ++y)
            for (int x = 10; x < 110; ++x)
            {
                const auto g = grey (image, x, y);
                faint += (g > 0 && g < 40) ? 1 : 0;
            }
        return faint;
    };
    // The value must have more than twice the label's faint pixels plus 10.
    EXPECT_GT (glowShare (true), 2 * glowShare (false) + 10);
}
} // namespace
} // namespace retroscreenpaintertest
