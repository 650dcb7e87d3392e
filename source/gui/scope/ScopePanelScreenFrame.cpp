#include "gui/scope/ScopePanel.h"

#include "gui/foundation/ArtworkCache.h"
#include "gui/foundation/FastFillRenderer.h"
#include "gui/scope/ScopeImageTiles.h"
#include "gui/scope/ScopePictureBlend.h"

#include <algorithm>
#include <cstring>

// The plot painted into a frame image of its own at the device scale: the
// screen surface (or the glass) copied in row by row, the live layers drawn
// onto it with the framework's geometry and the same device transform (their
// fills four pixels at a time), the pictures laid over it by our own blend,
// and the finished frame blitted once: of the framework's image blits,
// scalar pixel loops, one is left. The pixels are those of painting straight
// onto the window's image, but for a level of rounding on a few of them: the
// framework rounds some gradient and edge positions by where a shape lies in
// its target, and the frame's corner is the plot's, not the window's.

namespace
{
bool screenFrameSameRects (const juce::RectangleList<int>& a, const juce::RectangleList<int>& b) noexcept
{
    return a.getNumRectangles() == b.getNumRectangles() && std::equal (a.begin(), a.end(), b.begin());
}
} // namespace

void ScopePanel::paintScreenThroughFrame (juce::Graphics& g, const juce::Image& base, bool glow, double now)
{
    const auto dirty = g.getClipBounds().getIntersection (plotArea);
    if (dirty.isEmpty())
        return;
    const auto s = imageScale;
    refreshFrameBase (base);
    if (screenFrame.getBounds() != frameBase.getBounds())
    {
        screenFrame = juce::Image (juce::Image::ARGB, frameBase.getWidth(), frameBase.getHeight(), false);
        screenFrameView = scopetiles::opaqueView (screenFrame);
        frameRenderer = std::make_unique<FastFillRenderer> (screenFrame);
    }

    const auto rows = ((dirty - plotArea.getPosition()) * s).getIntersection (screenFrame.getBounds());
    {
        juce::Image::BitmapData to (screenFrame, juce::Image::BitmapData::writeOnly);
        const juce::Image::BitmapData from (frameBase, juce::Image::BitmapData::readOnly);
        for (int y = rows.getY(); y < rows.getBottom(); ++y)
            std::memcpy (to.getPixelPointer (rows.getX(), y), from.getPixelPointer (rows.getX(), y), (size_t) rows.getWidth() * 4);
    }

    frameRenderer->saveState();
    {
        juce::Graphics fg (*frameRenderer);
        devicescale::beginDrawing (fg, s);
        fg.addTransform (juce::AffineTransform::translation ((float) -plotArea.getX(), (float) -plotArea.getY()));
        fg.reduceClipRegion (dirty);
        frameContext = &fg;
        frameDirty = dirty;
        paintScreenContent (fg, glow, now);
        frameContext = nullptr;
    }
    frameRenderer->restoreState();

    // Every pixel of the frame is opaque (the surface is, and what is laid
    // over it keeps it so), so it is blitted as a copy.
    g.setColour (juce::Colours::white);
    devicescale::drawImageAt (g, screenFrameView, plotArea.getX(), plotArea.getY(), s);
}

// The frame starts from an ARGB copy of the surface: a surface that is
// opaque reaches the window with alpha 255 all over, as its copy does.
void ScopePanel::refreshFrameBase (const juce::Image& base)
{
    if (frameBase.isValid() && frameBaseSource.getPixelData() == base.getPixelData())
        return;
    frameBase = base.getFormat() == juce::Image::ARGB ? base.createCopy() : base.convertedToFormat (juce::Image::ARGB);
    frameBaseSource = base;
}

void ScopePanel::blendPictureOnScreen (juce::Graphics& g, const juce::Image& picture, const juce::RectangleList<int>& content, float opacity)
{
    if (&g != frameContext)
    {
        scopetiles::drawOccupied (g, picture, content, plotArea.getPosition(), opacity, imageScale);
        return;
    }
    if (content.isEmpty())
        return;
    const auto& clip = frameClipFor (content);
    juce::Image::BitmapData dest (screenFrame, juce::Image::BitmapData::readWrite);
    const juce::Image::BitmapData src (picture, juce::Image::BitmapData::readOnly);
    scopeblend::blendThroughClip (dest, src, clip, scopeblend::opacityLevel (opacity));
}

// The clip the framework would draw a picture through on the frame, built
// the way its renderer builds it: the painted region met with the glass's
// rounded outline, the complement of the picture's area excluded, all met
// with the picture's bounds.
const juce::EdgeTable& ScopePanel::frameClipFor (const juce::RectangleList<int>& content)
{
    const auto s = imageScale;
    for (const auto& kept : frameClips)
        if (kept.table != nullptr && kept.scale == s && kept.plot == plotArea && kept.dirty == frameDirty
            && screenFrameSameRects (kept.content, content))
            return *kept.table;

    const auto toFrame = juce::AffineTransform::translation ((float) -plotArea.getX(), (float) -plotArea.getY()).scaled ((float) s);
    const auto frameBounds = screenFrame.getBounds();
    juce::EdgeTable glass (juce::RectangleList<int> (((frameDirty - plotArea.getPosition()) * s).getIntersection (frameBounds)));
    juce::Path outline;
    outline.addRoundedRectangle (plotArea.toFloat(), glassCorner);
    glass.clipToEdgeTable (juce::EdgeTable (glass.getMaximumBounds(), outline, toFrame));

    juce::RectangleList<int> scaled;
    for (const auto& r : content)
        scaled.add (r * s);
    juce::RectangleList<int> outside (glass.getMaximumBounds());
    if (outside.subtract (scaled))
        for (const auto& r : outside)
            glass.excludeRectangle (r);

    auto& entry = frameClips[nextFrameClip++ % frameClips.size()];
    entry.table = std::make_unique<juce::EdgeTable> (frameBounds);
    entry.table->clipToEdgeTable (glass);
    entry.content = content;
    entry.dirty = frameDirty;
    entry.plot = plotArea;
    entry.scale = s;
    return *entry.table;
}
