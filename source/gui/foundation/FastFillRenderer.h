#pragma once

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

// The framework's software renderer with one change: fills with a solid
// colour or a linear gradient over an ARGB image (paths, strokes, rectangles,
// rectangle lists) blend their runs several pixels at a time instead of one
// (four, or eight where the processor has AVX2: see PixelRuns), and so do
// ARGB and RGB images drawn onto an ARGB image at a whole-pixel offset. The
// shapes, their clipping and coverage come from the framework's own edge
// tables (a path under a clip that lets all of it through from a PathTable,
// which holds the same table built more cheaply), the gradient's colours from
// its own lookup, and the arithmetic per pixel is the framework's, so every
// pixel is the same as the plain renderer's; only the loop over a run is
// wider. ARGB images scaled or rotated onto an ARGB image are resampled four
// channels at a time by the framework's arithmetic. Text in such a fill,
// placed without rotation, is drawn the same way from the framework's own
// glyph tables, kept in a GlyphCache the owner passes in (a glyph whose
// outline gives the same table, under a clip that lets all of it through,
// from that PathTable walked in place). Everything else
// (radial gradients, RGB targets, rotated rectangles and text, text without a
// cache) is left to the framework.
//
// Use it where a large scene is drawn into an image of our own:
//   FastFillRenderer renderer (image);
//   juce::Graphics g (renderer);
// Windows painted with the editor's look-and-feel paint through it too.
class FastFillRenderer : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    using juce::LowLevelGraphicsSoftwareRenderer::LowLevelGraphicsSoftwareRenderer;

    void fillRect (const juce::Rectangle<int>& area, bool replaceExistingContents) override;
    void fillRect (const juce::Rectangle<float>& area) override;
    void fillRectList (const juce::RectangleList<float>& list) override;
    void fillPath (const juce::Path& path, const juce::AffineTransform& transform) override;
    void drawImage (const juce::Image& image, const juce::AffineTransform& transform) override;
    void drawGlyph (int glyphNumber, const juce::AffineTransform& transform) override;

    // Edge tables of short paths kept from one paint to the next: a box, a
    // track or an outline filled at the same place on every frame is turned
    // into its table once. A table depends only on the path, its placement
    // and the table's bounds, so a kept one gives the same pixels. For a
    // renderer that paints much the same scene again and again (the scope's
    // frame); its owner keeps it and uses it on one thread.
    class ShapeCache
    {
    public:
        // The kept table of path placed by transform over bounds, made now
        // if this is the shape's second paint; nullptr for a shape seen for
        // the first time and for a long path (a curve that changes from
        // frame to frame), which is not worth comparing.
        const juce::EdgeTable* find (const juce::Path& path, const juce::AffineTransform& transform, juce::Rectangle<int> bounds);

    private:
        static std::optional<std::uint64_t> keyOf (const juce::Path&, const juce::AffineTransform&, juce::Rectangle<int>);

        struct Entry
        {
            std::uint64_t key = 0;
            juce::Path path;
            juce::AffineTransform transform;
            juce::Rectangle<int> bounds;
            std::unique_ptr<juce::EdgeTable> table;
        };
        std::array<Entry, 256> entries;
        std::array<std::uint64_t, 1024> seen {}; // keys of shapes painted once, not kept yet
    };

    void setShapeCache (ShapeCache* cache) noexcept { shapes = cache; }

    class PathTable;

    // Glyphs' coverage tables kept from one paint to the next, each made as
    // the framework's glyph cache makes it (the typeface's table of the
    // glyph at the font's height and width), but found by typeface, height,
    // width and glyph number in one lookup, where the framework compares the
    // font of every glyph it keeps. Its owner keeps it and uses it on one
    // thread.
    class GlyphCache
    {
    public:
        struct Glyph
        {
            juce::Typeface::Ptr typeface;           // kept alive while its address is in the key
            std::unique_ptr<juce::EdgeTable> table; // none for a glyph without an outline
            // The same rows built as a path table, kept when its walk matches
            // the typeface's table call for call (a glyph of a typeface that
            // makes its tables from its outlines): it is walked in place at
            // the glyph's position, where the framework's table is copied,
            // moved and made denser for every glyph drawn.
            std::unique_ptr<PathTable> walkable;
            bool onWholePixels = false; // a hinted typeface's glyphs start on whole pixels
        };

        const Glyph& find (const juce::Typeface::Ptr& typeface, float height, float horizontalScale, int glyphNumber);
        size_t size() const noexcept { return glyphs.size(); }

    private:
        struct Key
        {
            const juce::Typeface* typeface;
            float height, horizontalScale;
            int glyph;

            bool operator== (const Key& other) const noexcept;
        };
        struct KeyHash
        {
            size_t operator() (const Key& key) const noexcept;
        };

        std::unordered_map<Key, Glyph, KeyHash> glyphs;
    };

    void setGlyphCache (GlyphCache* cache) noexcept { glyphCache = cache; }

    // A path's edge table built in storage kept from one fill to the next,
    // with the rows, edges and levels the framework's EdgeTable (area, path,
    // transform) holds, so its pixels are the same. The framework gives
    // every row a slot sized by a guess from the path's length (a long
    // curve's table runs to hundreds of kilobytes, copied whole each time a
    // row outgrows its slot) and sorts each row's edges with a general sort.
    // Here each row's edges are counted first and laid side by side, and
    // sorted knowing the order a curve's outline leaves them in: to the
    // right along one side, back along the other, each edge a few places
    // from its own. It serves every path the shape cache does not keep,
    // above all the long curves that change on every frame, and the glyphs
    // a GlyphCache keeps one for; its owner keeps it and uses it on one
    // thread.
    class PathTable
    {
    public:
        void build (juce::Rectangle<int> area, const juce::Path& path, const juce::AffineTransform& transform);
        juce::Rectangle<int> getMaximumBounds() const noexcept { return bounds; }
        // Gives back the storage only building uses, for a table kept long
        // and never built again (a glyph's).
        void releaseBuildStorage();

        // Walks the rows as the framework's EdgeTable::iterate walks its
        // own, with the same calls for the same rows.
        template <class Callback>
        void iterate (Callback& callback) const noexcept { walk<false> (callback, 0, 0, 256); }

        // Walks the rows as the framework walks its table of them after
        // translate (xShift / 256 pixels across, yShift rows down) and
        // multiplyLevels (levelMultiplier / 256; 256 leaves them).
        template <class Callback>
        void iterate (Callback& callback, int xShift, int yShift, int levelMultiplier) const noexcept
        {
            walk<true> (callback, xShift, yShift, levelMultiplier);
        }

        // An edge's place across the row (1/256 pixels) and its winding
        // (the line's direction times the part of the row it crosses),
        // then, once sorted, the level from it to the next.
        struct Edge
        {
            int x, level;
        };

    private:
        // The walk, with the placement applied only when asked for: a path's
        // own table is walked on every fill and pays nothing for it.
        template <bool placed, class Callback>
        void walk (Callback& callback, int xShift, int yShift, int levelMultiplier) const noexcept;

        // A flattened line's part within the rows, in 1/256 pixel steps.
        struct Line
        {
            double startX, slope;
            int startY, top, bottom, step, direction;
        };

        juce::Rectangle<int> bounds;
        std::vector<Line> lines;
        std::vector<int> rowStarts; // bounds.getHeight() + 1 offsets into edges
        std::vector<int> rowSizes;  // each row's next free place while edges are laid, then its edges once merged
        std::vector<Edge> edges, merging;

        void addLine (const juce::PathFlatteningIterator& flattened, int topLimit, int heightLimit);
        void countRange (int firstRow, int lastRow, int count);
        void placeEdges();
        void sortAndLevel (int row, bool nonZeroWinding);
        void sortByPlace (Edge* first, int count);
    };

    // The calls a coverage table's walk makes, in order: two tables that
    // record the same calls fill the same pixels.
    struct WalkRecord
    {
        std::vector<std::array<int, 4>> calls;

        void setEdgeTableYPos (int y) { calls.push_back ({ 0, y, 0, 0 }); }
        void handleEdgeTablePixel (int x, int alpha) { calls.push_back ({ 1, x, alpha, 0 }); }
        void handleEdgeTablePixelFull (int x) { calls.push_back ({ 2, x, 0, 0 }); }
        void handleEdgeTableLine (int x, int width, int alpha) { calls.push_back ({ 3, x, width, alpha }); }
        void handleEdgeTableLineFull (int x, int width) { calls.push_back ({ 4, x, width, 0 }); }
    };

    // Meets the clip with a coverage table (in the target's pixels): what a
    // clip to the table's path gives, when the table was made over the area
    // the clip already holds, without making that table again.
    void clipToEdgeTable (const juce::EdgeTable& table);

    // The owner's table; without one the renderer makes one of its own.
    void setPathTable (PathTable* table) noexcept { pathTable = table; }

    // The target's own pixels under area (in the current coordinates), as an
    // image that shares them, when area lands on whole pixels at the given
    // whole-number scale, lies inside the target, and the clip lets every
    // pixel of within through: a scene can then be drawn there in place
    // instead of into an image of its own and copied in. An invalid image
    // otherwise.
    juce::Image pixelsUnder (juce::Rectangle<int> area, juce::Rectangle<int> within, int scale) const;

private:
    ShapeCache* shapes = nullptr;
    GlyphCache* glyphCache = nullptr;
    PathTable* pathTable = nullptr;
    std::unique_ptr<PathTable> ownPathTable;

    using Regions = juce::RenderingHelpers::ClipRegions<juce::RenderingHelpers::SoftwareRendererSavedState>;
    struct PlacedGradient;

    // Whether this renderer fills with the state's fill itself: a solid
    // colour or a linear gradient, over an ARGB image, with a clip.
    bool fillsItself() const;
    bool clipIsEdgeTable() const;
    // Whether the clip lets every pixel of area through (a rectangle list
    // one of whose rectangles holds it): a shape within it needs no cutting.
    bool clipHolds (juce::Rectangle<int> area) const;
    // The area a path's own table covers within the clip; empty when the
    // path lies outside it.
    juce::Rectangle<int> tableBoundsFor (const juce::Path& path, const juce::AffineTransform& placed) const;
    // The path's table over area, built in the kept storage, when the clip
    // lets all of area through; null otherwise.
    const PathTable* tableWithinClip (juce::Rectangle<int> area, const juce::Path& path, const juce::AffineTransform& placed);
    void fillClippedShape (Regions::Base::Ptr shape);
    template <class Shape>
    void fillEdgeTable (const Shape& shape);
    // False when the framework should fill the rectangle.
    template <typename Coordinate>
    bool fillPlacedRect (juce::Rectangle<Coordinate> area);
    void fillSolidUnderRectangles (juce::Rectangle<int> area);
    // False when the framework should draw the image.
    bool blitImage (const juce::Image& image, const juce::AffineTransform& transform);
    bool drawTransformedImage (const juce::Image& image, const juce::AffineTransform& transform);
};

template <bool placed, class Callback>
void FastFillRenderer::PathTable::walk (Callback& callback, int xShift, int yShift, int levelMultiplier) const noexcept
{
    constexpr int scale = 256;
    for (int row = 0; row < bounds.getHeight(); ++row)
    {
        const auto numEdges = rowSizes[(size_t) row];
        if (numEdges < 2)
            continue;
        const auto* edge = edges.data() + rowStarts[(size_t) row];
        callback.setEdgeTableYPos (bounds.getY() + row + (placed ? yShift : 0));

        // A run's level holds from its edge to the next; parts of a pixel
        // add up until a run leaves it.
        int x = edge[0].x + (placed ? xShift : 0);
        int levelAccumulator = 0;
        for (int i = 0; i + 1 < numEdges; ++i)
        {
            const auto level = placed ? std::min (255, (edge[i].level * levelMultiplier) / scale) : edge[i].level;
            const auto endX = edge[i + 1].x + (placed ? xShift : 0);
            const auto endOfRun = endX / scale;
            if (endOfRun == x / scale)
            {
                levelAccumulator += (endX - x) * level;
            }
            else
            {
                levelAccumulator += (0x100 - (x & 0xff)) * level;
                levelAccumulator /= scale;
                x /= scale;
                if (levelAccumulator > 0)
                {
                    if (levelAccumulator >= 255)
                        callback.handleEdgeTablePixelFull (x);
                    else
                        callback.handleEdgeTablePixel (x, levelAccumulator);
                }
                if (level > 0)
                {
                    const auto numPixels = endOfRun - ++x;
                    if (numPixels > 0)
                        callback.handleEdgeTableLine (x, numPixels, level);
                }
                levelAccumulator = (endX & 0xff) * level;
            }
            x = endX;
        }

        levelAccumulator /= scale;
        if (levelAccumulator > 0)
        {
            x /= scale;
            if (levelAccumulator >= 255)
                callback.handleEdgeTablePixelFull (x);
            else
                callback.handleEdgeTablePixel (x, levelAccumulator);
        }
    }
}
