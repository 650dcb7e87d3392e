#include "gui/foundation/ArtworkCache.h"

#include <gtest/gtest.h>

#include <vector>

namespace artworkcachetest
{
namespace
{
// Artwork with gradients, anti-aliased curves and thin lines: what a cached
// picture must reproduce pixel for pixel.
void drawArtwork (juce::Graphics& g)
{
    g.setGradientFill ({ juce::Colour (0xffc4c7cb), 0.0f, 0.0f, juce::Colour (0xffa8abb0), 0.0f, 60.0f, false });
    g.fillRect (0, 0, 90, 60);
    g.setColour (juce::Colours::black.withAlpha (0.3f));
    g.fillRoundedRectangle (7.3f, 5.6f, 50.0f, 31.4f, 9.0f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x42));
    g.drawLine (10.0f, 40.5f, 80.0f, 44.0f, 1.2f);
    g.setColour (juce::Colours::orange);
    g.drawText ("ON", juce::Rectangle<int> (50, 30, 30, 14), juce::Justification::centred, true);
}

// Paints into an image of the area's size times scale, at the area's place,
// with the given context transform applied first, as a window would.
juce::Image paintAt (int scale, juce::Point<int> origin, const std::function<void (juce::Graphics&)>& paint)
{
    juce::Image image (juce::Image::ARGB, 100 * scale, 80 * scale, true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale ((float) scale));
    g.setOrigin (origin);
    paint (g);
    return image;
}

int differingPixels (const juce::Image& a, const juce::Image& b)
{
    int n = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            n += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
    return n;
}

TEST (ArtworkCache, BlitsTheSamePixelsAsDrawingAtWholeScales)
{
    for (const auto scale : { 1, 2, 3 })
    {
        SCOPED_TRACE (scale);
        const juce::Point<int> origin (5, 7);
        const auto direct = paintAt (scale, origin, drawArtwork);
        ArtworkCache cache;
        for (int round = 0; round < 2; ++round)
        {
            const auto cached = paintAt (scale, origin, [&cache] (juce::Graphics& g)
                                         { cache.draw (g, { 0, 0, 90, 60 }, 0, true, drawArtwork); });
            EXPECT_EQ (differingPixels (direct, cached), 0);
        }
    }
}

TEST (ArtworkCache, RendersAgainOnlyWhenAreaScaleOrKeyChange)
{
    ArtworkCache cache;
    int renders = 0;
    const auto counting = [&renders] (juce::Graphics& g) { ++renders; drawArtwork (g); };
    struct Step { int scale; juce::Rectangle<int> area; juce::uint64 key; int rendersAfter; };
    const Step steps[] = {
        { 1, { 0, 0, 90, 60 }, 0, 1 },  // first paint
        { 1, { 0, 0, 90, 60 }, 0, 1 },  // unchanged: blit only
        { 2, { 0, 0, 90, 60 }, 0, 2 },  // scale
        { 2, { 0, 0, 90, 60 }, 0, 2 },
        { 2, { 0, 0, 80, 60 }, 0, 3 },  // resize
        { 2, { 0, 0, 80, 60 }, 1, 4 },  // the state shown
        { 2, { 0, 0, 80, 60 }, 1, 4 },
    };
    for (const auto& step : steps)
    {
        paintAt (step.scale, {}, [&] (juce::Graphics& g) { cache.draw (g, step.area, step.key, true, counting); });
        EXPECT_EQ (renders, step.rendersAfter);
    }
    cache.invalidate();
    paintAt (2, {}, [&] (juce::Graphics& g) { cache.draw (g, { 0, 0, 80, 60 }, 1, true, counting); });
    EXPECT_EQ (renders, 5);
}

// Under a clip (a repaint of part of the component) the blit gives the
// pixels the framework's blit of the whole picture gives: inside the clip
// the picture, outside it the untouched image.
TEST (ArtworkCache, ClippedBlitMatchesTheWholePictureBlit)
{
    struct Case { const char* name; std::vector<juce::Rectangle<int>> clip; };
    const Case cases[] = {
        { "inside", { { 20, 10, 30, 17 } } },
        { "across the edge", { { 70, 40, 40, 30 } } },
        { "two apart", { { 3, 2, 11, 9 }, { 41, 33, 25, 12 } } },
        { "outside", { { 92, 62, 5, 5 } } },
        { "everything", { { 0, 0, 100, 80 } } },
    };
    const auto wholeBlit = [] (juce::Graphics& g, const juce::Image& picture, int scale) {
        g.drawImageTransformed (picture, juce::AffineTransform::scale (1.0f / (float) scale));
    };
    for (const auto& c : cases)
        for (const auto scale : { 1, 2, 3 })
            for (const auto opaque : { true, false })
            {
                SCOPED_TRACE (juce::String (c.name) + " at " + juce::String (scale) + (opaque ? " opaque" : " clear"));
                juce::RectangleList<int> clip;
                for (const auto& r : c.clip)
                    clip.add (r);
                juce::Image picture (opaque ? juce::Image::RGB : juce::Image::ARGB, 90 * scale, 60 * scale, true);
                {
                    juce::Graphics pg (picture);
                    pg.addTransform (juce::AffineTransform::scale ((float) scale));
                    drawArtwork (pg);
                }
                const auto underneath = [] (juce::Graphics& g) { g.fillAll (juce::Colour (0xff203040)); };
                const auto expected = paintAt (scale, {}, [&] (juce::Graphics& g) {
                    underneath (g);
                    g.reduceClipRegion (clip);
                    wholeBlit (g, picture, scale);
                });
                ArtworkCache cache;
                const auto cached = paintAt (scale, {}, [&] (juce::Graphics& g) {
                    underneath (g);
                    g.reduceClipRegion (clip);
                    cache.draw (g, { 0, 0, 90, 60 }, 0, opaque, drawArtwork);
                });
                EXPECT_EQ (differingPixels (expected, cached), 0);
            }
}

// A placed picture lands where the placed artwork does: to the pixel under
// a whole-pixel shift, and within resampling's reach under a small rotation
// (the picture is resampled where the artwork would have been drawn anew).
TEST (ArtworkCache, PlacedPictureFollowsThePlacement)
{
    // Under the rotation only edge pixels may differ by more than the
    // tolerance: at most a hundredth of the artwork's pixels.
    struct Case { const char* name; juce::AffineTransform placement; float maxDifferingShare; int tolerance; };
    const Case cases[] = {
        { "shift", juce::AffineTransform::translation (6.0f, 4.0f), 0.0f, 0 },
        { "rotation", juce::AffineTransform::rotation (-0.04f, 45.0f, 60.0f).translated (0.0f, 1.2f), 0.01f, 40 },
    };
    for (const auto& c : cases)
        for (const auto scale : { 1, 2 })
        {
            SCOPED_TRACE (juce::String (c.name) + " at " + juce::String (scale));
            const auto direct = paintAt (scale, {}, [&c] (juce::Graphics& g) {
                g.addTransform (c.placement);
                drawArtwork (g);
            });
            ArtworkCache cache;
            const auto cached = paintAt (scale, {}, [&] (juce::Graphics& g) {
                cache.draw (g, { 0, 0, 90, 60 }, 0, false, drawArtwork, c.placement);
            });
            EXPECT_TRUE (cache.holdsPicture());
            int far = 0;
            for (int y = 0; y < direct.getHeight(); ++y)
                for (int x = 0; x < direct.getWidth(); ++x)
                {
                    const auto a = direct.getPixelAt (x, y), b = cached.getPixelAt (x, y);
                    const auto d = juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                                               std::abs (a.getBlue() - b.getBlue()), std::abs (a.getAlpha() - b.getAlpha()));
                    far += d > c.tolerance ? 1 : 0;
                }
            EXPECT_LE (far, (int) (c.maxDifferingShare * (float) (90 * 60 * scale * scale)));
        }
}

TEST (ArtworkCache, DrawsDirectlyAtAScaleBetweenWholeNumbers)
{
    ArtworkCache cache;
    int renders = 0;
    const auto counting = [&renders] (juce::Graphics& g) { ++renders; drawArtwork (g); };
    for (int i = 0; i < 3; ++i)
    {
        juce::Image image (juce::Image::ARGB, 150, 120, true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (1.5f));
        cache.draw (g, { 0, 0, 90, 60 }, 0, true, counting);
    }
    EXPECT_EQ (renders, 3);
    EXPECT_FALSE (cache.holdsPicture());
}
} // namespace
} // namespace artworkcachetest
