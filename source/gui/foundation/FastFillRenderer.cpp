#include "gui/foundation/FastFillRenderer.h"

#include "gui/foundation/PixelRuns.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <vector>

namespace
{
// The edge table's callbacks for one solid colour over ARGB pixels, as the
// framework's own solid filler answers them, with the runs blended several
// pixels at a time.
class SolidRunFiller
{
public:
    SolidRunFiller (const juce::Image::BitmapData& destination, juce::PixelARGB fillColour) noexcept
        : data (destination), colour (fillColour)
    {
    }

    void setEdgeTableYPos (int y) noexcept { line = reinterpret_cast<juce::PixelARGB*> (data.getLinePointer (y)); }
    void handleEdgeTablePixel (int x, int alphaLevel) const noexcept { pixelruns::blendPixel (line + x, colour, (juce::uint32) alphaLevel); }
    void handleEdgeTablePixelFull (int x) const noexcept { pixelruns::blendPixel (line + x, colour, 0x100u); }
    void handleEdgeTableLine (int x, int width, int alphaLevel) const noexcept
    {
        auto faded = colour;
        faded.multiplyAlpha (alphaLevel);
        fillRun (line + x, faded, width);
    }
    void handleEdgeTableLineFull (int x, int width) const noexcept { fillRun (line + x, colour, width); }

    static void fillRun (juce::PixelARGB* dest, juce::PixelARGB runColour, int width) noexcept
    {
        if (runColour.getAlpha() >= 0xff)
            pixelruns::fillColour (dest, runColour, width);
        else
            pixelruns::blendColour (dest, runColour, width);
    }

private:
    const juce::Image::BitmapData& data;
    juce::PixelARGB colour;
    juce::PixelARGB* line = nullptr;
};

// The same for a linear gradient: the framework's own iterator gives each
// pixel's colour, a run's colours are gathered and blended several at a time.
// A horizontal gradient gives a column the same colour on every row, so its
// colours across the shape are gathered once; a vertical one gives a row one
// colour, laid over its runs as a solid colour is.
class LinearGradientRunFiller
{
public:
    LinearGradientRunFiller (const juce::Image::BitmapData& destination, const juce::ColourGradient& gradient,
                             const juce::AffineTransform& transform, const juce::PixelARGB* lookup, int entries,
                             juce::Range<int> columns) noexcept
        : data (destination), colours (gradient, transform, lookup, entries - 1)
    {
        if (colours.horizontal && ! colours.vertical && ! columns.isEmpty())
        {
            rowStart = columns.getStart();
            row.malloc ((size_t) columns.getLength());
            for (int x = columns.getStart(); x < columns.getEnd(); ++x)
                row[x - rowStart] = colours.getPixel (x);
        }
    }

    void setEdgeTableYPos (int y) noexcept
    {
        line = reinterpret_cast<juce::PixelARGB*> (data.getLinePointer (y));
        colours.setY (y);
    }
    void handleEdgeTablePixel (int x, int alphaLevel) const noexcept { pixelruns::blendPixel (line + x, colourAt (x), (juce::uint32) alphaLevel); }
    void handleEdgeTablePixelFull (int x) const noexcept { pixelruns::blendPixel (line + x, colourAt (x), 0x100u); }
    void handleEdgeTableLine (int x, int width, int alphaLevel) const noexcept { blendRun (x, width, alphaLevel < 0xff ? (juce::uint32) alphaLevel : 0x100u); }
    void handleEdgeTableLineFull (int x, int width) const noexcept { blendRun (x, width, 0x100u); }

private:
    const juce::Image::BitmapData& data;
    juce::RenderingHelpers::GradientPixelIterators::Linear colours;
    juce::PixelARGB* line = nullptr;

    juce::HeapBlock<juce::PixelARGB> row;
    int rowStart = 0;

    juce::PixelARGB colourAt (int x) const noexcept { return row != nullptr ? row[x - rowStart] : colours.getPixel (x); }

    void blendRun (int x, int width, juce::uint32 extra) const noexcept
    {
        if (colours.vertical)
            return pixelruns::blendColour (line + x, pixelruns::scaledColour (colours.getPixel (x), extra), width);
        if (row != nullptr)
            return pixelruns::blendPixels (line + x, row + (x - rowStart), width, extra);
        constexpr int chunk = 64;
        juce::PixelARGB run[chunk];
        for (int done = 0; done < width; done += chunk)
        {
            const auto n = std::min (chunk, width - done);
            for (int i = 0; i < n; ++i)
                run[i] = colours.getPixel (x + done + i);
            pixelruns::blendPixels (line + x + done, run, n, extra);
        }
    }
};

// Opaque ARGB pixels from the colour bytes of RGB ones (little-endian
// layout: blue, green, red), read from four-byte slots or packed in three.
void writeOpaqueFromFourByteSlots (void* __restrict destination, const void* __restrict source, int width) noexcept
{
    auto* out = static_cast<juce::uint8*> (destination);
    const auto* in = static_cast<const juce::uint8*> (source);
    for (int i = 0; i < width; ++i)
    {
        juce::uint32 pixel;
        std::memcpy (&pixel, in + 4 * i, 4);
        pixel |= 0xff000000u;
        std::memcpy (out + 4 * i, &pixel, 4);
    }
}

// Four pixels at a time are read as three 32-bit words (their twelve bytes)
// and taken apart by shifts, instead of byte by byte.
void writeOpaqueFromThreeBytes (void* __restrict destination, const void* __restrict source, int width) noexcept
{
    auto* out = static_cast<juce::uint8*> (destination);
    const auto* in = static_cast<const juce::uint8*> (source);
    constexpr juce::uint32 opaque = 0xff000000u;
    int i = 0;
    for (; i + 4 <= width; i += 4)
    {
        juce::uint32 words[3];
        std::memcpy (words, in + 3 * i, sizeof (words));
        const juce::uint32 pixels[4] { opaque | (words[0] & 0xffffffu),
                                       opaque | (words[0] >> 24) | ((words[1] & 0xffffu) << 8),
                                       opaque | (words[1] >> 16) | ((words[2] & 0xffu) << 16),
                                       opaque | (words[2] >> 8) };
        std::memcpy (out + 4 * i, pixels, sizeof (pixels));
    }
    for (; i < width; ++i)
    {
        const auto pixel = opaque | (juce::uint32) in[3 * i] | ((juce::uint32) in[3 * i + 1] << 8) | ((juce::uint32) in[3 * i + 2] << 16);
        std::memcpy (out + 4 * i, &pixel, 4);
    }
}

// The edge table's callbacks for an image laid over ARGB pixels at a whole
// pixel offset, as the framework's own image filler answers them: an ARGB
// source's runs blended several pixels at a time, an RGB source's (opaque)
// runs written. extraAlpha is the fill's alpha + 1, as the framework keeps it.
template <typename SourcePixel>
class ImageRunFiller
{
public:
    ImageRunFiller (const juce::Image::BitmapData& destination, const juce::Image::BitmapData& source, int alpha, int x, int y) noexcept
        : dest (destination), src (source), extraAlpha (alpha + 1), xOffset (x), yOffset (y)
    {
    }

    void setEdgeTableYPos (int y) noexcept
    {
        line = reinterpret_cast<juce::PixelARGB*> (dest.getLinePointer (y));
        sourceLine = src.getLinePointer (y - yOffset);
    }
    void handleEdgeTablePixel (int x, int alphaLevel) const noexcept
    {
        line[x].blend (*source (x - xOffset), (juce::uint32) ((alphaLevel * extraAlpha) >> 8));
    }
    void handleEdgeTablePixelFull (int x) const noexcept { line[x].blend (*source (x - xOffset), (juce::uint32) extraAlpha); }
    void handleEdgeTableLine (int x, int width, int alphaLevel) const noexcept { run (x, width, (alphaLevel * extraAlpha) >> 8); }
    void handleEdgeTableLineFull (int x, int width) const noexcept { run (x, width, extraAlpha); }

private:
    const juce::Image::BitmapData& dest;
    const juce::Image::BitmapData& src;
    const int extraAlpha, xOffset, yOffset;
    juce::PixelARGB* line = nullptr;
    const juce::uint8* sourceLine = nullptr;

    const SourcePixel* source (int x) const noexcept
    {
        return reinterpret_cast<const SourcePixel*> (sourceLine + x * src.pixelStride);
    }

    // The framework blends with the level below 0xfe and copies the row
    // (a plain blend) from 0xfe up; a level of 0 leaves the row as it is.
    void run (int x, int width, int level) const noexcept
    {
        auto* d = line + x;
        const auto* s = source (x - xOffset);
        if constexpr (std::is_same_v<SourcePixel, juce::PixelARGB>)
        {
            if (level > 0)
                pixelruns::blendPixels (d, s, width, level < 0xfe ? (juce::uint32) level : 0x100u);
        }
        else if (level < 0xfe)
        {
            for (int i = 0; i < width; ++i)
                d[i].blend (*source (x - xOffset + i), (juce::uint32) level);
        }
        else
        {
            // An RGB pixel is written as the opaque ARGB pixel the framework
            // makes of it: its three colour bytes under an alpha of 255.
           #if JUCE_LITTLE_ENDIAN
            if (src.pixelStride == 4)
                writeOpaqueFromFourByteSlots (d, s, width);
            else
                writeOpaqueFromThreeBytes (d, s, width);
           #else
            for (int i = 0; i < width; ++i)
                d[i].set (*source (x - xOffset + i));
           #endif
        }
    }
};

// An ARGB image drawn onto an ARGB image through a transform other than a
// plain translation, with the framework's smooth resampling: each run's
// source positions stepped as the framework steps them (the run's ends
// placed through the inverse transform, in 256ths of a pixel, and the
// steps between them spread evenly), the four-pixel average by the lanes
// and the framework's own rules at the image's edges, then the run blended
// as the framework blends it.
class TransformedImageRunFiller
{
public:
    TransformedImageRunFiller (const juce::Image::BitmapData& destination, const juce::Image::BitmapData& source,
                               const juce::AffineTransform& transform, int alpha)
        : dest (destination), src (source), inverse (transform.inverted()), extraAlpha (alpha + 1), maxX (source.width - 1),
          maxY (source.height - 1), samples ((size_t) juce::jmax (1, destination.width))
    {
    }

    void setEdgeTableYPos (int y) noexcept
    {
        currentY = y;
        line = reinterpret_cast<juce::PixelARGB*> (dest.getLinePointer (y));
    }
    void handleEdgeTablePixel (int x, int alphaLevel) noexcept
    {
        generate (samples.data(), x, 1);
        line[x].blend (samples[0], (juce::uint32) ((alphaLevel * extraAlpha) >> 8));
    }
    void handleEdgeTablePixelFull (int x) noexcept
    {
        generate (samples.data(), x, 1);
        line[x].blend (samples[0], (juce::uint32) extraAlpha);
    }
    // The framework blends with the level below 0xfe and lays the run over
    // plainly from 0xfe up; a level of 0 leaves the run as it is.
    void handleEdgeTableLine (int x, int width, int alphaLevel) noexcept
    {
        const auto level = (alphaLevel * extraAlpha) >> 8;
        if (level <= 0)
            return;
        generate (samples.data(), x, width);
        pixelruns::blendPixels (line + x, samples.data(), width, level < 0xfe ? (juce::uint32) level : 0x100u);
    }
    void handleEdgeTableLineFull (int x, int width) noexcept { handleEdgeTableLine (x, width, 255); }

private:
    // n stepped evenly from one end to the other over a number of steps,
    // as whole 256ths, the remainder spread as a line is drawn.
    struct Stepper
    {
        int n = 0, steps = 1, step = 0, modulo = 0, remainder = 0;

        void set (int from, int to, int numSteps, int offset) noexcept
        {
            steps = numSteps;
            step = (to - from) / numSteps;
            remainder = modulo = (to - from) % numSteps;
            n = from + offset;
            if (modulo <= 0)
            {
                modulo += numSteps;
                remainder += numSteps;
                --step;
            }
            modulo -= numSteps;
        }

        int next() noexcept
        {
            const auto current = n;
            modulo += remainder;
            n += step;
            if (modulo > 0)
            {
                modulo -= steps;
                ++n;
            }
            return current;
        }
    };

    const juce::Image::BitmapData& dest;
    const juce::Image::BitmapData& src;
    const juce::AffineTransform inverse;
    const int extraAlpha, maxX, maxY;
    std::vector<juce::PixelARGB> samples;
    juce::PixelARGB* line = nullptr;
    int currentY = 0;

    void generate (juce::PixelARGB* out, int x, int numPixels) noexcept
    {
        if ((size_t) numPixels > samples.size())
        {
            samples.resize ((size_t) numPixels);
            out = samples.data();
        }
        auto startX = (float) x + 0.5f, startY = (float) currentY + 0.5f;
        auto endX = startX + (float) numPixels, endY = startY;
        inverse.transformPoints (startX, startY, endX, endY);
        // The steppers are locals so that the stores through out, which
        // may alias anything, do not make the loop reload them.
        Stepper xs, ys;
        xs.set ((int) (startX * 256.0f), (int) (endX * 256.0f), numPixels, -128);
        ys.set ((int) (startY * 256.0f), (int) (endY * 256.0f), numPixels, -128);
        const Source source { src.data, src.lineStride, maxX, maxY };
        for (int i = 0; i < numPixels; ++i)
        {
            const auto hiX = xs.next(), hiY = ys.next();
            const auto word = source.sample (hiX, hiY);
            std::memcpy (static_cast<void*> (out + i), &word, 4);
        }
    }

    // The source's pixels and bounds by value, for the sampling loop.
    struct Source
    {
        const juce::uint8* data;
        int lineStride, maxX, maxY;

        const juce::uint8* pixel (int x, int y) const noexcept { return data + (std::ptrdiff_t) y * lineStride + (std::ptrdiff_t) x * 4; }

        juce::uint32 sample (int hiX, int hiY) const noexcept
        {
            auto loX = hiX >> 8, loY = hiY >> 8;
            const auto inX = juce::isPositiveAndBelow (loX, maxX), inY = juce::isPositiveAndBelow (loY, maxY);
            if (inX && inY)
                return pixelruns::averageOfFour (pixel (loX, loY), lineStride, hiX & 255, hiY & 255);
            if (inX)
                return averageOfTwo (pixel (loX, loY < 0 ? 0 : maxY), 4, hiX & 255);
            if (inY)
                return averageOfTwo (pixel (loX < 0 ? 0 : maxX, loY), lineStride, hiY & 255);
            loX = juce::jlimit (0, maxX, loX);
            loY = juce::jlimit (0, maxY, loY);
            juce::uint32 word;
            std::memcpy (&word, pixel (loX, loY), 4);
            return word;
        }
    };

    // Two pixels a stride apart weighed by the fraction sub (in 256ths), as
    // the framework's two-pixel average at the image's edges.
    static juce::uint32 averageOfTwo (const juce::uint8* first, int stride, int sub) noexcept
    {
        juce::uint32 word = 0;
        for (int channel = 0; channel < 4; ++channel)
        {
            const auto c = (128u + (juce::uint32) (256 - sub) * first[channel] + (juce::uint32) sub * first[stride + channel]) >> 8;
            word |= c << (8 * channel);
        }
        return word;
    }
};
} // namespace

// The state's gradient as the framework fills a shape with it: its opacity
// applied and its points placed in device space (shifted by half a pixel),
// or a transform left for the iterator when the placement is not a plain
// translation.
struct FastFillRenderer::PlacedGradient
{
    explicit PlacedGradient (const juce::RenderingHelpers::SoftwareRendererSavedState& state)
        : gradient (*state.fillType.gradient),
          transform (state.transform.getTransformWith (state.fillType.transform).translated (-0.5f, -0.5f)),
          isIdentity (transform.isOnlyTranslation())
    {
        gradient.multiplyOpacity (state.fillType.getOpacity());
        if (isIdentity)
        {
            gradient.point1.applyTransform (transform);
            gradient.point2.applyTransform (transform);
            transform = {};
        }
    }

    juce::ColourGradient gradient;
    juce::AffineTransform transform;
    bool isIdentity;
};

bool FastFillRenderer::fillsItself() const
{
    const auto& state = *stack;
    const auto& fill = state.fillType;
    return state.clip != nullptr && state.image.getFormat() == juce::Image::ARGB
           && (fill.isColour() || (fill.isGradient() && ! fill.gradient->isRadial));
}

bool FastFillRenderer::clipIsEdgeTable() const
{
    return dynamic_cast<const Regions::EdgeTableRegion*> (stack->clip.get()) != nullptr;
}

void FastFillRenderer::clipToEdgeTable (const juce::EdgeTable& table)
{
    auto& state = *stack;
    if (state.clip == nullptr)
        return;
    state.cloneClipIfMultiplyReferenced();
    state.clip = state.clip->clipToEdgeTable (table);
}

// One of the clip's rectangles must hold the whole area: asking whether
// their union covers it would build and cut a rectangle list on every fill,
// and again in the framework's own cut when it does not.
bool FastFillRenderer::clipHolds (juce::Rectangle<int> area) const
{
    const auto* list = dynamic_cast<const Regions::RectangleListRegion*> (stack->clip.get());
    if (list == nullptr)
        return false;
    return std::any_of (list->clip.begin(), list->clip.end(), [area] (const juce::Rectangle<int>& r) { return r.contains (area); });
}

template <class Shape>
void FastFillRenderer::fillEdgeTable (const Shape& shape)
{
    auto& state = *stack;
    const juce::Image::BitmapData data (state.image, juce::Image::BitmapData::readWrite);
    jassert (data.pixelStride == (int) sizeof (juce::PixelARGB)); // an ARGB image's pixels lie side by side
    if (state.fillType.isColour())
    {
        SolidRunFiller filler (data, state.fillType.colour.getPixelARGB());
        shape.iterate (filler);
        return;
    }
    const PlacedGradient placed (state);
    juce::HeapBlock<juce::PixelARGB> lookup;
    const auto entries = placed.gradient.createLookupTable (placed.transform, lookup);
    const auto bounds = shape.getMaximumBounds();
    LinearGradientRunFiller filler (data, placed.gradient, placed.transform, lookup, entries, bounds.getHorizontalRange());
    shape.iterate (filler);
}

// The shape as the framework fills it: cut by the clip, then filled.
void FastFillRenderer::fillClippedShape (Regions::Base::Ptr shape)
{
    auto& state = *stack;
    shape = state.clip->applyClipTo (shape);
    if (shape == nullptr)
        return;
    if (auto* region = dynamic_cast<Regions::EdgeTableRegion*> (shape.get()))
        return fillEdgeTable (region->edgeTable);
    if (state.fillType.isColour())
        return shape->fillAllWithColour (state, state.fillType.colour.getPixelARGB(), false);
    PlacedGradient placed (state);
    shape->fillAllWithGradient (state, placed.gradient, placed.transform, placed.isIdentity);
}

void FastFillRenderer::fillPath (const juce::Path& path, const juce::AffineTransform& transform)
{
    if (! fillsItself())
        return LowLevelGraphicsSoftwareRenderer::fillPath (path, transform);

    const auto placed = stack->transform.getTransformWith (transform);
    const auto tableBounds = tableBoundsFor (path, placed);
    if (tableBounds.isEmpty())
        return;
    if (shapes != nullptr)
        if (const auto* kept = shapes->find (path, placed, tableBounds))
            return fillClippedShape (*new Regions::EdgeTableRegion (*kept));
    if (const auto* table = tableWithinClip (tableBounds, path, placed))
        return fillEdgeTable (*table);
    fillClippedShape (*new Regions::EdgeTableRegion (tableBounds, path, placed));
}

// The framework sizes a path's edge table by the clip's bounds, and sets up,
// sorts, cuts and walks every row of it. The rows and columns the path does
// not reach hold no edges, and an edge is moved only where it crosses the
// table's left or right side, which a pixel of margin around the path keeps
// where the clip's sides are: so a table over the path's own area (within
// the clip) holds the same coverage.
juce::Rectangle<int> FastFillRenderer::tableBoundsFor (const juce::Path& path, const juce::AffineTransform& placed) const
{
    const auto clipBounds = stack->clip->getClipBounds();
    const auto pathBounds = path.getBoundsTransformed (placed).getSmallestIntegerContainer();
    if (! pathBounds.intersects (clipBounds))
        return {};
    return clipBounds.getIntersection (pathBounds.expanded (1));
}

// Under a clip that lets the whole table through, the framework's cut leaves
// the table as it is: the table is built in the kept storage (the owner's,
// or one of this renderer's own made on first use) and used straight away.
const FastFillRenderer::PathTable* FastFillRenderer::tableWithinClip (juce::Rectangle<int> area, const juce::Path& path,
                                                                     const juce::AffineTransform& placed)
{
    if (! clipHolds (area))
        return nullptr;
    if (pathTable == nullptr)
    {
        ownPathTable = std::make_unique<PathTable>();
        pathTable = ownPathTable.get();
    }
    pathTable->build (area, path, placed);
    return pathTable;
}

namespace
{
// Paths of up to this many elements are kept: rounded boxes and their
// stroked outlines (at scale 2 some take more than 64), lines, markers. A
// longer path is digested this far before it is let go, on every fill.
constexpr int longestKeptPath = 128;

void mixInto (std::uint64_t& key, std::uint64_t value) noexcept
{
    key ^= value + 0x9e3779b97f4a7c15ull + (key << 6) + (key >> 2);
}

void mixInto (std::uint64_t& key, float value) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &value, sizeof (bits));
    mixInto (key, (std::uint64_t) bits);
}
} // namespace

// A digest of the path's elements, the placement and the bounds; none for
// a path longer than longestKeptPath. Never 0, the seen list's empty place.
std::optional<std::uint64_t> FastFillRenderer::ShapeCache::keyOf (const juce::Path& path, const juce::AffineTransform& transform,
                                                                  juce::Rectangle<int> bounds)
{
    std::uint64_t key = path.isUsingNonZeroWinding() ? 1 : 2;
    juce::Path::Iterator elements (path);
    for (int count = 0; elements.next(); ++count)
    {
        if (count >= longestKeptPath)
            return std::nullopt;
        const auto type = elements.elementType;
        mixInto (key, (std::uint64_t) type);
        if (type == juce::Path::Iterator::closePath)
            continue;
        mixInto (key, elements.x1);
        mixInto (key, elements.y1);
        if (type == juce::Path::Iterator::startNewSubPath || type == juce::Path::Iterator::lineTo)
            continue;
        mixInto (key, elements.x2);
        mixInto (key, elements.y2);
        if (type == juce::Path::Iterator::cubicTo)
        {
            mixInto (key, elements.x3);
            mixInto (key, elements.y3);
        }
    }
    for (auto value : { transform.mat00, transform.mat01, transform.mat02, transform.mat10, transform.mat11, transform.mat12 })
        mixInto (key, value);
    for (auto value : { bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight() })
        mixInto (key, (std::uint64_t) (std::uint32_t) value);
    return key | 1;
}

// A kept table and a noted key each have one place, chosen by the key, so a
// lookup is one comparison however many shapes a paint holds; a new shape
// whose place is taken replaces what was there.
const juce::EdgeTable* FastFillRenderer::ShapeCache::find (const juce::Path& path, const juce::AffineTransform& transform,
                                                           juce::Rectangle<int> bounds)
{
    const auto key = keyOf (path, transform, bounds);
    if (! key.has_value())
        return nullptr;
    auto& entry = entries[*key % entries.size()];
    if (entry.table != nullptr && entry.key == *key && entry.bounds == bounds && entry.transform == transform && entry.path == path)
        return entry.table.get();

    // A shape is kept from its second paint on: a short path drawn once (a
    // moving bar, a marker between two places) is not worth keeping.
    auto& noted = seen[*key % seen.size()];
    if (noted != *key)
    {
        noted = *key;
        return nullptr;
    }
    entry.key = *key;
    entry.path = path;
    entry.transform = transform;
    entry.bounds = bounds;
    entry.table = std::make_unique<juce::EdgeTable> (bounds, path, transform);
    return entry.table.get();
}

namespace
{
// More glyphs than a paint of the editor shows at two sizes: past this the
// kept ones are let go and made again as they are drawn.
constexpr size_t mostKeptGlyphs = 2048;
} // namespace

bool FastFillRenderer::GlyphCache::Key::operator== (const Key& other) const noexcept
{
    return typeface == other.typeface && height == other.height && horizontalScale == other.horizontalScale && glyph == other.glyph;
}

size_t FastFillRenderer::GlyphCache::KeyHash::operator() (const Key& key) const noexcept
{
    std::uint64_t hash = (std::uint64_t) reinterpret_cast<std::uintptr_t> (key.typeface);
    mixInto (hash, key.height);
    mixInto (hash, key.horizontalScale);
    mixInto (hash, (std::uint64_t) (std::uint32_t) key.glyph);
    return (size_t) hash;
}

namespace
{
// A typeface that makes a glyph's table from the outline it gives (the
// framework's custom and FreeType typefaces) gets the same rows from a path
// table of that outline; any other (a fallback face, hinted outlines) is
// told apart by the walk and keeps to the framework's table alone.
std::unique_ptr<FastFillRenderer::PathTable> walkableTableOf (juce::Typeface& typeface, int glyphNumber,
                                                              const juce::AffineTransform& transform, const juce::EdgeTable& table)
{
    juce::Path outline;
    if (dynamic_cast<juce::CustomTypeface*> (&typeface) == nullptr || ! typeface.getOutlineForGlyph (glyphNumber, outline))
        return nullptr;

    auto walkable = std::make_unique<FastFillRenderer::PathTable>();
    walkable->build (table.getMaximumBounds(), outline, transform);
    FastFillRenderer::WalkRecord framework, ours;
    table.iterate (framework);
    walkable->iterate (ours);
    if (framework.calls != ours.calls)
        return nullptr;
    walkable->releaseBuildStorage();
    return walkable;
}

// A kept glyph table at a glyph's place, walked as the framework walks its
// copy of the table after translate and multiplyLevels.
struct PlacedGlyph
{
    const FastFillRenderer::PathTable& table;
    int xShift, yShift, levelMultiplier;
    juce::Rectangle<int> bounds;

    template <class Callback>
    void iterate (Callback& callback) const noexcept
    {
        table.iterate (callback, xShift, yShift, levelMultiplier);
    }
    juce::Rectangle<int> getMaximumBounds() const noexcept { return bounds; }
};
} // namespace

// A glyph's table as the framework's glyph cache makes it: the typeface's
// coverage of the glyph's outline scaled to the height (and the width the
// horizontal scale gives), kept with the rows' storage cut to what they
// hold, since a glyph drawn under the framework's route starts from a copy
// of it; and, where it walks the same, the path table of the outline.
const FastFillRenderer::GlyphCache::Glyph& FastFillRenderer::GlyphCache::find (const juce::Typeface::Ptr& typeface, float height,
                                                                              float horizontalScale, int glyphNumber)
{
    const Key key { typeface.get(), height, horizontalScale, glyphNumber };
    if (const auto found = glyphs.find (key); found != glyphs.end())
        return found->second;

    if (glyphs.size() >= mostKeptGlyphs)
        glyphs.clear();
    Glyph glyph;
    glyph.typeface = typeface;
    glyph.onWholePixels = typeface->isHinted();
    const auto transform = juce::AffineTransform::scale (height * horizontalScale, height);
    glyph.table.reset (typeface->getEdgeTableForGlyph (glyphNumber, transform, height));
    if (glyph.table != nullptr)
    {
        glyph.table->optimiseTable();
        glyph.walkable = walkableTableOf (*typeface, glyphNumber, transform, *glyph.table);
    }
    return glyphs.emplace (key, std::move (glyph)).first->second;
}

// A glyph as the framework draws one at a place (a translation under a
// transform that does not rotate): its font scaled by the transform, its
// kept table moved to the place (across to a whole pixel for a hinted
// typeface), made denser under a bright colour, cut by the clip and filled.
void FastFillRenderer::drawGlyph (int glyphNumber, const juce::AffineTransform& transform)
{
    auto& state = *stack;
    if (glyphCache == nullptr || ! fillsItself() || ! transform.isOnlyTranslation() || state.transform.isRotated)
        return LowLevelGraphicsSoftwareRenderer::drawGlyph (glyphNumber, transform);

    juce::Point<float> position (transform.getTranslationX(), transform.getTranslationY());
    auto height = state.font.getHeight();
    auto horizontalScale = state.font.getHorizontalScale();
    if (state.transform.isOnlyTranslated)
    {
        position += state.transform.offset.toFloat();
    }
    else
    {
        // The framework's font height limits, and its rule for when the
        // transform's own width replaces the font's horizontal scale.
        const auto& placement = state.transform.complexTransform;
        position = position.transformedBy (placement);
        height = juce::jlimit (0.1f, 10000.0f, height * placement.mat11);
        const auto xScale = placement.mat00 / placement.mat11;
        if (std::abs (xScale - 1.0f) > 0.01f)
            horizontalScale = xScale;
    }
    const auto typeface = state.font.getTypefacePtr();
    if (typeface == nullptr)
        return;
    const auto& glyph = glyphCache->find (typeface, height, horizontalScale, glyphNumber);
    if (glyph.table == nullptr)
        return;
    if (glyph.onWholePixels)
        position.x = std::floor (position.x + 0.5f);

    const auto rowShift = juce::roundToInt (position.y);
    auto levelAmount = 1.0f;
    if (state.fillType.isColour())
    {
        const auto brightness = state.fillType.colour.getBrightness() - 0.5f;
        if (brightness > 0.0f)
            levelAmount = 1.0f + 1.6f * brightness;
    }

    // Under a clip that lets the whole glyph through (where the framework's
    // cut leaves its table as it is) the kept table is walked in place.
    if (glyph.walkable != nullptr)
    {
        const auto placed = glyph.walkable->getMaximumBounds().translated ((int) std::floor (position.x), rowShift);
        if (clipHolds (placed))
            return fillEdgeTable (PlacedGlyph { *glyph.walkable, (int) (position.x * 256.0f), rowShift, (int) (levelAmount * 256.0f), placed });
    }

    auto* shape = new Regions::EdgeTableRegion (*glyph.table);
    shape->edgeTable.translate (position.x, rowShift);
    if (levelAmount != 1.0f)
        shape->edgeTable.multiplyLevels (levelAmount);
    fillClippedShape (*shape);
}

namespace
{
bool fastFillOnWholePixels (juce::Rectangle<int>) noexcept { return true; }

bool fastFillOnWholePixels (juce::Rectangle<float> r) noexcept
{
    return r.getX() == std::floor (r.getX()) && r.getY() == std::floor (r.getY()) && r.getRight() == std::floor (r.getRight())
           && r.getBottom() == std::floor (r.getBottom());
}
} // namespace

// Rectangles take the framework's own route to device space and are filled
// as the rectangle's edge table cut by the clip. For a solid colour that is
// what the framework does under an edge-table clip; under a rectangle-list
// clip it walks the clip's rectangles instead, and so does this renderer
// when the rectangle's edges lie on whole pixels (fractional edges are
// shaded by the framework's own rule, so those rectangles stay its). A
// gradient fills the rectangle's edge table (a float one; whole-number
// rectangles go the framework's way) cut by the clip.
template <typename Coordinate>
bool FastFillRenderer::fillPlacedRect (juce::Rectangle<Coordinate> area)
{
    if (! fillsItself() || stack->transform.isRotated)
        return false;

    const auto& t = stack->transform;
    const auto target = t.isOnlyTranslated ? t.translated (area) : t.transformed (area);
    const auto clipped = stack->clip->getClipBounds().template toType<Coordinate>().getIntersection (target);
    const auto solid = stack->fillType.isColour();
    if (! solid && std::is_same_v<Coordinate, int>)
        return false;
    if (clipped.isEmpty())
        return true;

    if (solid && ! clipIsEdgeTable())
    {
        if (! fastFillOnWholePixels (clipped))
            return false;
        fillSolidUnderRectangles (clipped.toNearestInt());
        return true;
    }
    fillClippedShape (*new Regions::EdgeTableRegion (clipped));
    return true;
}

// A solid rectangle on whole pixels covers every pixel of it fully, and
// under a rectangle-list clip the framework fills the rows of each clip
// rectangle it meets as full runs: filled so here, without an edge table.
void FastFillRenderer::fillSolidUnderRectangles (juce::Rectangle<int> area)
{
    auto& state = *stack;
    const auto& clip = dynamic_cast<const Regions::RectangleListRegion&> (*state.clip).clip;
    const juce::Image::BitmapData data (state.image, juce::Image::BitmapData::readWrite);
    const auto colour = state.fillType.colour.getPixelARGB();
    for (const auto& r : clip)
    {
        const auto part = r.getIntersection (area);
        if (part.isEmpty())
            continue;
        if (colour.getAlpha() < 0xff)
        {
            pixelruns::blendColourRows (data.getPixelPointer (part.getX(), part.getY()), data.lineStride, part.getWidth(), part.getHeight(), colour);
            continue;
        }
        for (int y = part.getY(); y < part.getBottom(); ++y)
            SolidRunFiller::fillRun (reinterpret_cast<juce::PixelARGB*> (data.getPixelPointer (part.getX(), y)), colour, part.getWidth());
    }
}

void FastFillRenderer::fillRect (const juce::Rectangle<float>& area)
{
    if (! fillPlacedRect (area))
        LowLevelGraphicsSoftwareRenderer::fillRect (area);
}

void FastFillRenderer::fillRect (const juce::Rectangle<int>& area, bool replaceExistingContents)
{
    if (replaceExistingContents || ! fillPlacedRect (area))
        LowLevelGraphicsSoftwareRenderer::fillRect (area, replaceExistingContents);
}

void FastFillRenderer::fillRectList (const juce::RectangleList<float>& list)
{
    if (list.getNumRectangles() == 1)
        return fillRect (*list.begin());
    if (! fillsItself() || stack->transform.isRotated)
        return LowLevelGraphicsSoftwareRenderer::fillRectList (list);

    const auto& t = stack->transform;
    juce::RectangleList<float> placed (list);
    if (! t.isIdentity())
    {
        if (t.isOnlyTranslated)
            placed.offsetAll (t.offset.toFloat());
        else
            placed.transformAll (t.getTransform());
    }
    fillClippedShape (*new Regions::EdgeTableRegion (placed));
}

// An image at a whole-pixel offset takes the framework's blit: the image's
// area cut by the clip, each pixel blended with the fill's alpha. ARGB
// sources with four bytes a pixel and RGB ones with three or four are
// taken; single-channel images and every other placement are the
// framework's.
bool FastFillRenderer::blitImage (const juce::Image& image, const juce::AffineTransform& transform)
{
    auto& state = *stack;
    const auto format = image.getFormat();
    if (state.clip == nullptr || state.image.getFormat() != juce::Image::ARGB || (format != juce::Image::ARGB && format != juce::Image::RGB))
        return false;

    const auto t = state.transform.getTransformWith (transform);
    if (! juce::RenderingHelpers::SoftwareRendererSavedState::isOnlyTranslationAllowingError (t, 0.002f))
        return false;
    auto tx = (int) (t.getTranslationX() * 256.0f);
    auto ty = (int) (t.getTranslationY() * 256.0f);
    if (state.interpolationQuality != juce::Graphics::lowResamplingQuality && ((tx | ty) & 224) != 0)
        return false;
    tx = (tx + 128) >> 8;
    ty = (ty + 128) >> 8;

    const juce::Image::BitmapData src (image, juce::Image::BitmapData::readOnly);
    if (src.pixelStride != 4 && ! (format == juce::Image::RGB && src.pixelStride == 3))
        return false;
    if (state.fillType.colour.isTransparent())
        return true;

    const auto area = juce::Rectangle<int> (tx, ty, image.getWidth(), image.getHeight()).getIntersection (state.getMaximumBounds());
    if (area.isEmpty())
        return true;
    const auto alpha = state.fillType.colour.getAlpha();
    auto shape = state.clip->applyClipTo (*new Regions::EdgeTableRegion (area));
    if (shape == nullptr)
        return true;
    auto* region = dynamic_cast<Regions::EdgeTableRegion*> (shape.get());
    if (region == nullptr)
    {
        shape->renderImageUntransformed (state, image, alpha, tx, ty, false);
        return true;
    }

    const juce::Image::BitmapData data (state.image, juce::Image::BitmapData::readWrite);
    if (format == juce::Image::ARGB)
    {
        ImageRunFiller<juce::PixelARGB> filler (data, src, alpha, tx, ty);
        region->edgeTable.iterate (filler);
    }
    else
    {
        ImageRunFiller<juce::PixelRGB> filler (data, src, alpha, tx, ty);
        region->edgeTable.iterate (filler);
    }
    return true;
}

// An ARGB image through any other transform with smooth resampling, onto
// an ARGB image: the framework's own clip of the image's transformed
// outline, filled by TransformedImageRunFiller.
bool FastFillRenderer::drawTransformedImage (const juce::Image& image, const juce::AffineTransform& transform)
{
    auto& state = *stack;
    if (state.clip == nullptr || state.image.getFormat() != juce::Image::ARGB || image.getFormat() != juce::Image::ARGB
        || state.interpolationQuality == juce::Graphics::lowResamplingQuality || image.getWidth() < 2 || image.getHeight() < 2)
        return false;
    const auto t = state.transform.getTransformWith (transform);
    if (juce::RenderingHelpers::SoftwareRendererSavedState::isOnlyTranslationAllowingError (t, 0.002f))
        return false;
    const juce::Image::BitmapData src (image, juce::Image::BitmapData::readOnly);
    if (src.pixelStride != 4)
        return false;
    if (t.isSingularity() || state.fillType.colour.isTransparent())
        return true;

    juce::Path outline;
    outline.addRectangle (image.getBounds());
    const auto alpha = state.fillType.colour.getAlpha();
    // The outline's own table, as for fillPath, instead of a table of the
    // clip made, cut by the outline's and sorted.
    const auto tableBounds = tableBoundsFor (outline, t);
    if (tableBounds.isEmpty())
        return true;
    if (const auto* table = tableWithinClip (tableBounds, outline, t))
    {
        const juce::Image::BitmapData data (state.image, juce::Image::BitmapData::readWrite);
        TransformedImageRunFiller filler (data, src, t, alpha);
        table->iterate (filler);
        return true;
    }
    auto shape = state.clip->clone()->clipToPath (outline, t);
    if (shape == nullptr)
        return true;
    auto* region = dynamic_cast<Regions::EdgeTableRegion*> (shape.get());
    if (region == nullptr)
    {
        shape->renderImageTransformed (state, image, alpha, t, state.interpolationQuality, false);
        return true;
    }
    const juce::Image::BitmapData data (state.image, juce::Image::BitmapData::readWrite);
    TransformedImageRunFiller filler (data, src, t, alpha);
    region->edgeTable.iterate (filler);
    return true;
}

juce::Image FastFillRenderer::pixelsUnder (juce::Rectangle<int> area, juce::Rectangle<int> within, int scale) const
{
    const auto& state = *stack;
    if (state.clip == nullptr || state.image.getFormat() != juce::Image::ARGB || scale < 1)
        return {};
    const auto t = state.transform.getTransform();
    const auto whole = [] (float v) { return std::abs (v) < 1.0e6f && v == std::floor (v); };
    if (t.mat00 != (float) scale || t.mat11 != (float) scale || t.mat01 != 0.0f || t.mat10 != 0.0f || ! whole (t.mat02) || ! whole (t.mat12))
        return {};

    const juce::Point<int> offset ((int) t.mat02, (int) t.mat12);
    const auto placed = area * scale + offset;
    const auto* rectangles = dynamic_cast<const Regions::RectangleListRegion*> (state.clip.get());
    if (rectangles == nullptr || placed.isEmpty() || ! state.image.getBounds().contains (placed)
        || ! rectangles->clip.containsRectangle (within * scale + offset))
        return {};
    return state.image.getClippedImage (placed);
}

void FastFillRenderer::drawImage (const juce::Image& image, const juce::AffineTransform& transform)
{
    if (! blitImage (image, transform) && ! drawTransformedImage (image, transform))
        LowLevelGraphicsSoftwareRenderer::drawImage (image, transform);
}
