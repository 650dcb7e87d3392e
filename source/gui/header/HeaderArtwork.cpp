/*
 * Image and path routines for the header's printed-looking brand block. The logo is cropped to its
 * visible pixels, cut to the symbol left of a wide clear gap when there is one, and recoloured
 * into flat silhouettes. Text and images are drawn into an ARGB layer, which then gets an alpha
 * grain pass and a tone grain pass. The grain is a hash of the seed and each pixel's header
 * coordinates, so the same seed and area give the same pattern and neighbouring layers line up.
 * makeWavePath scales a fixed polyline table by the amplitude and an optional beat pulse.
 */
#include "gui/header/HeaderArtwork.h"

#include <cmath>

namespace headerart
{
namespace
{
// Scrambles the 32 bits with alternating xor-shifts and multiplications, wrapping modulo 2^32, so
// nearby inputs give unrelated outputs.
juce::uint32 mix (juce::uint32 k)
{
    k ^= k >> 16;
    k *= 0x7feb352du;
    k ^= k >> 15;
    k *= 0x846ca68bu;
    k ^= k >> 16;
    return k;
}

float byteOf (juce::uint32 k) { return (float) (mix (k) & 0xffu) / 255.0f; }

// A column counts as clear when no pixel in it has alpha above 16, so faint antialiasing does not
// close a gap.
bool columnClear (const juce::Image::BitmapData& pixels, int x)
{
    for (int y = 0; y < pixels.height; ++y)
        if (pixels.getPixelColour (x, y).getAlpha() > 16)
            return false;
    return true;
}

template <typename PixelFunction>
void forEachVisiblePixel (juce::Image& image, PixelFunction&& function)
{
    // Images without an alpha channel are left untouched. Fully transparent pixels are skipped, so
    // grain never puts colour outside the drawn shape.
    if (! image.isValid() || ! image.hasAlphaChannel())
        return;
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x)
        {
            const auto c = pixels.getPixelColour (x, y);
            if (c.getFloatAlpha() > 0.001f)
                pixels.setPixelColour (x, y, function (x, y, c));
        }
}

juce::uint8 toneChannel (juce::uint8 c, float t)
{
    // Positive t pulls a channel toward 255 and negative t toward 0. For c = 100, t = 0.1 gives
    // 255 - 155 / 1.1 ≈ 114, and t = -0.1 gives 100 / 1.1 ≈ 90, since the casts truncate.
    if (t >= 0.0f)
        return (juce::uint8) (255.0f - (255.0f - c) / (1.0f + t));
    return (juce::uint8) juce::jmin (255.0f, c / (1.0f - t));
}

constexpr float waveTable[15][2] = { { 0.00f, 0.00f }, { 0.08f, 0.00f }, { 0.12f, 0.30f }, { 0.17f, -0.38f }, { 0.22f, 0.62f },
                                     { 0.27f, -0.70f }, { 0.32f, 1.00f }, { 0.37f, -0.88f }, { 0.43f, 0.58f }, { 0.49f, -0.42f },
                                     { 0.56f, 0.26f }, { 0.63f, -0.16f }, { 0.71f, 0.08f }, { 0.80f, 0.00f }, { 1.00f, 0.00f } };
} // namespace

juce::Image trimToVisible (const juce::Image& logo)
{
    if (! logo.isValid())
        return logo;
    // The box starts inverted (minimums at the far edge, maximums at -1), so the first visible
    // pixel sets all four bounds.
    int minX = logo.getWidth(), minY = logo.getHeight(), maxX = -1, maxY = -1;
    const juce::Image::BitmapData pixels (logo, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x)
            if (pixels.getPixelColour (x, y).getAlpha() > 8)
            {
                minX = juce::jmin (minX, x);
                maxX = juce::jmax (maxX, x);
                minY = juce::jmin (minY, y);
                maxY = juce::jmax (maxY, y);
            }
    // Crops only when the visible box is at least 2 px wide and tall; otherwise the logo is
    // returned as is. createCopy detaches the crop from the source's pixels.
    if (maxX > minX && maxY > minY)
        return logo.getClippedImage ({ minX, minY, maxX - minX + 1, maxY - minY + 1 }).createCopy();
    return logo;
}

juce::Image extractSymbol (const juce::Image& logo)
{
    if (! logo.isValid())
        return logo;
    const juce::Image::BitmapData pixels (logo, juce::Image::BitmapData::readOnly);
    const auto w = pixels.width;
    int bestStart = 0, bestLength = 0;
    // Finds the longest run of clear columns. Only a strictly longer run replaces the current
    // best, so on a tie the first run wins.
    for (int x = 0; x < w;)
    {
        if (! columnClear (pixels, x))
        {
            ++x;
            continue;
        }
        const auto start = x;
        while (x < w && columnClear (pixels, x))
            ++x;
        if (x - start > bestLength)
        {
            bestStart = start;
            bestLength = x - start;
        }
    }
    // The gap must start past a fifth of the width, end before nine tenths of it and be at least a
    // fiftieth wide. For w = 500 that means start > 100, start + length < 450 and length >= 10.
    if (bestLength > 0 && bestStart > w / 5 && bestStart + bestLength < 9 * w / 10 && bestLength >= w / 50)
        return logo.getClippedImage ({ 0, 0, bestStart, logo.getHeight() }).createCopy();
    return logo;
}

juce::Image makeTintedImage (const juce::Image& source, juce::Colour tint)
{
    if (! source.isValid())
        return {};
    juce::Image result (juce::Image::ARGB, source.getWidth(), source.getHeight(), true);
    const juce::Image::BitmapData in (source, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData out (result, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < in.height; ++y)
        for (int x = 0; x < in.width; ++x)
        {
            const auto a = in.getPixelColour (x, y).getFloatAlpha();
            out.setPixelColour (x, y, a <= 0.0f ? juce::Colours::transparentBlack
                                                : tint.withAlpha ((juce::uint8) juce::roundToInt (a * 255.0f)));
        }
    return result;
}

juce::Path makeWavePath (juce::Rectangle<float> area, float amplitude, bool animate, float pulse, double phase)
{
    // While animating, the pulse (0..1) lifts the amplitude toward full: amplitude 0.4 with pulse
    // 0.5 gives 0.4 + 0.6 * 0.5 = 0.7.
    const auto effective = animate ? amplitude + (1.0f - amplitude) * pulse : amplitude;
    const auto midY = area.getY() + area.getHeight() * 0.5f;
    juce::Path path;
    for (int i = 0; i < 15; ++i)
    {
        auto f = effective * waveTable[i][1];
        if (animate)
            f *= 1.0f + 0.1f * pulse * (float) std::sin (1.7 * i + juce::MathConstants<double>::twoPi * phase);
        const juce::Point<float> point (area.getX() + area.getWidth() * waveTable[i][0], midY - area.getHeight() * 0.5f * f);
        if (i == 0)
            path.startNewSubPath (point);
        else
            path.lineTo (point);
    }
    return path;
}

void applyGrainAlpha (juce::Image& image, juce::uint32 seed, float grain, int originX, int originY)
{
    // grain is clamped to 0..1. At 0 every factor below is 1, so alpha is left unchanged.
    const auto amount = juce::jlimit (0.0f, 1.0f, grain);
    forEachVisiblePixel (image, [=] (int x, int y, juce::Colour c)
    {
        // Coordinates are shifted into header space, so a layer drawn anywhere picks up the same
        // pattern as its neighbours.
        const auto Yi = originY + y, Xi = originX + x;
        const auto r = byteOf ((juce::uint32) (Yi / 2) * 0xc2b2ae35u ^ seed);
        const auto base = (Yi % 2 != 0) ? 0.004f : 0.032f;
        const auto stripe = (Yi % 7 == 0) ? 0.025f : 0.0f;
        const auto rowFactor = 1.0f - (base + 0.012f + stripe + 0.026f * r) * amount;
        const auto p = byteOf ((juce::uint32) (Yi / 3) * 0xc2b2ae35u ^ (juce::uint32) (Xi / 4) * 0x85ebca6bu ^ (seed + 91u));
        const auto q = (float) ((mix ((juce::uint32) (Xi / 24) * 0x85ebca6bu ^ (juce::uint32) Yi * 0xc2b2ae35u ^ (seed + 171u)) >> 8) & 0xffu) / 255.0f;
        // At full grain the row factor is at least 1 - 0.095 = 0.905, so f stays at or above about
        // 0.87.
        auto f = (1.0f - (0.026f * q + 0.006f) * amount) * rowFactor;
        if (0.002f * amount > p)
            f *= 0.99f;
        f = juce::jlimit (0.5f, 1.0f, f);
        const auto a = f * c.getFloatAlpha();
        const auto alpha = a <= 0.0f ? 0 : (a >= 1.0f ? 255 : juce::roundToInt (a * 255.0f));
        return c.withAlpha ((juce::uint8) alpha);
    });
}

void applyGrainTone (juce::Image& image, juce::uint32 seed, float grain, int originX, int originY)
{
    const auto amount = juce::jlimit (0.0f, 1.0f, grain);
    forEachVisiblePixel (image, [=] (int x, int y, juce::Colour c)
    {
        const auto Yi = originY + y, Xi = originX + x;
        // g ties m and n to the row pair, so two adjacent rows share a random tone while bias
        // flips between them.
        const auto g = (juce::uint32) (Yi / 2) * 0xc2b2ae35u;
        const auto m = byteOf (g ^ (seed + 311u)) - 0.5f;
        const auto bias = (Yi % 2 != 0) ? 0.045f : -0.055f;
        const auto n = byteOf ((juce::uint32) (Xi / 5) * 0x85ebca6bu ^ (seed + 613u) ^ g) - 0.5f;
        // At full grain |t| stays under about 0.007, so a channel moves by at most a couple of
        // levels. Odd rows lean lighter and even rows darker.
        const auto t = (0.002f * n + 0.01f * m + 0.012f * bias) * amount;
        return juce::Colour (toneChannel (c.getRed(), t), toneChannel (c.getGreen(), t), toneChannel (c.getBlue(), t), c.getAlpha());
    });
}

juce::Image makeTexturedImage (const juce::Image& image, juce::Rectangle<int> area, float opacity, juce::uint32 seed, float grain)
{
    if (! image.isValid() || area.isEmpty())
        return {};
    // The image is fitted, centred, into an area-sized layer at the given opacity. Grain is then
    // applied with area's origin, so its pattern stays tied to header pixels.
    juce::Image layer (juce::Image::ARGB, juce::jmax (1, area.getWidth()), juce::jmax (1, area.getHeight()), true);
    {
        juce::Graphics lg (layer);
        lg.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        lg.setOpacity (opacity);
        lg.drawImageWithin (image, 0, 0, area.getWidth(), area.getHeight(), juce::RectanglePlacement::centred);
    }
    applyGrainAlpha (layer, seed, grain, area.getX(), area.getY());
    applyGrainTone (layer, seed, grain, area.getX(), area.getY());
    return layer;
}

juce::Image makeTexturedText (const juce::String& text, const juce::Font& font, juce::Rectangle<int> area, juce::Colour colour,
                              juce::uint32 seed, float grain)
{
    if (text.isEmpty() || area.isEmpty())
        return {};
    // The layer has a 5 px margin on the left and right and a 4 px margin on the top and bottom,
    // so glyph overhang is not clipped. The text is drawn at (5, 4) inside it.
    juce::Image layer (juce::Image::ARGB, area.getWidth() + 10, area.getHeight() + 8, true);
    {
        juce::Graphics lg (layer);
        lg.setFont (font);
        lg.setColour (colour);
        lg.drawText (text, juce::Rectangle<int> (5, 4, area.getWidth(), area.getHeight()), juce::Justification::centredLeft, false);
    }
    // The origin is moved back by the same margin, so the grain coordinates match where
    // drawTexturedText places the layer.
    applyGrainAlpha (layer, seed, grain, area.getX() - 5, area.getY() - 4);
    applyGrainTone (layer, seed, grain, area.getX() - 5, area.getY() - 4);
    return layer;
}

void drawTexturedImage (juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> area, float opacity,
                        juce::uint32 seed, float grain)
{
    const auto layer = makeTexturedImage (image, area, opacity, seed, grain);
    // Skips the draw when the layer is invalid or the context's clip is empty. The layer is built
    // in either case.
    if (layer.isValid() && ! g.getClipBounds().isEmpty())
        g.drawImageAt (layer, area.getX(), area.getY());
}

void drawTexturedText (juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Rectangle<int> area,
                       juce::Colour colour, juce::uint32 seed, float grain)
{
    const auto layer = makeTexturedText (text, font, area, colour, seed, grain);
    if (layer.isValid())
        g.drawImageAt (layer, area.getX() - 5, area.getY() - 4);
}
} // namespace headerart
