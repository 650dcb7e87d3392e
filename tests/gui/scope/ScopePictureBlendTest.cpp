#include "gui/scope/ScopePictureBlend.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace scopepictureblendtest
{
namespace
{
// A premultiplied picture of random pixels, the given share of them clear.
juce::Image randomPicture (juce::Random& random, int w, int h, int clearPercent = 25)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            if (random.nextInt (100) < clearPercent)
                continue;
            const auto a = (juce::uint8) random.nextInt (256);
            const auto channel = [&random, a] { return (juce::uint8) random.nextInt (a + 1); };
            auto* p = reinterpret_cast<juce::PixelARGB*> (data.getPixelPointer (x, y));
            p->setARGB (a, channel(), channel(), channel());
        }
    return image;
}

int largestChannelStep (juce::PixelARGB a, juce::PixelARGB b)
{
    return juce::jmax (std::abs (a.getAlpha() - b.getAlpha()), std::abs (a.getRed() - b.getRed()),
                       std::abs (a.getGreen() - b.getGreen()), std::abs (a.getBlue() - b.getBlue()));
}

// The largest channel step between two images of one size.
int largestStepBetween (const juce::Image& a, const juce::Image& b)
{
    int worst = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            worst = juce::jmax (worst, largestChannelStep (a.getPixelAt (x, y).getPixelARGB(), b.getPixelAt (x, y).getPixelARGB()));
    return worst;
}

// The blend against the framework's own drawing of the picture at the same
// opacity, clipped to the same area: the same to the bit inside the area,
// nothing touched outside it, for a clip of one rectangle or of several
// (side by side and apart), at the device scales a screen has, for a
// picture a quarter clear and one nearly all clear (long clear stretches
// between its pixels). An area reaching past the images is cut to them.
TEST (ScopePictureBlend, MatchesTheRenderersBlendAtEachOpacity)
{
    constexpr int w = 48, h = 32; // at scale 1
    const std::vector<juce::Rectangle<int>> areas[] = { { { 5, 3, 30, 20 } }, { { 0, 0, w, h } }, { { 40, 25, 30, 30 } },
                                                        { { 2, 2, 10, 8 }, { 12, 2, 10, 8 }, { 2, 10, 20, 6 }, { 30, 5, 6, 6 } } };
    juce::Random random (46);
    for (const auto scale : { 1, 2 })
        for (const auto opacity : { 1.0f, 0.995f, 0.99f, 0.35f, 0.1f, 0.004f, 0.0f })
            for (const auto& rectangles : areas)
                for (const auto clearPercent : { 25, 95 })
            {
                juce::RectangleList<int> area;
                for (const auto& r : rectangles)
                    area.addWithoutMerging (r);
                SCOPED_TRACE (juce::String (scale) + "x " + juce::String (opacity) + " " + area.getBounds().toString() + " "
                              + juce::String (clearPercent) + "% clear");
                const auto src = randomPicture (random, w * scale, h * scale, clearPercent);
                const auto base = randomPicture (random, w * scale, h * scale);
                auto expected = base.createCopy();
                {
                    juce::Graphics g (expected);
                    g.addTransform (juce::AffineTransform::scale ((float) scale));
                    g.reduceClipRegion (area);
                    g.addTransform (juce::AffineTransform::scale (1.0f / (float) scale));
                    g.setOpacity (opacity);
                    g.drawImageAt (src, 0, 0);
                }
                auto blended = base.createCopy();
                {
                    juce::Image::BitmapData dest (blended, juce::Image::BitmapData::readWrite);
                    const juce::Image::BitmapData source (src, juce::Image::BitmapData::readOnly);
                    scopeblend::blendOver (dest, source, area, scale, scopeblend::opacityLevel (opacity));
                }

                EXPECT_EQ (largestStepBetween (blended, expected), 0);
            }
}

// The blend through a clip's coverage against the framework's drawing of
// the picture at the same opacity with the same clip: a rounded rectangle
// (whose corners and edges cover pixels in part) met with rectangles, at
// both device scales. The same to the bit everywhere.
TEST (ScopePictureBlend, MatchesTheRenderersBlendThroughARoundedClip)
{
    constexpr int w = 60, h = 40; // at scale 1
    struct ClipCase
    {
        juce::Rectangle<float> rounded;
        float corner;
        std::vector<juce::Rectangle<int>> rectangles;
    };
    const ClipCase clips[] = { { { 0.0f, 0.0f, 60.0f, 40.0f }, 14.0f, { { 0, 0, w, h } } },
                               { { 3.5f, 2.25f, 50.0f, 33.0f }, 9.0f, { { 0, 0, 30, 20 }, { 30, 0, 30, 20 }, { 10, 28, 40, 12 } } },
                               { { 2.0f, 2.0f, 56.0f, 36.0f }, 14.0f, { { 0, 0, 16, 16 }, { 44, 24, 16, 16 }, { 20, 2, 8, 30 } } } };
    juce::Random random (4606);
    for (const auto scale : { 1, 2 })
        for (const auto opacity : { 1.0f, 0.99f, 0.35f, 0.004f })
            for (const auto& clip : clips)
            {
                juce::RectangleList<int> area;
                for (const auto& r : clip.rectangles)
                    area.addWithoutMerging (r);
                SCOPED_TRACE (juce::String (scale) + "x " + juce::String (opacity) + " " + clip.rounded.toString());
                const auto src = randomPicture (random, w * scale, h * scale);
                const auto base = randomPicture (random, w * scale, h * scale, 0);
                juce::Path outline;
                outline.addRoundedRectangle (clip.rounded, clip.corner);
                auto expected = base.createCopy();
                {
                    juce::Graphics g (expected);
                    g.addTransform (juce::AffineTransform::scale ((float) scale));
                    g.reduceClipRegion (outline);
                    g.reduceClipRegion (area);
                    g.addTransform (juce::AffineTransform::scale (1.0f / (float) scale));
                    g.setOpacity (opacity);
                    g.drawImageAt (src, 0, 0);
                }
                // The clip built as the renderer builds it.
                const juce::Rectangle<int> bounds (w * scale, h * scale);
                juce::EdgeTable rounded (juce::RectangleList<int> { bounds });
                rounded.clipToEdgeTable (juce::EdgeTable (bounds, outline, juce::AffineTransform::scale ((float) scale)));
                juce::RectangleList<int> scaled, outside (bounds);
                for (const auto& r : area)
                    scaled.add (r * scale);
                if (outside.subtract (scaled))
                    for (const auto& r : outside)
                        rounded.excludeRectangle (r);
                juce::EdgeTable table (bounds);
                table.clipToEdgeTable (rounded);

                auto blended = base.createCopy();
                {
                    juce::Image::BitmapData dest (blended, juce::Image::BitmapData::readWrite);
                    const juce::Image::BitmapData source (src, juce::Image::BitmapData::readOnly);
                    scopeblend::blendThroughClip (dest, source, table, scopeblend::opacityLevel (opacity));
                }

                EXPECT_EQ (largestStepBetween (blended, expected), 0);
            }
}
} // namespace
} // namespace scopepictureblendtest
