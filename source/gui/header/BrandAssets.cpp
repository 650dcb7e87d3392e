/*
 * Turns embedded resource bytes into the header's fonts and logo. Typefaces and the logo are built
 * inside function-local statics, so each resource is decoded once on first use and later calls
 * return the kept object. A font falls back to an installed or default face when its resource is
 * missing or cannot be decoded. The logo goes through chooseLogoImage, which tries candidates in
 * order, keys out opaque backgrounds and uses a drawn placeholder as the last resort.
 */
#include "gui/header/BrandAssets.h"

#include "gui/foundation/EmbeddedResources.h"
#include "gui/foundation/UiFonts.h"

namespace
{
juce::Typeface::Ptr makeTypefaceFromResource (const char* name)
{
    int size = 0;
    const auto* data = findEmbeddedResource (name, size);
    // A missing resource or a non-positive size yields a null pointer, which the font loaders
    // treat as absent.
    if (data == nullptr || size <= 0)
        return nullptr;
    return juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
}

juce::Typeface::Ptr titleTypeface()
{
    static const juce::Typeface::Ptr typeface = makeTypefaceFromResource ("SpaceGroteskBold_ttf");
    return typeface;
}

juce::Typeface::Ptr signatureTypeface()
{
    static const juce::Typeface::Ptr typeface = makeTypefaceFromResource ("Only_You_Handwritten_Free_Font_otf");
    return typeface;
}

juce::MemoryBlock resourceBytes (const char* name)
{
    int size = 0;
    const auto* data = findEmbeddedResource (name, size);
    // A missing resource gives an empty block, which chooseLogoImage skips.
    if (data == nullptr || size <= 0)
        return {};
    return { data, (size_t) size };
}
} // namespace

juce::Font loadHeaderTitleFont (float size)
{
    auto font = makeUiFont (size, juce::Font::bold);
    // The typeface font replaces the UI font but keeps the same 1.13 height factor, so both paths
    // come out the same size. Scale and kerning then apply to whichever font was chosen.
    if (auto typeface = titleTypeface())
        font = juce::Font (typeface).withHeight (size * 1.13f);
    font.setHorizontalScale (0.9f);
    font.setExtraKerningFactor (0.012f);
    return font;
}

juce::Font loadSignatureFont (float size)
{
    if (auto typeface = signatureTypeface())
        return juce::Font (typeface).withHeight (size);
    return makeSignatureFallbackFont (size);
}

juce::Font makeSignatureFallbackFont (float size)
{
    // Installed families are matched case-insensitively, and the first match in list order wins.
    // The plain default font is the last resort.
    const auto installed = juce::Font::findAllTypefaceNames();
    for (auto* family : { "Only You", "Segoe Script", "Brush Script MT" })
        if (installed.contains (family, false))
            return juce::Font (family, size, juce::Font::plain);
    return juce::Font (size, juce::Font::plain);
}

bool looksOpaque (const juce::Image& image)
{
    if (! image.hasAlphaChannel())
        return true;
    // Samples every 7th pixel in both directions, so a 64 x 64 image checks 10 x 10 = 100 pixels.
    // One sample with alpha below 250 makes the image count as not opaque.
    for (int y = 0; y < image.getHeight(); y += 7)
        for (int x = 0; x < image.getWidth(); x += 7)
            if (image.getPixelAt (x, y).getAlpha() < 250)
                return false;
    return true;
}

juce::Image keyOutBackground (const juce::Image& image)
{
    auto result = image.convertedToFormat (juce::Image::ARGB);
    // convertedToFormat may share the source's pixels when the source is already ARGB. Duplicating
    // here keeps the writes below off the caller's image.
    result.duplicateIfShared();
    const juce::Image::BitmapData pixels (result, juce::Image::BitmapData::readWrite);
    for (int y = 0; y < pixels.height; ++y)
    {
        for (int x = 0; x < pixels.width; ++x)
        {
            const auto c = pixels.getPixelColour (x, y);
            const auto hi = juce::jmax (c.getRed(), c.getGreen(), c.getBlue());
            const auto lo = juce::jmin (c.getRed(), c.getGreen(), c.getBlue());
            const auto brightness = hi / 255.0f;
            // A black pixel has no hue: its saturation counts as 0.
            const auto saturation = hi > 0 ? (float) (hi - lo) / (float) hi : 0.0f;
            // Keep factor: dark or saturated pixels stay, light greys fade. White (brightness 1,
            // saturation 0) gives -0.25, clamped to 0, so it becomes fully transparent. Mid grey
            // 128 gives 0.498 * 1.5 - 0.25 ≈ 0.50, so half its alpha. Pure red gives 2.2 - 0.25,
            // clamped to 1, so it is kept.
            const auto m = juce::jlimit (0.0f, 1.0f, (1.0f - brightness) * 1.5f + saturation * 2.2f - 0.25f);
            const auto alpha = juce::jmin (255, juce::roundToInt (c.getAlpha() * m));
            pixels.setPixelColour (x, y, c.withAlpha ((juce::uint8) alpha));
        }
    }
    return result;
}

juce::Image makePlaceholderLogo()
{
    juce::Image image (juce::Image::ARGB, 64, 64, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0xfff2f4f6));
    const juce::Rectangle<float> square (4.0f, 4.0f, 56.0f, 56.0f);
    g.setColour (juce::Colour (0xff1fb6b3));
    g.fillRoundedRectangle (square, 12.0f);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 204));
    g.drawRoundedRectangle (square, 12.0f, 2.0f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 235));
    g.setFont (juce::Font (26.0f, juce::Font::bold));
    g.drawFittedText ("KD", square.toNearestInt(), juce::Justification::centred, 1);
    return image;
}

juce::Image chooseLogoImage (const juce::Array<juce::MemoryBlock>& candidates)
{
    for (const auto& bytes : candidates)
    {
        if (bytes.getSize() == 0)
            continue;
        auto image = juce::ImageFileFormat::loadFrom (bytes.getData(), bytes.getSize());
        // Undecodable images and images smaller than 8 px on either side are passed over for the
        // next candidate.
        if (! image.isValid() || image.getWidth() < 8 || image.getHeight() < 8)
            continue;
        return looksOpaque (image) ? keyOutBackground (image) : image;
    }
    return makePlaceholderLogo();
}

juce::Image loadLogoImage()
{
    // The candidates are tried in this order. The placeholder is used only when neither one yields
    // a usable image.
    static const juce::Image logo = chooseLogoImage ({ resourceBytes ("QHV_cat_headphones_png"),
                                                       resourceBytes ("QHV_color_symbol_png") });
    return logo;
}
