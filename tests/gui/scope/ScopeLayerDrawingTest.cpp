#include "gui/foundation/RoundStroke.h"
#include "gui/scope/ScopeLayerDrawing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace scopelayerdrawingtest
{
namespace
{
// A wavy history-like curve across a 200 x 90 area standing at (30, 20),
// as smooth cubics between points 4 px apart.
juce::Path wavyCurve (float amplitude)
{
    juce::Path path;
    path.startNewSubPath (30.0f, 40.0f);
    for (int i = 1; i <= 50; ++i)
    {
        const auto x = 30.0f + 4.0f * (float) i;
        const auto y = 40.0f + amplitude * std::sin (0.37f * (float) i) * std::sin (0.05f * (float) i);
        path.cubicTo (x - 2.7f, y - 0.8f, x - 1.3f, y + 0.6f, x, y);
    }
    return path;
}

// The curve closed along the area's bottom edge.
juce::Path areaUnder (const juce::Path& curve)
{
    auto area = curve;
    area.lineTo (230.0f, 110.0f);
    area.lineTo (30.0f, 110.0f);
    area.closeSubPath();
    return area;
}

int largestDifference (const juce::Image& a, const juce::Image& b)
{
    int largest = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            for (const auto d : { p.getAlpha() - q.getAlpha(), p.getRed() - q.getRed(), p.getGreen() - q.getGreen(),
                                  p.getBlue() - q.getBlue() })
                largest = std::max (largest, std::abs (d));
        }
    return largest;
}

// Draws into a picture of 260 x 130 component pixels at the scale, over a
// grey backdrop, the way the scope draws its pictures: the scale, then the
// clip, then the picture's origin.
juce::Image drawn (int scale, const juce::RectangleList<int>& clip, const std::function<void (juce::Graphics&)>& draw)
{
    juce::Image image (juce::Image::ARGB, 260 * scale, 130 * scale, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0x40808285));
    g.addTransform (juce::AffineTransform::scale ((float) scale));
    g.reduceClipRegion (clip);
    g.addTransform (juce::AffineTransform::translation (-6.0f, -4.0f));
    draw (g);
    return image;
}

// Filling and stroking within the path's bounds gives the pixels of the
// same fill and round stroke under the whole clip, at the device scales a
// screen has, whether the clip holds the whole path or cuts it at one side
// or into several pieces.
TEST (ScopeLayerDrawing, FillAndStrokeWithinBoundsMatchTheUnreducedClip)
{
    juce::RectangleList<int> pieces ({ 0, 0, 120, 130 });
    pieces.add ({ 150, 30, 110, 50 });
    const juce::RectangleList<int> clips[] { juce::RectangleList<int> ({ 0, 0, 260, 130 }),
                                             juce::RectangleList<int> ({ 60, 0, 200, 130 }),
                                             juce::RectangleList<int> ({ 0, 38, 260, 92 }), pieces };
    struct Case
    {
        const char* name;
        float amplitude, width;
    };
    const Case cases[] { { "gentle, glow", 6.0f, 4.0f }, { "steep, core", 30.0f, 1.6f }, { "flat, hairline", 0.0f, 0.8f } };

    for (const auto scale : { 1, 2 })
        for (size_t c = 0; c < std::size (clips); ++c)
            for (const auto& k : cases)
            {
                SCOPED_TRACE (juce::String (k.name) + ", scale " + juce::String (scale) + ", clip " + juce::String ((int) c));
                const auto curve = wavyCurve (k.amplitude);
                const auto area = areaUnder (curve);
                const juce::ColourGradient gradient (juce::Colour (0x0d808285), 0.0f, 20.0f, juce::Colour (0x33ff6b35), 0.0f, 110.0f,
                                                     false);
                const auto colour = juce::Colour (0xd9ff6b35);

                const auto expected = drawn (scale, clips[c], [&] (juce::Graphics& g) {
                    g.setGradientFill (gradient);
                    g.fillPath (area);
                    g.setColour (colour);
                    roundstroke::stroke (g, curve, k.width);
                });
                juce::Path outline;
                const auto actual = drawn (scale, clips[c], [&] (juce::Graphics& g) {
                    g.setGradientFill (gradient);
                    scopelayerdraw::fillWithinBounds (g, area);
                    scopelayerdraw::strokeWithinBounds (g, curve, outline, colour, k.width);
                });
                EXPECT_EQ (largestDifference (actual, expected), 0);
                EXPECT_GT (largestDifference (actual, drawn (scale, clips[c], [] (juce::Graphics&) {})), 40) << "something was drawn";
            }
}
} // namespace
} // namespace scopelayerdrawingtest
