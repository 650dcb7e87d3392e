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

                int worst = 0;
                for (int y = 0; y < h * scale; ++y)
                    for (int x = 0; x < w * scale; ++x)
                        worst = juce::jmax (worst, largestChannelStep (blended.getPixelAt (x, y).getPixelARGB(),
                                                                       expected.getPixelAt (x, y).getPixelARGB()));
                EXPECT_EQ (worst, 0);
            }
}
} // namespace
} // namespace scopepictureblendtest
