#include "gui/foundation/CardPainters.h"
#include "gui/support/GuiTestSupport.h"

#include <gtest/gtest.h>

namespace cardpainterstest
{
namespace
{
juce::Image paintOnWhite (std::function<void (juce::Graphics&)> paint)
{
    juce::Image image (juce::Image::ARGB, 100, 100, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::white);
    paint (g);
    return image;
}

float brightnessAt (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y).getPerceivedBrightness(); }

TEST (CardPainters, SoftShadowFallsDownAndRight)
{
    const juce::Rectangle<float> card (30.0f, 30.0f, 40.0f, 40.0f);
    const auto image = paintOnWhite ([&] (juce::Graphics& g) { drawSoftShadow (g, card, 12.0f); });
    guitest::saveSnapshot (image, "soft-shadow");

    // Both layers reach under the card's right side, only the outer one its left.
    EXPECT_LT (brightnessAt (image, 72, 60), brightnessAt (image, 25, 50));
    EXPECT_LT (brightnessAt (image, 25, 50), 1.0f);
    // Nothing beyond the outer layer (x - 7 .. x + w + 11).
    EXPECT_FLOAT_EQ (brightnessAt (image, 21, 50), 1.0f);
    EXPECT_FLOAT_EQ (brightnessAt (image, 83, 50), 1.0f);
    // Black at 0x0d then 0x1a: the card's centre is darkened by both, a little.
    const auto centre = image.getPixelAt (50, 50);
    const auto expected = guitest::over (juce::Colours::black.withAlpha ((juce::uint8) 0x1a),
                                         guitest::over (juce::Colours::black.withAlpha ((juce::uint8) 0x0d), juce::Colours::white));
    EXPECT_LE (guitest::colourDistance (centre, expected), 2);
}

TEST (CardPainters, HeaderStripDarkensTopStronglyAndBottomLightly)
{
    const juce::Rectangle<float> card (10.0f, 10.0f, 80.0f, 80.0f);
    const auto image = paintOnWhite ([&] (juce::Graphics& g) { drawHeaderStrip (g, card, 6.0f); });
    guitest::saveSnapshot (image, "header-strip");

    const auto top = brightnessAt (image, 50, 10);
    const auto bottom = brightnessAt (image, 50, 89);
    EXPECT_LT (top, bottom);
    EXPECT_LT (bottom, 1.0f);
    EXPECT_FLOAT_EQ (brightnessAt (image, 50, 50), 1.0f);  // 9 px bands only
    EXPECT_FLOAT_EQ (brightnessAt (image, 50, 5), 1.0f);   // clipped to the card
    EXPECT_FLOAT_EQ (brightnessAt (image, 10, 10), 1.0f);  // rounded corner stays clear
}

TEST (CardPainters, InsetFrameDarkOutsideLightInside)
{
    juce::Image image (juce::Image::ARGB, 60, 60, true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colours::grey);
        drawInsetFrame (g, { 10.0f, 10.0f, 40.0f, 40.0f }, 0.3f);
    }
    guitest::saveSnapshot (image, "inset-frame");
    const auto grey = juce::Colours::grey.getPerceivedBrightness();
    EXPECT_LT (brightnessAt (image, 30, 10), grey);  // outer outline along the top edge
    EXPECT_GT (brightnessAt (image, 30, 11), brightnessAt (image, 30, 10));
    EXPECT_FLOAT_EQ (brightnessAt (image, 30, 30), grey);
    // Square inner corner: the inner outline reaches the corner pixel.
    EXPECT_GT (brightnessAt (image, 11, 11), grey);
}
} // namespace
} // namespace cardpainterstest
