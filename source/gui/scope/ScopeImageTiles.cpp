/*
 * Draws a section layer into an offscreen ARGB picture at the device scale, finds which tiles of
 * 16 panel units hold visible pixels, and blends only those tiles onto the panel. drawPicture
 * draws through a FastFillRenderer and then scans the drawn region with occupiedTiles. It returns
 * a list of rectangles relative to the picture, and drawOccupied clips its blit to such a list.
 * clearArea and copyArea work on raw rows with memset and memcpy. opaqueView wraps an opaque ARGB
 * picture as an RGB image that shares its pixels, so the framework copies it instead of blending
 * it.
 */
#include "gui/scope/ScopeImageTiles.h"

#include "gui/foundation/ArtworkCache.h"
#include "gui/foundation/FastFillRenderer.h"

#include <cstring>

namespace scopetiles
{
namespace
{
// Whether any pixel of the block is not fully transparent. The pixels are
// premultiplied, so a clear one is all zero and the block can be tested by
// or-ing whole pixels together.
bool scopeTileHoldsPixels (const juce::Image::BitmapData& data, int x0, int x1, int y0, int y1)
{
    // Each row is or-ed on its own so the scan stops at the first row holding a visible pixel. A
    // fully clear block costs a read of every pixel in it.
    for (int y = y0; y < y1; ++y)
    {
        // Each pixel is read as one 32-bit word, which relies on the four-byte pixels that
        // occupiedTiles asserts. x0 and x1 count pixels, not bytes.
        const auto* line = reinterpret_cast<const juce::uint32*> (data.getLinePointer (y));
        juce::uint32 any = 0;
        for (int x = x0; x < x1; ++x)
            any |= line[x];
        if (any != 0)
            return true;
    }
    // An empty range, where x0 equals x1 or y0 equals y1, also ends here as clear.
    return false;
}

// The pixels of an ARGB image read as RGB: each pixel's blue, green and red
// bytes lie first, as an RGB pixel's do, with a stride of four.
class ScopeOpaqueViewData : public juce::ImagePixelData
{
public:
    // Reports the ARGB image's width and height under the RGB format. It holds the source Image, a
    // reference-counted handle, so the view keeps the source's pixels alive.
    explicit ScopeOpaqueViewData (const juce::Image& argb)
        : juce::ImagePixelData (juce::Image::RGB, argb.getWidth(), argb.getHeight()), source (argb)
    {
        jassert (argb.getFormat() == juce::Image::ARGB);
    }

    std::unique_ptr<juce::LowLevelGraphicsContext> createLowLevelContext() override
    {
        // Drawing into the view goes through a software renderer on an Image wrapping this data,
        // so the writes land in the source's pixels.
        return std::make_unique<juce::LowLevelGraphicsSoftwareRenderer> (juce::Image (*this));
    }

    // A clone copies the source's pixels, so it no longer shares them with the view it came from.
    juce::ImagePixelData::Ptr clone() override { return *new ScopeOpaqueViewData (source.createCopy()); }

    std::unique_ptr<juce::ImageType> createType() const override { return std::make_unique<juce::SoftwareImageType>(); }

    void initialiseBitmapData (juce::Image::BitmapData& bitmap, int x, int y, juce::Image::BitmapData::ReadWriteMode mode) override
    {
        // Maps the source from the requested origin to its far edges and keeps the four-byte pixel
        // stride. Each RGB read therefore takes the first three bytes of an ARGB pixel and steps
        // over the fourth.
        const juce::Image::BitmapData pixels (source, x, y, source.getWidth() - x, source.getHeight() - y, mode);
        bitmap.data = pixels.data;
        bitmap.size = pixels.size;
        // Only the format is relabelled. The data pointer, size and both strides come from the
        // ARGB mapping.
        bitmap.pixelFormat = juce::Image::RGB;
        bitmap.lineStride = pixels.lineStride;
        bitmap.pixelStride = pixels.pixelStride;
    }

private:
    juce::Image source;
};
} // namespace

juce::Image opaqueView (const juce::Image& argb)
{
    return juce::Image (*new ScopeOpaqueViewData (argb));
}

void clearArea (juce::Image& image, juce::Rectangle<int> area)
{
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
    // Cut to the image so memset never runs past a row. An area wholly outside the image returns
    // early.
    area = area.getIntersection ({ 0, 0, data.width, data.height });
    if (area.isEmpty())
        return;
    // Rows are set one at a time because consecutive rows lie lineStride apart. Within a row,
    // width times pixelStride bytes are contiguous.
    for (int y = area.getY(); y < area.getBottom(); ++y)
        std::memset (data.getPixelPointer (area.getX(), y), 0, (size_t) (area.getWidth() * data.pixelStride));
}

void copyArea (juce::Image& to, const juce::Image& from, juce::Rectangle<int> area)
{
    // The mapping is writeOnly because every byte of area in the target is overwritten.
    juce::Image::BitmapData target (to, juce::Image::BitmapData::writeOnly);
    const juce::Image::BitmapData source (from, juce::Image::BitmapData::readOnly);
    jassert (target.pixelStride == 4 && source.pixelStride == 4);
    // Cut to the smaller of the two images so both pointers stay in range. For example, a 100×50
    // target and an 80×60 source bound area to 80×50.
    area = area.getIntersection ({ 0, 0, juce::jmin (target.width, source.width), juce::jmin (target.height, source.height) });
    if (area.isEmpty())
        return;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        std::memcpy (target.getPixelPointer (area.getX(), y), source.getPixelPointer (area.getX(), y), (size_t) area.getWidth() * 4);
}

juce::RectangleList<int> occupiedTiles (const juce::Image& image, int scale, juce::Rectangle<int> region)
{
    constexpr int tileSize = 16;
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    jassert (data.pixelStride == 4);
    // region is in panel units. Multiplying by scale gives image pixels, which are then cut to the
    // image: at scale 2, region (10, 5, 30, 20) becomes (20, 10, 60, 40).
    const auto limit = (region * scale).getIntersection ({ 0, 0, data.width, data.height });
    juce::RectangleList<int> tiles;
    // A tile is 16 panel units, which is 32 image pixels at scale 2.
    const int tile = tileSize * scale;
    const auto toPanel = [scale] (int x0, int y0, int x1, int y1) {
        // Converts an image-pixel span back to panel units, flooring the start and rounding the
        // size up. At scale 2, x 33..64 becomes x 16 with width (31 + 1) / 2 = 16.
        return juce::Rectangle<int> (x0 / scale, y0 / scale, (x1 - x0 + scale - 1) / scale, (y1 - y0 + scale - 1) / scale);
    };
    // Starts at the grid line at or before the limit's top, so tiles sit on fixed multiples of
    // tile whatever the region. For example, a top of 40 with a tile of 32 starts at 32.
    for (int ty = (limit.getY() / tile) * tile; ty < limit.getBottom(); ty += tile)
    {
        // The tile's rows are clamped to the limit, so tiles on the edge are partial.
        const auto y0 = juce::jmax (ty, limit.getY()), y1 = juce::jmin (ty + tile, limit.getBottom());
        // Occupied tiles side by side in a row go in as one rectangle.
        int runStart = -1, runEnd = -1;
        for (int tx = (limit.getX() / tile) * tile; tx < limit.getRight(); tx += tile)
        {
            const auto x0 = juce::jmax (tx, limit.getX()), x1 = juce::jmin (tx + tile, limit.getRight());
            if (scopeTileHoldsPixels (data, x0, x1, y0, y1))
            {
                // A run opens at the first occupied tile and stretches over each occupied
                // neighbour after it.
                runStart = runStart < 0 ? x0 : runStart;
                runEnd = x1;
            }
            else if (runStart >= 0)
            {
                // A clear tile ends the current run, which is added as a single rectangle.
                tiles.addWithoutMerging (toPanel (runStart, y0, runEnd, y1));
                runStart = -1;
            }
        }
        // This flushes a run that reaches the row's last tile, which would otherwise be lost.
        if (runStart >= 0)
            tiles.addWithoutMerging (toPanel (runStart, y0, runEnd, y1));
    }
    // Merges rectangles where the list can, such as runs with equal spans in adjacent tile rows.
    tiles.consolidate();
    return tiles;
}

juce::RectangleList<int> drawPicture (juce::Image& image, int scale, juce::Point<int> origin, juce::Rectangle<int> region,
                                      const std::function<void (juce::Graphics&)>& draw, FastFillRenderer::GlyphCache* glyphs,
                                      FastFillRenderer::PathTable* paths)
{
    {
        // The inner scope destroys the renderer and the Graphics before occupiedTiles reads the
        // image.
        FastFillRenderer renderer (image);
        renderer.setGlyphCache (glyphs);
        renderer.setPathTable (paths);
        juce::Graphics g (renderer);
        devicescale::beginDrawing (g, scale);
        // The clip is applied before the translation, so region is read relative to the picture.
        // draw's panel coordinates are then shifted by -origin onto the picture.
        g.reduceClipRegion (region);
        g.addTransform (juce::AffineTransform::translation ((float) -origin.x, (float) -origin.y));
        draw (g);
    }
    // Only region is scanned, so pixels drawn outside it are not reported.
    return occupiedTiles (image, scale, region);
}

void drawOccupied (juce::Graphics& g, const juce::Image& image, const juce::RectangleList<int>& content,
                   juce::Point<int> origin, float opacity, int scale)
{
    // An empty list draws nothing.
    if (content.isEmpty())
        return;

    auto clip = content;
    // content is relative to the picture, so it is moved by origin into g's coordinates before
    // clipping.
    clip.offsetAll (origin);
    // Restores the clip and opacity when the function returns.
    juce::Graphics::ScopedSaveState save (g);
    g.reduceClipRegion (clip);
    g.setOpacity (opacity);
    devicescale::drawImageAt (g, image, origin.getX(), origin.getY(), scale);
}
} // namespace scopetiles
