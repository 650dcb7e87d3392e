/*
 * Keeps artwork as pictures at the device scale and blits them back. ArtworkCache::draw renders
 * into its image only when the area, whole scale, key or opacity changed. It then blits through
 * placement or, without one, only the part the clip shows. ReachArtwork::refresh draws the under
 * picture, then draws over on a copy of it. Its paint copies that copy outside the reach, and the
 * under picture plus the caller's layers inside it. The devicescale helpers size, prepare and blit
 * such pictures.
 */
#include "gui/foundation/ArtworkCache.h"

#include <cmath>

int ArtworkCache::wholeDeviceScale (juce::Graphics& g) noexcept
{
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto whole = juce::roundToInt (scale);
    // Accepts only scales within 0.001 of a whole number of at least 1: 2.0 gives 2, while 1.5 and
    // 0.8 give 0.
    return whole >= 1 && std::abs (scale - (float) whole) < 1.0e-3f ? whole : 0;
}

void ArtworkCache::draw (juce::Graphics& g, juce::Rectangle<int> area, juce::uint64 key, bool opaque, const Renderer& render)
{
    // A default-built transform is the identity, so this blits without placement.
    draw (g, area, key, opaque, render, {});
}

void ArtworkCache::draw (juce::Graphics& g, juce::Rectangle<int> area, juce::uint64 key, bool opaque, const Renderer& render,
                         const juce::AffineTransform& placement)
{
    if (area.isEmpty())
        return;

    const auto scale = wholeDeviceScale (g);
    // At a fractional scale the artwork is drawn live through placement, and the cached picture is
    // left as it was.
    if (scale == 0)
    {
        juce::Graphics::ScopedSaveState saved (g);
        g.addTransform (placement);
        render (g);
        return;
    }

    if (image.isNull() || area != cachedArea || scale != cachedScale || key != cachedKey || opaque != cachedOpaque)
    {
        // The picture holds area times scale device pixels, so 300x200 at scale 2 gives 600x400. A
        // transparent picture is cleared first and an opaque one is not, which is why render must
        // cover every pixel.
        image = juce::Image (opaque ? juce::Image::RGB : juce::Image::ARGB, area.getWidth() * scale, area.getHeight() * scale, ! opaque);
        juce::Graphics ig (image);
        // Moves area's corner to the origin, then scales so each artwork unit covers scale pixels.
        ig.addTransform (juce::AffineTransform::translation ((float) -area.getX(), (float) -area.getY()).scaled ((float) scale));
        render (ig);
        cachedArea = area;
        cachedScale = scale;
        cachedKey = key;
        cachedOpaque = opaque;
    }

    juce::Graphics::ScopedSaveState saved (g);
    g.setOpacity (1.0f);
    if (! placement.isIdentity())
    {
        // Undoes the device scale, puts the picture back at area's position, then applies
        // placement.
        g.drawImageTransformed (image, juce::AffineTransform::scale (1.0f / (float) scale)
                                           .translated ((float) area.getX(), (float) area.getY())
                                           .followedBy (placement));
        return;
    }
    // A straight blit hands the framework only the part of the picture the
    // clip can show: it walks the whole of the picture it is given to set up
    // its clip, which for a window-sized backdrop under a small repaint costs
    // far more than the pixels copied. The pixels are the same.
    const auto shown = g.getClipBounds().getIntersection (area);
    if (shown.isEmpty())
        return;
    // The shown rectangle is made relative to area and multiplied by scale, picking out the
    // matching device pixels of the picture.
    g.drawImageTransformed (image.getClippedImage ((shown - area.getPosition()) * scale),
                            juce::AffineTransform::scale (1.0f / (float) scale).translated ((float) shown.getX(), (float) shown.getY()));
}

void ReachArtwork::refresh (juce::Rectangle<int> boundsInParent, int newScale, const Renderer& under, const Renderer& over)
{
    // Redraws only when the bounds or scale changed, or after forget cleared everything.
    if (everything.isValid() && bounds == boundsInParent && scale == newScale)
        return;
    underChanging = devicescale::makeImage (juce::Image::RGB, boundsInParent.getWidth(), boundsInParent.getHeight(), newScale, false);
    {
        juce::Graphics g (underChanging);
        devicescale::beginDrawing (g, newScale);
        under (g);
    }
    // everything starts as a copy of the under layers, so the over layers draw on top of them.
    everything = underChanging.createCopy();
    {
        juce::Graphics g (everything);
        devicescale::beginDrawing (g, newScale);
        over (g);
    }
    bounds = boundsInParent;
    scale = newScale;
}

void ReachArtwork::paint (juce::Graphics& g, const juce::RectangleList<int>& reach, const Renderer& drawReach) const
{
    {
        juce::Graphics::ScopedSaveState saved (g);
        // First pass: everything, with each reach rectangle cut out of the clip.
        for (const auto& r : reach)
            g.excludeClipRegion (r);
        devicescale::drawImageAt (g, everything, 0, 0, scale);
    }
    juce::Graphics::ScopedSaveState saved (g);
    // Second pass, clipped to the reach: the under picture, then the caller's layers over it. An
    // empty clip skips both.
    g.reduceClipRegion (reach);
    if (g.isClipEmpty())
        return;
    devicescale::drawImageAt (g, underChanging, 0, 0, scale);
    drawReach (g);
}

namespace devicescale
{
// Never below 1, so at a fractional scale pictures are made at 1x and resampled when drawn.
int imageScaleFor (juce::Graphics& g) noexcept { return juce::jmax (1, ArtworkCache::wholeDeviceScale (g)); }

juce::Image makeImage (juce::Image::PixelFormat format, int w, int h, int scale, bool clearImage)
{
    // At least one pixel each way, so a zero or negative size still makes a valid image.
    return juce::Image (format, juce::jmax (1, w * scale), juce::jmax (1, h * scale), clearImage);
}

void beginDrawing (juce::Graphics& imageContext, int scale)
{
    if (scale != 1)
        imageContext.addTransform (juce::AffineTransform::scale ((float) scale));
}

void drawImageAt (juce::Graphics& g, const juce::Image& image, int x, int y, int scale)
{
    if (scale == 1)
        g.drawImageAt (image, x, y);
    else
        g.drawImageTransformed (image, juce::AffineTransform::scale (1.0f / (float) scale).translated ((float) x, (float) y));
}
} // namespace devicescale
