/*
 * Speeds up solid-colour fills on ARGB images by overriding four of the software renderer's fill
 * calls. Each override first checks blendsSolidColourItself; when that fails, the base renderer
 * does the work. Shapes that are accepted become edge tables cut by the current clip.
 * fillEdgeTable then walks each one with SolidRunFiller, whose run callbacks go to blendRun. Every
 * call reads the transform, clip and fill from the top of the saved-state stack as it stands at
 * that moment.
 */
#include "gui/foundation/SolidFillRenderer.h"

#include "dsp/core/UInt16x8.h"

#include <algorithm>

namespace solidfill
{
// Two copies of the colour are widened into one set of 16-bit lanes that lines up with each
// widened half of four destination pixels. Each pass scales the destination lanes by keep, shifts
// right by 8, adds the colour, and narrows back with saturation.
void blendRun (juce::PixelARGB* dest, juce::PixelARGB colour, int width) noexcept
{
    using Lanes = dspcore::UInt16x8;
    const juce::PixelARGB pair[2] { colour, colour };
    const auto source = Lanes::widenBytes (pair);
    // keep is 256 - alpha. Example: alpha 0x80 gives keep 128, so a destination channel of 200
    // contributes 200 * 128 >> 8 = 100 before the colour channel is added.
    const auto keep = Lanes::splat ((std::uint16_t) (0x100 - colour.getAlpha()));
    int x = 0;
    // Handles whole groups of four pixels. The 0 to 3 pixels left over go through PixelARGB::blend
    // one at a time, and a width of 0 or less draws nothing.
    for (; x + 4 <= width; x += 4)
    {
        Lanes low, high;
        Lanes::widenSixteenBytes (dest + x, low, high);
        Lanes::narrowSixteenBytesSaturated (dest + x, source + Lanes::multiplyShift8 (low, keep), source + Lanes::multiplyShift8 (high, keep));
    }
    for (; x < width; ++x)
        dest[x].blend (colour);
}
} // namespace solidfill

namespace
{
// The edge table's callbacks for one solid colour over ARGB pixels, as the
// framework's own solid filler answers them, with the runs blended by
// solidfill::blendRun.
class SolidRunFiller
{
public:
    // Keeps a reference to the bitmap data, so the filler must not outlive it.
    SolidRunFiller (const juce::Image::BitmapData& destination, juce::PixelARGB fillColour) noexcept
        : data (destination), colour (fillColour)
    {
    }

    // The edge table calls this for each scanline before that line's pixel and run callbacks,
    // which then index the line by absolute x.
    void setEdgeTableYPos (int y) noexcept { line = reinterpret_cast<juce::PixelARGB*> (data.getLinePointer (y)); }
    void handleEdgeTablePixel (int x, int alphaLevel) const noexcept { line[x].blend (colour, (juce::uint32) alphaLevel); }
    void handleEdgeTablePixelFull (int x) const noexcept { line[x].blend (colour); }
    // For a partly covered run, the colour's alpha is first scaled by the coverage level, then the
    // run takes the same path as a fully covered one.
    void handleEdgeTableLine (int x, int width, int alphaLevel) const noexcept
    {
        auto faded = colour;
        faded.multiplyAlpha (alphaLevel);
        fillRun (line + x, faded, width);
    }
    void handleEdgeTableLineFull (int x, int width) const noexcept { fillRun (line + x, colour, width); }

private:
    const juce::Image::BitmapData& data;
    juce::PixelARGB colour;
    juce::PixelARGB* line = nullptr;

    // A fully opaque colour just overwrites the pixels. Any other colour is blended through
    // blendRun.
    static void fillRun (juce::PixelARGB* dest, juce::PixelARGB runColour, int width) noexcept
    {
        if (runColour.getAlpha() >= 0xff)
            std::fill_n (dest, width, runColour);
        else
            solidfill::blendRun (dest, runColour, width);
    }
};
} // namespace

bool SolidFillRenderer::blendsSolidColourItself() const
{
    const auto& state = *stack;
    // Requires all three: a clip is present, the fill is a plain colour, and the target image is
    // ARGB.
    return state.clip != nullptr && state.fillType.isColour() && state.image.getFormat() == juce::Image::ARGB;
}

// Returns only edge-table clips. A rectangle-list clip gives null, which sends rectangle fills
// back to the framework.
const juce::EdgeTable* SolidFillRenderer::clipEdgeTable() const
{
    if (auto* region = dynamic_cast<const Regions::EdgeTableRegion*> (stack->clip.get()))
        return &region->edgeTable;
    return nullptr;
}

void SolidFillRenderer::fillEdgeTable (const juce::EdgeTable& shape)
{
    auto& state = *stack;
    const juce::Image::BitmapData data (state.image, juce::Image::BitmapData::readWrite);
    // SolidRunFiller treats each line as packed PixelARGB values, so any other pixel stride
    // returns without drawing anything.
    if (data.pixelStride != (int) sizeof (juce::PixelARGB))
        return;
    SolidRunFiller filler (data, state.fillType.colour.getPixelARGB());
    shape.iterate (filler);
}

// The shape as the framework fills it: cut by the clip, then filled.
void SolidFillRenderer::fillClippedShape (Regions::Base::Ptr shape)
{
    // The clip may return null when the shape lies outside it; nothing is drawn in that case.
    shape = stack->clip->applyClipTo (shape);
    if (shape == nullptr)
        return;
    if (auto* region = dynamic_cast<Regions::EdgeTableRegion*> (shape.get()))
        fillEdgeTable (region->edgeTable);
    else
        shape->fillAllWithColour (*stack, stack->fillType.colour.getPixelARGB(), false);
}

void SolidFillRenderer::fillPath (const juce::Path& path, const juce::AffineTransform& transform)
{
    if (! blendsSolidColourItself())
        return LowLevelGraphicsSoftwareRenderer::fillPath (path, transform);

    auto& state = *stack;
    // The caller's transform is combined with the state's transform to place the path in device
    // space.
    const auto placed = state.transform.getTransformWith (transform);
    const auto clipBounds = state.clip->getClipBounds();
    // Paths whose integer bounds miss the clip are skipped. The edge table is built with the clip
    // bounds as its limit.
    if (path.getBoundsTransformed (placed).getSmallestIntegerContainer().intersects (clipBounds))
        fillClippedShape (*new Regions::EdgeTableRegion (clipBounds, path, placed));
}

// Rectangles: the framework's own route to device space; the fill itself is
// ours only under an edge-table clip (a rectangle-list clip walks its own
// rectangles, which the framework does well).
void SolidFillRenderer::fillRect (const juce::Rectangle<float>& area)
{
    // Only an edge-table clip with a non-rotated transform is handled here, because a rotated
    // rectangle is no longer axis-aligned.
    const auto* clip = blendsSolidColourItself() ? clipEdgeTable() : nullptr;
    if (clip == nullptr || stack->transform.isRotated)
        return LowLevelGraphicsSoftwareRenderer::fillRect (area);

    const auto& t = stack->transform;
    const auto target = t.isOnlyTranslated ? t.translated (area) : t.transformed (area);
    // The target is cropped to the clip's maximum bounds before the edge table is built. An empty
    // result draws nothing.
    const auto clipped = clip->getMaximumBounds().toFloat().getIntersection (target);
    if (clipped.isEmpty())
        return;
    juce::EdgeTable shape (clipped);
    // Fractional rectangle edges become partial coverage in the edge table, which is then
    // intersected with the clip.
    shape.clipToEdgeTable (*clip);
    fillEdgeTable (shape);
}

void SolidFillRenderer::fillRect (const juce::Rectangle<int>& area, bool replaceExistingContents)
{
    // A replacing fill is not a blend, so it always goes to the framework.
    const auto* clip = blendsSolidColourItself() && ! replaceExistingContents ? clipEdgeTable() : nullptr;
    if (clip == nullptr || stack->transform.isRotated)
        return LowLevelGraphicsSoftwareRenderer::fillRect (area, replaceExistingContents);

    const auto& t = stack->transform;
    const auto target = t.isOnlyTranslated ? t.translated (area) : t.transformed (area);
    const auto clipped = clip->getMaximumBounds().getIntersection (target);
    if (clipped.isEmpty())
        return;
    juce::EdgeTable shape (clipped);
    shape.clipToEdgeTable (*clip);
    fillEdgeTable (shape);
}

void SolidFillRenderer::fillRectList (const juce::RectangleList<float>& list)
{
    // A single rectangle goes through the float fillRect, which makes its own clip-type check.
    if (list.getNumRectangles() == 1)
        return fillRect (*list.begin());
    if (! blendsSolidColourItself() || stack->transform.isRotated)
        return LowLevelGraphicsSoftwareRenderer::fillRectList (list);

    const auto& t = stack->transform;
    juce::RectangleList<float> placed (list);
    // An identity transform leaves the copy untouched. A translation-only transform just offsets
    // every rectangle.
    if (! t.isIdentity())
    {
        if (t.isOnlyTranslated)
            placed.offsetAll (t.offset.toFloat());
        else
            placed.transformAll (t.getTransform());
    }
    // The whole list becomes a single edge-table region, which is then clipped and filled like a
    // path.
    fillClippedShape (*new Regions::EdgeTableRegion (placed));
}
