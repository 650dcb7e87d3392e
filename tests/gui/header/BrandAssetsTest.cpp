/*
 * Checks the brand artwork helpers: keying a light background out of a logo, choosing a logo from
 * a list of encoded candidates, and the header's title and signature fonts. Logos are fed in as
 * PNG bytes. chooseLogoImage decodes each candidate in order and skips any that is empty,
 * undecodable or too small. It keys out the background of one that looksOpaque judges opaque. When
 * no candidate works, it falls back to a placeholder drawn in code. The repository's own logo
 * files and the shared loadLogoImage result are checked as well.
 */
#include "gui/header/BrandAssets.h"
#include "gui/support/GuiTestSupport.h"

#include <gtest/gtest.h>

namespace brandassetstest
{
namespace
{
// Encodes an image as PNG, so tests hand chooseLogoImage the same byte form it gets from files.
juce::MemoryBlock encodePng (const juce::Image& image)
{
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

juce::Image logoOnWhite (int size)
{
    // RGB has no alpha channel, so every pixel of this logo is opaque and it must be keyed.
    juce::Image image (juce::Image::RGB, size, size, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::white);
    g.setColour (juce::Colour (0xfff08530));
    // The disc is inset by a quarter of the size on each side. At 40 px it spans 10 to 30, so (1,
    // 1) is white background and (20, 20) is ink.
    g.fillEllipse (juce::Rectangle<float> (0.0f, 0.0f, (float) size, (float) size).reduced (size * 0.25f));
    return image;
}

juce::MemoryBlock fileBytes (const char* relative)
{
    juce::MemoryBlock block;
    // A missing file leaves the block empty, which chooseLogoImage treats as an unusable
    // candidate.
    juce::File (KD_TEST_RESOURCE_DIR).getChildFile (relative).loadFileAsData (block);
    return block;
}

// One flat colour and the alpha keyOutBackground should give it, within 1.
struct KeyCase
{
    const char* name;
    juce::uint32 colour;
    int alpha;
};

class KeyOut : public ::testing::TestWithParam<KeyCase> {};

TEST_P (KeyOut, LightAndGreyGoDarkAndColouredStay)
{
    const auto& c = GetParam();
    juce::Image image (juce::Image::ARGB, 2, 2, true);
    image.clear (image.getBounds(), juce::Colour (c.colour));
    // Worked through the formula below. Mid grey 0x80 has brightness about 0.502 and no
    // saturation, so m = 0.498 × 1.5 − 0.25 ≈ 0.497, which is alpha 127. Light grey 0xdd gives
    // 0.133 × 1.5 − 0.25, below zero, so it clamps to 0. Black gives 1.25, which clamps to 1.
    // Half-transparent black ends at 128, so m scales the source alpha.
    const auto keyed = keyOutBackground (image);
    EXPECT_EQ (keyed.getFormat(), juce::Image::ARGB);
    EXPECT_NEAR (keyed.getPixelAt (1, 1).getAlpha(), c.alpha, 1);
    if (c.alpha > 0)
    {
        // Alpha is forced to full on both sides so only the hue is compared: keying changes
        // transparency, not colour.
        EXPECT_LE (guitest::colourDistance (keyed.getPixelAt (1, 1).withAlpha ((juce::uint8) 255), juce::Colour (c.colour).withAlpha ((juce::uint8) 255)), 3)
            << "colour kept";
    }
}

// m = clamp((1 - brightness) * 1.5 + saturation * 2.2 - 0.25, 0, 1)
INSTANTIATE_TEST_SUITE_P (Table, KeyOut, ::testing::Values (
    KeyCase { "white", 0xffffffff, 0 },
    KeyCase { "lightGrey", 0xffdddddd, 0 },
    KeyCase { "midGrey", 0xff808080, 127 },
    KeyCase { "blackHasNoSaturation", 0xff000000, 255 },
    KeyCase { "saturatedOrange", 0xfff08530, 255 },
    KeyCase { "halfTransparentBlack", 0x80000000, 128 }),
    [] (const testing::TestParamInfo<KeyCase>& p) { return std::string (p.param.name); });

TEST (LogoChoice, OpaqueLogoIsKeyedAndTransparentOneKept)
{
    // The RGB logo is opaque, so it is keyed: the white corner goes clear while the disc centre
    // stays solid.
    const auto keyed = chooseLogoImage ({ encodePng (logoOnWhite (40)) });
    ASSERT_EQ (keyed.getWidth(), 40);
    EXPECT_EQ (keyed.getPixelAt (1, 1).getAlpha(), 0) << "white background keyed out";
    EXPECT_EQ (keyed.getPixelAt (20, 20).getAlpha(), 255);

    juce::Image withHoles (juce::Image::ARGB, 40, 40, true);
    withHoles.clear ({ 0, 0, 40, 40 }, juce::Colours::white);
    // (7, 7) is one of the points sampled at this size, so this single partly clear pixel marks
    // the whole image as already transparent.
    withHoles.setPixelAt (7, 7, juce::Colours::white.withAlpha ((juce::uint8) 100));
    const auto kept = chooseLogoImage ({ encodePng (withHoles) });
    EXPECT_EQ (kept.getPixelAt (1, 1).getAlpha(), 255) << "a sampled transparent pixel leaves the logo alone";

    juce::Image hiddenHole (juce::Image::ARGB, 40, 40, true);
    hiddenHole.clear ({ 0, 0, 40, 40 }, juce::Colours::white);
    hiddenHole.setPixelAt (3, 3, juce::Colours::transparentWhite);
    EXPECT_TRUE (looksOpaque (hiddenHole)) << "holes between the sampling points count as opaque";
    // Judged opaque despite its hole, this image is keyed and its white corner turns clear.
    EXPECT_EQ (chooseLogoImage ({ encodePng (hiddenHole) }).getPixelAt (1, 1).getAlpha(), 0);
}

TEST (LogoChoice, UnusableCandidatesFallThrough)
{
    const auto tiny = encodePng (logoOnWhite (7));
    const auto second = encodePng (logoOnWhite (12));
    // The empty block and the 7 px logo are both passed over, so the 12 px one is chosen; the
    // smallest accepted size lies between those two.
    EXPECT_EQ (chooseLogoImage ({ juce::MemoryBlock(), tiny, second }).getWidth(), 12);

    juce::MemoryBlock garbage ("not an image", 12);
    // With no usable candidate, the result is a 64 px placeholder drawn in code.
    const auto placeholder = chooseLogoImage ({ garbage, tiny });
    ASSERT_EQ (placeholder.getWidth(), 64);
    EXPECT_EQ (placeholder.getPixelAt (1, 1), juce::Colour (0xfff2f4f6));
    EXPECT_LT (guitest::colourDistance (placeholder.getPixelAt (12, 50), juce::Colour (0xff1fb6b3)), 4) << "teal square";
    EXPECT_GT (guitest::fractionNear (placeholder, { 14, 20, 36, 24 }, juce::Colours::white, 40), 0.05) << "KD lettering";
}

TEST (LogoChoice, RepositoryLogosLoadWithTransparency)
{
    // These files already carry transparency, so chooseLogoImage should return them without
    // keying.
    for (auto* file : { "images/QHV_cat_headphones.png", "images/QHV_color_symbol.png" })
    {
        const auto logo = chooseLogoImage ({ fileBytes (file) });
        EXPECT_GT (logo.getWidth(), 8) << file;
        EXPECT_FALSE (looksOpaque (logo)) << file;
    }
    const auto shared = loadLogoImage();
    EXPECT_TRUE (shared.isValid());
    // Equal pixel-data pointers show the second call returns the same cached image rather than
    // decoding again.
    EXPECT_EQ (loadLogoImage().getPixelData(), shared.getPixelData()) << "made once";
}

TEST (BrandFonts, TitleAndSignatureFonts)
{
    const auto title = loadHeaderTitleFont (40.0f);
    EXPECT_EQ (title.getTypefaceName(), "Space Grotesk");
    // The title asks for 1.13 times the given size, the factor the UI fonts use, and is narrowed
    // to 0.9 with slight extra kerning.
    EXPECT_NEAR (title.getHeight(), 40.0f * 1.13f, 0.01f);
    EXPECT_FLOAT_EQ (title.getHorizontalScale(), 0.9f);
    EXPECT_FLOAT_EQ (title.getExtraKerningFactor(), 0.012f);

    const auto signature = loadSignatureFont (20.0f);
    EXPECT_NEAR (signature.getHeight(), 20.0f, 0.01f);
    // A positive width shows the font has real glyphs, whichever face backs it.
    EXPECT_GT (signature.getStringWidthFloat ("by Quillhaven"), 20.0f) << "a usable face, embedded or fallback";
    EXPECT_NEAR (makeSignatureFallbackFont (18.0f).getHeight(), 18.0f, 0.01f);
}
} // namespace
} // namespace brandassetstest
