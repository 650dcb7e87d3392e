#include "gui/scope/ScopeImageTiles.h"

#include <gtest/gtest.h>

namespace scopeimagetilestest
{
namespace
{
// The 16 px tiles of a 96 x 64 picture (component pixels) that a few marks
// fall in, at the device scales a screen has: the list covers those tiles,
// nothing else, and a clear picture gives none.
TEST (ScopeImageTiles, CoverExactlyTheTilesThatHoldPixels)
{
    struct Mark { int x, y; juce::uint8 alpha; };
    const Mark marks[] = { { 0, 0, 255 }, { 17, 3, 1 }, { 40, 50, 90 }, { 95, 63, 200 } };
    const juce::Rectangle<int> expectedTiles[] = { { 0, 0, 16, 16 }, { 16, 0, 16, 16 }, { 32, 48, 16, 16 }, { 80, 48, 16, 16 } };

    for (const auto scale : { 1, 2 })
    {
        SCOPED_TRACE (scale);
        juce::Image image (juce::Image::ARGB, 96 * scale, 64 * scale, true);
        EXPECT_TRUE (scopetiles::occupiedTiles (image, scale, { 0, 0, 96, 64 }).isEmpty());

        for (const auto& m : marks)
            image.setPixelAt (m.x * scale + scale - 1, m.y * scale, juce::Colours::white.withAlpha (m.alpha));
        const auto tiles = scopetiles::occupiedTiles (image, scale, { 0, 0, 96, 64 });

        juce::RectangleList<int> expected;
        for (const auto& t : expectedTiles)
            expected.add (t);
        auto missing = expected;
        missing.subtract (tiles);
        auto extra = tiles;
        extra.subtract (expected);
        EXPECT_TRUE (missing.isEmpty());
        EXPECT_TRUE (extra.isEmpty());

        // A region leaves out what lies outside it.
        const auto inside = scopetiles::occupiedTiles (image, scale, { 32, 32, 64, 32 });
        EXPECT_FALSE (inside.containsRectangle ({ 0, 0, 16, 16 }));
        EXPECT_TRUE (inside.containsRectangle ({ 32, 48, 16, 16 }));
    }
}

// A cleared area of a picture is transparent and nothing else changes; an
// area reaching past the picture is cut to it.
TEST (ScopeImageTiles, ClearingAnAreaLeavesTheRestAlone)
{
    juce::Image image (juce::Image::ARGB, 40, 30, false);
    image.clear (image.getBounds(), juce::Colour (0x80402010));
    const auto filled = image.getPixelAt (0, 0).getARGB();
    scopetiles::clearArea (image, { 30, 10, 20, 5 });
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
        {
            const auto inside = x >= 30 && y >= 10 && y < 15;
            ASSERT_EQ (image.getPixelAt (x, y).getARGB(), inside ? 0u : filled) << x << ", " << y;
        }
}

// An opaque ARGB picture blitted through its RGB view gives the pixels the
// picture itself gives, onto an ARGB and an RGB image, whole, clipped to a
// rounded outline and at an offset, at both device scales; later changes
// of the picture show through the view.
TEST (ScopeImageTiles, AnOpaqueViewBlitsThePicturesPixels)
{
    struct BlitCase
    {
        juce::Image::PixelFormat destFormat;
        int scale;
        bool rounded;
        juce::Point<int> at;
    };
    const BlitCase cases[] = { { juce::Image::ARGB, 1, false, { 0, 0 } }, { juce::Image::ARGB, 2, true, { 3, 5 } },
                               { juce::Image::RGB, 1, true, { 7, 2 } }, { juce::Image::RGB, 2, false, { 1, 1 } } };
    juce::Random random (4612);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.destFormat == juce::Image::ARGB ? "ARGB " : "RGB ") + juce::String (c.scale) + "x");
        juce::Image picture (juce::Image::ARGB, 40 * c.scale, 30 * c.scale, false);
        const auto view = scopetiles::opaqueView (picture);
        for (int y = 0; y < picture.getHeight(); ++y)
            for (int x = 0; x < picture.getWidth(); ++x)
                picture.setPixelAt (x, y, juce::Colour ((juce::uint32) random.nextInt() | 0xff000000u));

        const auto blit = [&c] (const juce::Image& source) {
            juce::Image dest (c.destFormat, 60 * c.scale, 50 * c.scale, true);
            juce::Graphics g (dest);
            g.addTransform (juce::AffineTransform::scale ((float) c.scale));
            if (c.rounded)
            {
                juce::Path outline;
                outline.addRoundedRectangle (c.at.toFloat().x + 0.5f, (float) c.at.y, 39.0f, 29.5f, 9.0f);
                g.reduceClipRegion (outline);
            }
            g.drawImageTransformed (source, juce::AffineTransform::scale (1.0f / (float) c.scale).translated (c.at.toFloat()));
            return dest;
        };
        const auto expected = blit (picture);
        const auto viaView = blit (view);
        int differing = 0;
        for (int y = 0; y < expected.getHeight(); ++y)
            for (int x = 0; x < expected.getWidth(); ++x)
                differing += expected.getPixelAt (x, y) == viaView.getPixelAt (x, y) ? 0 : 1;
        EXPECT_EQ (differing, 0);
        EXPECT_EQ (viaView.getPixelAt (c.at.x * c.scale + 20, c.at.y * c.scale + 20).getARGB(),
                   picture.getPixelAt (20, 20).getARGB());
    }
}
} // namespace
} // namespace scopeimagetilestest
