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
} // namespace
} // namespace scopeimagetilestest
