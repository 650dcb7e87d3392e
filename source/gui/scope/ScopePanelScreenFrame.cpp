#include "gui/scope/ScopePanel.h"

#include "gui/foundation/ArtworkCache.h"
#include "gui/foundation/FastFillRenderer.h"
#include "gui/scope/ScopeImageTiles.h"
#include "gui/scope/ScopePictureBlend.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// The plot painted into a frame image of its own at the device scale: the
// screen surface (or the glass) copied in row by row, the live layers drawn
// onto it with the framework's geometry and the same device transform (their
// fills several pixels at a time), the pictures laid over it by our own blend,
// the glass's rounded corners cut once, and the finished frame blitted once:
// of the framework's image blits, scalar pixel loops, one is left, and none
// where the window is painted by our renderer and the plot lands on whole
// pixels of its image, since the frame is then those pixels. The
// pixels are those of painting straight onto the window's image, but for a
// few levels of rounding on a few of them (the framework rounds some
// gradient and edge positions by where a shape lies in its target and by
// the clip that cuts it, and the frame's corner is the plot's, not the
// window's) and the glass's anti-aliased edge in the corners
// (cutFrameCorners).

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
    if (glow)
        refreshGlowFrameBase();
    else
        glowFrameBase = {};

    // Where the plot lands on whole pixels of the window's own image and
    // nothing lies over the part being painted, the frame is those pixels:
    // painted in place, the same arithmetic on the same pixels, with no copy.
    if (auto* window = dynamic_cast<FastFillRenderer*> (&g.getInternalContext()))
    {
        auto pixels = window->pixelsUnder (plotArea, dirty, s);
        if (pixels.isValid() && pixels.getBounds() == frameBase.getBounds())
        {
            FastFillRenderer renderer (pixels);
            useFrameCaches (renderer);
            paintFrame (pixels, renderer, dirty, glow, now);
            return;
        }
    }

    if (screenFrame.getBounds() != frameBase.getBounds())
    {
        screenFrame = juce::Image (juce::Image::ARGB, frameBase.getWidth(), frameBase.getHeight(), false);
        screenFrameView = scopetiles::opaqueView (screenFrame);
        frameRenderer = std::make_unique<FastFillRenderer> (screenFrame);
        useFrameCaches (*frameRenderer);
    }
    paintFrame (screenFrame, *frameRenderer, dirty, glow, now);

    // Every pixel of the frame is opaque (the surface is, and what is laid
    // over it keeps it so), so it is blitted as a copy.
    g.setColour (juce::Colours::white);
    devicescale::drawImageAt (g, screenFrameView, plotArea.getX(), plotArea.getY(), s);
}

void ScopePanel::paintFrame (juce::Image& target, FastFillRenderer& renderer, juce::Rectangle<int> dirty, bool glow, double now)
{
    const auto rows = ((dirty - plotArea.getPosition()) * imageScale).getIntersection (target.getBounds());
    scopetiles::copyArea (target, glow ? glowFrameBase : frameBase, rows);
    drawOnFrame (target, renderer, dirty, [this, glow, now] (juce::Graphics& fg) { paintScreenContent (fg, glow, glow, now); });
    cutFrameCorners (target, renderer, rows);
}

void ScopePanel::useFrameCaches (FastFillRenderer& renderer)
{
    renderer.setShapeCache (&frameShapes);
    renderer.setGlyphCache (&frameGlyphs);
    renderer.setPathTable (&framePaths);
}

// Draws onto target, a frame or a frame's base, through renderer, which
// draws on it: at the device scale in the panel's coordinates, clipped to
// dirty, with the pictures laid over it by our own blend.
void ScopePanel::drawOnFrame (juce::Image& target, FastFillRenderer& renderer, juce::Rectangle<int> dirty,
                              const std::function<void (juce::Graphics&)>& draw)
{
    renderer.saveState();
    {
        juce::Graphics fg (renderer);
        devicescale::beginDrawing (fg, imageScale);
        fg.addTransform (juce::AffineTransform::translation ((float) -plotArea.getX(), (float) -plotArea.getY()));
        fg.reduceClipRegion (dirty);
        frameContext = &fg;
        frameTarget = &target;
        frameDirty = dirty;
        draw (fg);
        frameContext = nullptr;
        frameTarget = nullptr;
    }
    renderer.restoreState();
}

// The frame starts from an ARGB copy of the surface: a surface that is
// opaque reaches the window with alpha 255 all over, as its copy does.
void ScopePanel::refreshFrameBase (const juce::Image& base)
{
    if (frameBase.isValid() && frameBaseSource.getPixelData() == base.getPixelData())
        return;
    frameBase = base.getFormat() == juce::Image::ARGB ? base.createCopy() : base.convertedToFormat (juce::Image::ARGB);
    frameBaseSource = base;
    glowFrameBase = {}; // drawn on the old base
}

// While the glow shows, the frame starts from the glass with the glow's
// underlay on it, drawn as the frame would draw it, for the whole plot: it
// changes only when the glow takes new harmonics or the surface changes, so
// the frames between copy it in instead of drawing it again.
void ScopePanel::refreshGlowFrameBase()
{
    const SurfaceKey key { plotArea, analyzerSource, eqState.on, sampleRate, imageScale };
    if (glowFrameBase.isValid() && key == glowFrameBaseKey && glowFrameBaseVersion == shownHarmonics.version)
        return;

    // The same image is drawn again in place while it is kept.
    if (glowFrameBase.isValid())
        scopetiles::copyArea (glowFrameBase, frameBase, frameBase.getBounds());
    else
        glowFrameBase = frameBase.createCopy();
    FastFillRenderer renderer (glowFrameBase);
    useFrameCaches (renderer);
    drawOnFrame (glowFrameBase, renderer, plotArea, [this] (juce::Graphics& bg) { drawGlowUnderlay (bg); });
    glowFrameBaseKey = key;
    glowFrameBaseVersion = shownHarmonics.version;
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
    juce::Image::BitmapData dest (*frameTarget, juce::Image::BitmapData::readWrite);
    const juce::Image::BitmapData src (picture, juce::Image::BitmapData::readOnly);
    scopeblend::blendThroughClip (dest, src, clip, scopeblend::opacityLevel (opacity));
}

// The content reaches the frame clipped to the plot's rectangle; the
// glass's rounded outline is cut into it here, once, in the corners, where
// alone it differs from the rectangle: outside the glass the surface shows
// again, and on its edge the content lies over the surface by the glass's
// coverage, with the framework's image arithmetic. Clipping every shape and
// picture by the outline instead (as the direct paint does) weighs each of
// them by the coverage on its own, which lets the surface show through
// between translucent layers: those edge pixels come out up to a few tens
// of levels apart. Cutting the rectangle once spares every shape and
// picture on the frame its cut by the outline.
void ScopePanel::cutFrameCorners (juce::Image& target, FastFillRenderer& renderer, juce::Rectangle<int> rows)
{
    const auto s = imageScale;
    const auto frame = target.getBounds();
    const auto side = juce::jmin ((int) std::ceil (glassCorner * (float) s) + 1, frame.getWidth(), frame.getHeight());
    juce::RectangleList<int> corners;
    for (const auto& corner : { frame.withSize (side, side), frame.withSize (side, side).withRightX (frame.getRight()),
                                frame.withSize (side, side).withBottomY (frame.getBottom()),
                                frame.withSize (side, side).withRightX (frame.getRight()).withBottomY (frame.getBottom()) })
        corners.add (corner);
    corners.clipTo (rows);
    if (corners.isEmpty())
        return;

    if (frameCornerContent.getWidth() < side || frameCornerContent.getHeight() < side)
        frameCornerContent = juce::Image (juce::Image::ARGB, side, side, false);
    for (const auto& area : corners)
    {
        {
            juce::Image::BitmapData to (target, juce::Image::BitmapData::readWrite);
            const juce::Image::BitmapData surface (frameBase, juce::Image::BitmapData::readOnly);
            juce::Image::BitmapData kept (frameCornerContent, juce::Image::BitmapData::writeOnly);
            for (int y = area.getY(); y < area.getBottom(); ++y)
            {
                const auto bytes = (size_t) area.getWidth() * 4;
                std::memcpy (kept.getLinePointer (y - area.getY()), to.getPixelPointer (area.getX(), y), bytes);
                std::memcpy (to.getPixelPointer (area.getX(), y), surface.getPixelPointer (area.getX(), y), bytes);
            }
        }
        renderer.saveState();
        {
            juce::Graphics fg (renderer);
            fg.reduceClipRegion (area);
            renderer.clipToEdgeTable (cornerClipFor (area));
            fg.drawImageAt (frameCornerContent, area.getX(), area.getY());
        }
        renderer.restoreState();
    }
}

// The glass's rounded outline within a corner's area, as the framework's
// clip to the outline makes it there: a table of the outline over the area.
// Met with the area's own clip, it gives the clip the outline would, so the
// outline is flattened and its table built once per corner, not per frame.
const juce::EdgeTable& ScopePanel::cornerClipFor (juce::Rectangle<int> area)
{
    const auto s = imageScale;
    for (const auto& kept : frameCornerClips)
        if (kept.table != nullptr && kept.area == area && kept.plot == plotArea && kept.scale == s)
            return *kept.table;

    juce::Path outline;
    outline.addRoundedRectangle (plotArea.withZeroOrigin().toFloat(), glassCorner);
    auto& entry = frameCornerClips[nextCornerClip++ % frameCornerClips.size()];
    entry.table = std::make_unique<juce::EdgeTable> (area, outline, juce::AffineTransform::scale ((float) s));
    entry.area = area;
    entry.plot = plotArea;
    entry.scale = s;
    return *entry.table;
}

// The clip a picture is laid over the frame through: the painted region
// (the frame's rectangle clip) met with the picture's area.
const juce::EdgeTable& ScopePanel::frameClipFor (const juce::RectangleList<int>& content)
{
    const auto s = imageScale;
    for (const auto& kept : frameClips)
        if (kept.table != nullptr && kept.scale == s && kept.plot == plotArea && kept.dirty == frameDirty
            && screenFrameSameRects (kept.content, content))
            return *kept.table;

    juce::RectangleList<int> area;
    for (const auto& r : content)
        area.add (r * s);
    area.clipTo (((frameDirty - plotArea.getPosition()) * s).getIntersection (frameBase.getBounds()));

    auto& entry = frameClips[nextFrameClip++ % frameClips.size()];
    entry.table = std::make_unique<juce::EdgeTable> (area);
    entry.content = content;
    entry.dirty = frameDirty;
    entry.plot = plotArea;
    entry.scale = s;
    return *entry.table;
}
