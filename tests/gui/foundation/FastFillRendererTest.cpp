#include "gui/foundation/FastFillRenderer.h"
#include "gui/foundation/PixelRuns.h"
#include "gui/foundation/UiFonts.h"
#include "gui/scope/ScopeImageTiles.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace fastfillrenderertest
{
namespace
{
using Scene = std::function<void (juce::Graphics&)>;

// A background of every kind of pixel a blend meets: opaque, translucent and
// clear, with channels from 0 to 255.
juce::Image noisyImage (juce::Image::PixelFormat format, int width, int height)
{
    juce::Image image (format, width, height, true);
    juce::Random random (4711);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const auto kind = random.nextInt (4);
            const auto alpha = kind == 0 ? 0 : kind == 1 ? 255 : random.nextInt (256);
            image.setPixelAt (x, y, juce::Colour ((juce::uint8) random.nextInt (256), (juce::uint8) random.nextInt (256),
                                                  (juce::uint8) random.nextInt (256), (juce::uint8) alpha));
        }
    return image;
}

juce::Image paintWith (bool ours, juce::Image::PixelFormat format, const juce::AffineTransform& transform, const Scene& clip,
                       const Scene& scene, FastFillRenderer::ShapeCache* shapes = nullptr,
                       FastFillRenderer::GlyphCache* glyphs = nullptr)
{
    auto image = noisyImage (format, 120, 90);
    auto draw = [&] (juce::Graphics& g) {
        g.addTransform (transform);
        clip (g);
        scene (g);
    };
    if (ours)
    {
        FastFillRenderer renderer (image);
        renderer.setShapeCache (shapes);
        renderer.setGlyphCache (glyphs);
        juce::Graphics g (renderer);
        draw (g);
    }
    else
    {
        juce::Graphics g (image);
        draw (g);
    }
    return image;
}

int differingPixels (const juce::Image& a, const juce::Image& b)
{
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly), db (b, juce::Image::BitmapData::readOnly);
    int n = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        n += std::memcmp (da.getLinePointer (y), db.getLinePointer (y), (size_t) (a.getWidth() * da.pixelStride)) != 0 ? 1 : 0;
    return n;
}

// A typeface that asks for its glyphs to start on whole pixels (none of
// the framework's own does): two glyphs, a slanted bar and a ring.
class HintedTypeface : public juce::CustomTypeface
{
public:
    HintedTypeface()
    {
        setCharacteristics ("Hinted", 0.8f, false, false, ' ');
        juce::Path bar;
        bar.addQuadrilateral (0.1f, -0.7f, 0.3f, -0.7f, 0.25f, 0.0f, 0.05f, 0.0f);
        addGlyph ('l', bar, 0.37f);
        juce::Path ring;
        ring.addEllipse (0.05f, -0.5f, 0.5f, 0.5f);
        ring.addEllipse (0.15f, -0.4f, 0.3f, 0.3f);
        ring.setUsingNonZeroWinding (false);
        addGlyph ('o', ring, 0.61f);
    }

    bool isHinted() const override { return true; }
};

struct Case
{
    const char* name;
    Scene scene;
};

// Fills of every kind the renderer takes over, with colours from opaque to
// nearly clear, odd and even run widths and fractional edges.
const Case scenes[] = {
    { "fillPath", [] (juce::Graphics& g) {
          juce::Path p;
          p.startNewSubPath (3.3f, 80.0f);
          for (int i = 0; i < 40; ++i)
              p.lineTo (3.3f + (float) i * 2.7f, 40.0f + 25.0f * std::sin ((float) i * 0.4f));
          p.lineTo (110.0f, 80.0f);
          p.closeSubPath();
          g.setColour (juce::Colours::orange.withAlpha (0.12f));
          g.fillPath (p);
          // A small shape whose sides lie on whole pixels, inside the clip:
          // its edges sit exactly on the sides of its own bounds.
          juce::Path box;
          box.addRectangle (20.0f, 21.0f, 30.0f, 10.0f);
          g.setColour (juce::Colours::white);
          g.fillPath (box);
      } },
    { "strokePath", [] (juce::Graphics& g) {
          juce::Path p;
          p.startNewSubPath (5.0f, 60.0f);
          for (int i = 0; i < 50; ++i)
              p.lineTo (5.0f + (float) i * 2.1f, 45.0f + 20.0f * std::cos ((float) i * 0.3f));
          g.setColour (juce::Colour (0xff2dd4bf).withAlpha (0.6f));
          g.strokePath (p, juce::PathStrokeType (4.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
          g.setColour (juce::Colours::white);
          g.strokePath (p, juce::PathStrokeType (1.0f));
      } },
    // A curve of spikes a column apart, as the scope's harmonics draw:
    // rows crossed hundreds of times, stroked with curved joints, filled
    // closed along the bottom, and an even-odd ring.
    { "spikes", [] (juce::Graphics& g) {
          juce::Path p;
          p.startNewSubPath (1.0f, 85.0f);
          for (int i = 1; i < 118; ++i)
              p.lineTo (1.0f + (float) i, (i * 37) % 11 < 5 ? 3.0f + (float) ((i * 13) % 7) : 84.5f - (float) ((i * 7) % 5));
          g.setColour (juce::Colour (0xfff08530).withAlpha (0.2f));
          g.strokePath (p, juce::PathStrokeType (4.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
          auto closed = p;
          closed.lineTo (118.0f, 88.0f);
          closed.lineTo (1.0f, 88.0f);
          closed.closeSubPath();
          g.setOpacity (0.12f);
          g.fillPath (closed);
          g.setColour (juce::Colours::white.withAlpha (0.7f));
          g.strokePath (p, juce::PathStrokeType (1.65f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
          juce::Path ring;
          ring.addEllipse (30.0f, 20.0f, 50.0f, 40.0f);
          ring.addEllipse (40.0f, 28.0f, 30.0f, 24.0f);
          ring.setUsingNonZeroWinding (false);
          g.setColour (juce::Colours::teal.withAlpha (0.5f));
          g.fillPath (ring);
      } },
    { "stripes", [] (juce::Graphics& g) {
          for (int i = 0; i < 40; i += 2)
          {
              g.setColour (juce::Colours::teal.withAlpha (0.015f + (float) i * 0.002f));
              g.fillRect (1.0f, (float) i + 20.0f, 117.0f, 2.0f);
          }
          g.setColour (juce::Colours::red.withAlpha (0.3f));
          g.fillRect (juce::Rectangle<float> (10.4f, 5.6f, 51.3f, 9.7f));
          g.setColour (juce::Colours::green);
          g.fillRect (juce::Rectangle<int> (70, 8, 31, 11));
          g.fillRect (juce::Rectangle<float> (70.5f, 30.25f, 3.0f, 40.0f));
      } },
    { "rectList", [] (juce::Graphics& g) {
          juce::RectangleList<float> list;
          for (int i = 0; i < 8; ++i)
              list.addWithoutMerging ({ 4.0f + (float) i * 13.5f, 10.0f + (float) i * 3.0f, 7.25f, 50.0f });
          g.setColour (juce::Colours::yellow.withAlpha (0.45f));
          g.fillRectList (list);
          g.setColour (juce::Colours::white.withAlpha (0.2f));
          g.drawRect (juce::Rectangle<float> (12.0f, 12.0f, 80.0f, 50.0f), 1.5f);
      } },
    { "opacityAndRounded", [] (juce::Graphics& g) {
          g.setColour (juce::Colours::skyblue);
          g.setOpacity (0.35f);
          g.fillRoundedRectangle (8.5f, 9.0f, 90.0f, 60.0f, 11.0f);
          g.setOpacity (1.0f);
          g.setColour (juce::Colours::black.withAlpha (0.5f));
          g.drawLine (2.0f, 3.0f, 115.0f, 85.0f, 2.5f);
          g.fillAll (juce::Colours::blue.withAlpha (0.05f));
      } },
    { "linearGradients", [] (juce::Graphics& g) {
          g.setGradientFill ({ juce::Colours::red.withAlpha (0.5f), 0.0f, 0.0f, juce::Colours::blue, 0.0f, 80.0f, false });
          g.fillRect (5, 5, 100, 70);
          g.setGradientFill ({ juce::Colour (0xff2dd4bf), 3.0f, 40.0f, juce::Colour (0xfff06a00), 117.0f, 40.0f, false });
          g.setOpacity (0.13f);
          juce::Path curve;
          curve.startNewSubPath (2.0f, 70.0f);
          for (int i = 0; i < 45; ++i)
              curve.lineTo (2.0f + (float) i * 2.5f, 50.0f + 18.0f * std::sin ((float) i * 0.35f));
          g.strokePath (curve, juce::PathStrokeType (6.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
          g.setOpacity (1.0f);
          // The area under the curve down a vertical gradient, as a history's.
          auto area = curve;
          area.lineTo (112.0f, 83.5f); // a bottom row half covered
          area.lineTo (2.0f, 83.5f);
          area.closeSubPath();
          g.setGradientFill ({ juce::Colour (0x60f06a00), 0.0f, 30.0f, juce::Colour (0x18808285), 0.0f, 84.0f, false });
          g.fillPath (area);
          juce::ColourGradient diagonal (juce::Colours::yellow, 10.0f, 10.0f, juce::Colours::purple.withAlpha (0.3f), 100.0f, 70.0f, false);
          diagonal.addColour (0.4, juce::Colours::white.withAlpha (0.1f));
          g.setGradientFill (diagonal);
          g.fillRect (juce::Rectangle<float> (12.5f, 8.25f, 90.0f, 60.5f));
          juce::RectangleList<float> bars;
          bars.addWithoutMerging ({ 20.0f, 30.0f, 10.0f, 40.0f });
          bars.addWithoutMerging ({ 50.0f, 25.0f, 10.0f, 45.0f });
          g.fillRectList (bars);
      } },
    { "images", [] (juce::Graphics& g) {
          // Translucent, opaque and clear pixels at whole and rounded offsets,
          // with the fill's opacity, and sources the framework keeps.
          const auto argb = noisyImage (juce::Image::ARGB, 70, 50);
          g.drawImageAt (argb, 5, 7);
          // An ARGB picture read as opaque RGB, as the scope hands its frame over.
          g.drawImageAt (scopetiles::opaqueView (noisyImage (juce::Image::ARGB, 50, 20)), 12, 62);
          g.setOpacity (0.45f);
          g.drawImageAt (noisyImage (juce::Image::RGB, 40, 30), 60, 40);
          g.drawImageTransformed (argb, juce::AffineTransform::translation (30.1f, -4.0f));
          g.setOpacity (1.0f);
          g.drawImageAt (noisyImage (juce::Image::RGB, 30, 20), 85, 65);
          g.drawImageTransformed (argb, juce::AffineTransform::translation (-20.0f, 50.3f));
          g.drawImageTransformed (noisyImage (juce::Image::SingleChannel, 30, 30), juce::AffineTransform::translation (80.0f, 2.0f));
          g.drawImageTransformed (argb, juce::AffineTransform::scale (0.5f).translated (70.0f, 60.0f));
      } },
    { "radialGradientStaysTheFrameworks", [] (juce::Graphics& g) {
          g.setGradientFill ({ juce::Colours::white, 60.0f, 45.0f, juce::Colours::transparentBlack, 100.0f, 45.0f, true });
          g.fillEllipse (10.0f, 5.0f, 100.0f, 80.0f);
          g.drawText ("-24 dB", juce::Rectangle<int> (10, 30, 60, 16), juce::Justification::centred, false);
      } },
    // Text in a bright colour (its coverage made denser), a dark one, a
    // faint one and a gradient; the framework's default font, the editor's
    // own faces at several sizes, a font drawn narrower, and glyphs placed
    // at fractional positions.
    { "text", [] (juce::Graphics& g) {
          g.setColour (juce::Colours::white);
          g.drawText ("-24 dB", juce::Rectangle<int> (10, 30, 60, 16), juce::Justification::centred, false);
          g.setColour (juce::Colour (0xff1c1e20));
          g.setFont (makeUiFont (11.0f, juce::Font::bold));
          g.drawText ("GATE GR 12.3 dB", juce::Rectangle<float> (3.4f, 4.6f, 110.0f, 14.0f), juce::Justification::centredLeft, true);
          g.setColour (juce::Colour (0xff808285).withAlpha (0.3f));
          g.setFont (makeMonoFont (9.0f, true));
          g.drawText ("P -3.5", juce::Rectangle<float> (70.3f, 60.2f, 40.0f, 12.0f), juce::Justification::centred, false);
          auto narrow = makeUiFont (17.0f, juce::Font::plain);
          narrow.setHorizontalScale (0.8f);
          g.setGradientFill ({ juce::Colours::orange, 5.0f, 50.0f, juce::Colour (0xff2dd4bf), 100.0f, 70.0f, false });
          g.setFont (narrow);
          g.drawSingleLineText ("Quillhaven", 6, 76);
      } },
    { "hintedText", [] (juce::Graphics& g) {
          g.setColour (juce::Colour (0xff2dd4bf));
          g.setFont (juce::Font (juce::Typeface::Ptr (new HintedTypeface())).withHeight (15.3f));
          g.drawSingleLineText ("lollol", 5, 30);
          g.drawText ("olol", juce::Rectangle<float> (40.3f, 50.7f, 60.0f, 20.0f), juce::Justification::centred, false);
      } },
};

struct Clip
{
    const char* name;
    Scene apply;
};

const Clip clips[] = {
    { "none", [] (juce::Graphics&) {} },
    { "rectangle", [] (juce::Graphics& g) { g.reduceClipRegion (7, 6, 90, 70); } },
    { "rectangleList", [] (juce::Graphics& g) {
          g.reduceClipRegion (2, 2, 110, 80);
          g.excludeClipRegion ({ 30, 20, 25, 30 });
      } },
    { "roundedGlass", [] (juce::Graphics& g) {
          juce::Path glass;
          glass.addRoundedRectangle (4.0f, 3.0f, 106.0f, 78.0f, 14.0f);
          g.reduceClipRegion (glass);
      } },
};

struct Placement
{
    const char* name;
    juce::AffineTransform transform;
};

const Placement placements[] = {
    { "identity", {} },
    { "translated", juce::AffineTransform::translation (-3.0f, 2.0f) },
    { "scale2", juce::AffineTransform::scale (2.0f).translated (-40.0f, -30.0f) },
    { "scale1.5", juce::AffineTransform::scale (1.5f) },
    { "stretched", juce::AffineTransform::scale (1.3f, 1.0f) },
    { "rotated", juce::AffineTransform::rotation (0.05f, 60.0f, 45.0f) },
};
} // namespace

// Every scene, under every clip and placement, on ARGB and RGB targets, comes
// out the same as the framework's renderer draws it, pixel for pixel, with
// the glyphs' tables made or kept; and so does a paint from the edge tables
// a shape cache kept of the two before it (one cache of each for the whole
// table, so a kept table must also never be taken for another clip,
// placement, font or scene).
TEST (FastFillRenderer, EveryPixelIsTheFrameworksOwn)
{
    FastFillRenderer::ShapeCache shapes;
    FastFillRenderer::GlyphCache glyphs;
    for (auto format : { juce::Image::ARGB, juce::Image::RGB })
        for (const auto& scene : scenes)
            for (const auto& clip : clips)
                for (const auto& placement : placements)
                {
                    const auto framework = paintWith (false, format, placement.transform, clip.apply, scene.scene);
                    const auto ours = paintWith (true, format, placement.transform, clip.apply, scene.scene, nullptr, &glyphs);
                    const auto where = std::string (scene.name) + " / " + clip.name + " / " + placement.name
                                       + (format == juce::Image::ARGB ? " / ARGB" : " / RGB");
                    EXPECT_EQ (differingPixels (framework, ours), 0) << where;
                    for (int paint = 0; paint < 2; ++paint)
                        paintWith (true, format, placement.transform, clip.apply, scene.scene, &shapes, &glyphs);
                    const auto fromKept = paintWith (true, format, placement.transform, clip.apply, scene.scene, &shapes, &glyphs);
                    EXPECT_EQ (differingPixels (framework, fromKept), 0) << where << " / kept tables";
                }
    // The text was drawn from the cache's tables, not left to the framework.
    EXPECT_GT (glyphs.size(), 0u);
}

// The kept table walks like the framework's edge table of the same path,
// placement and bounds, call for call: curves dense and sparse (rows of
// hundreds of edges, nearly in order), shallow and steep lines, paths
// reaching past the bounds on every side, the even-odd rule with windings
// of several turns, lines in no order, a path with no height, and one table
// reused for all of them (so nothing of a larger path is left in a smaller).
TEST (FastFillRenderer, PathTableWalksAsTheFrameworksEdgeTable)
{
    struct Shape
    {
        const char* name;
        std::function<juce::Path()> make;
    };
    const Shape shapes[] = {
        { "spikes", [] {
              juce::Path p;
              p.startNewSubPath (0.0f, 60.0f);
              for (int i = 1; i < 300; ++i)
                  p.lineTo ((float) i * 0.5f, i % 3 == 0 ? 2.5f : 58.0f - (float) (i % 5));
              return p;
          } },
        { "strokedSpikes", [] {
              juce::Path p, stroke;
              p.startNewSubPath (0.0f, 60.0f);
              for (int i = 1; i < 120; ++i)
                  p.lineTo ((float) i, (i * 37) % 11 < 5 ? 4.0f : 57.0f);
              juce::PathStrokeType (4.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (stroke, p);
              return stroke;
          } },
        { "shallowWave", [] {
              juce::Path p;
              p.startNewSubPath (-10.0f, 30.0f);
              for (int i = 0; i < 80; ++i)
                  p.lineTo ((float) i * 2.0f, 30.0f + 3.0f * std::sin ((float) i * 0.2f));
              p.lineTo (170.0f, 70.0f);
              p.lineTo (-10.0f, 70.0f);
              p.closeSubPath();
              return p;
          } },
        { "pastEverySide", [] {
              juce::Path p;
              p.addStar ({ 60.0f, 35.0f }, 9, 20.0f, 90.0f, 0.3f);
              return p;
          } },
        { "evenOddTurns", [] {
              juce::Path p;
              for (int i = 0; i < 5; ++i)
                  p.addEllipse (20.0f + (float) i * 3.0f, 10.0f + (float) i * 2.0f, 70.0f, 45.0f);
              p.setUsingNonZeroWinding (false);
              return p;
          } },
        { "scribble", [] {
              // Lines back and forth at random: rows whose edges come in no order.
              juce::Random random (17);
              juce::Path p;
              p.startNewSubPath (60.0f, 35.0f);
              for (int i = 0; i < 200; ++i)
                  p.lineTo (random.nextFloat() * 130.0f - 5.0f, random.nextFloat() * 80.0f - 5.0f);
              return p;
          } },
        { "flat", [] {
              juce::Path p;
              p.startNewSubPath (5.0f, 20.25f);
              p.lineTo (100.0f, 20.25f);
              return p;
          } },
    };
    const juce::AffineTransform placements[] = { {}, juce::AffineTransform::translation (0.3f, -0.7f), juce::AffineTransform::scale (2.0f),
                                                 juce::AffineTransform::scale (1.0f, 1.37f).translated (3.1f, 0.0f) };
    const juce::Rectangle<int> areas[] = { { 0, 0, 120, 70 }, { 10, 5, 60, 40 }, { -5, -3, 300, 200 } };

    FastFillRenderer::PathTable table;
    for (const auto& shape : shapes)
        for (const auto& placement : placements)
            for (const auto& area : areas)
            {
                const auto path = shape.make();
                FastFillRenderer::WalkRecord framework, ours;
                juce::EdgeTable (area, path, placement).iterate (framework);
                table.build (area, path, placement);
                EXPECT_EQ (table.getMaximumBounds(), area);
                table.iterate (ours);
                ASSERT_EQ (ours.calls, framework.calls) << shape.name << " over " << area.toString();
            }
}

// The cache keeps a shape from its second paint on and hands back the table
// it made for the same path, placement and bounds, and another when any of
// them differs; long paths are not kept, and a shape used on every paint
// is kept (again, if another took its place) while many others come and go.
TEST (FastFillRenderer, ShapeCacheKeepsTablesByPathPlacementAndBounds)
{
    FastFillRenderer::ShapeCache shapes;
    auto kept = [&shapes] (const juce::Path& path, const juce::AffineTransform& transform, juce::Rectangle<int> bounds) {
        shapes.find (path, transform, bounds);
        return shapes.find (path, transform, bounds);
    };
    juce::Path box;
    box.addRoundedRectangle (10.0f, 10.0f, 40.0f, 18.0f, 6.0f);
    const juce::Rectangle<int> bounds (9, 9, 42, 20);

    EXPECT_EQ (shapes.find (box, {}, bounds), nullptr) << "a first paint is only noted";
    const auto* first = shapes.find (box, {}, bounds);
    ASSERT_NE (first, nullptr);
    const auto boxArea = first->getMaximumBounds();
    EXPECT_EQ (shapes.find (box, {}, bounds), first);
    EXPECT_NE (kept (box, juce::AffineTransform::scale (2.0f), bounds * 2), first);
    EXPECT_NE (kept (box, {}, bounds.withTrimmedTop (4)), first);
    auto moved = box;
    moved.applyTransform (juce::AffineTransform::translation (0.5f, 0.0f));
    EXPECT_NE (kept (moved, {}, bounds), first);

    juce::Path curve;
    curve.startNewSubPath (0.0f, 0.0f);
    for (int i = 1; i < 400; ++i)
        curve.lineTo ((float) i, (float) (i % 7));
    EXPECT_EQ (kept (curve, {}, { 0, 0, 400, 8 }), nullptr);

    for (int i = 0; i < 300; ++i)
    {
        juce::Path other;
        other.addRectangle ((float) i, 0.0f, 5.0f, 5.0f);
        ASSERT_NE (kept (other, {}, { i, 0, 6, 6 }), nullptr);
        const auto* again = kept (box, {}, bounds);
        ASSERT_NE (again, nullptr) << "after " << i << " other shapes";
        ASSERT_EQ (again->getMaximumBounds(), boxArea);
    }
}

// The glyph cache keeps one table per typeface, height, horizontal scale and
// glyph, and however many sizes are drawn it holds a bounded number, each
// table found afterwards still the glyph's own.
TEST (FastFillRenderer, GlyphCacheKeepsOneTablePerTypefaceSizeAndGlyph)
{
    FastFillRenderer::GlyphCache glyphs;
    const auto face = makeUiFont (11.0f, juce::Font::bold).getTypefacePtr();
    const auto other = makeMonoFont (11.0f, false).getTypefacePtr();
    ASSERT_NE (face, other);
    const int glyphA = 'A'; // these faces number their glyphs by character

    const auto* table = glyphs.find (face, 11.0f, 1.0f, glyphA).table.get();
    ASSERT_NE (table, nullptr);
    EXPECT_EQ (glyphs.find (face, 11.0f, 1.0f, glyphA).table.get(), table);
    EXPECT_NE (glyphs.find (face, 22.0f, 1.0f, glyphA).table.get(), table);
    EXPECT_NE (glyphs.find (face, 11.0f, 0.8f, glyphA).table.get(), table);
    EXPECT_NE (glyphs.find (other, 11.0f, 1.0f, glyphA).table.get(), table);
    EXPECT_EQ (glyphs.size(), 4u);

    for (int size = 0; size < 5000; ++size)
        glyphs.find (face, 6.0f + (float) size * 0.01f, 1.0f, glyphA);
    EXPECT_LE (glyphs.size(), 2048u);
    const auto& again = glyphs.find (face, 22.0f, 1.0f, glyphA);
    ASSERT_NE (again.table, nullptr);
    EXPECT_EQ (again.table->getMaximumBounds().getHeight(),
               std::unique_ptr<juce::EdgeTable> (face->getEdgeTableForGlyph (glyphA, juce::AffineTransform::scale (22.0f), 22.0f))
                   ->getMaximumBounds()
                   .getHeight());
}

// A typeface whose glyph tables are not those of the outlines it gives.
class OffsetTablesTypeface : public juce::CustomTypeface
{
public:
    OffsetTablesTypeface()
    {
        setCharacteristics ("Offset", 0.8f, false, false, ' ');
        juce::Path bar;
        bar.addRectangle (0.1f, -0.7f, 0.2f, 0.7f);
        addGlyph ('l', bar, 0.37f);
    }

    juce::EdgeTable* getEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform& transform, float) override
    {
        juce::Path outline;
        getOutlineForGlyph (glyphNumber, outline);
        const auto moved = transform.translated (0.5f, 0.0f);
        return new juce::EdgeTable (outline.getBoundsTransformed (moved).getSmallestIntegerContainer().expanded (1, 0), outline, moved);
    }
};

// A glyph is walked from a path table of its outline only where that table
// walks as the typeface's own: the editor's faces (tables made from their
// outlines) keep one for every glyph, a typeface whose tables differ from
// its outlines keeps none and stays with the framework's table.
TEST (FastFillRenderer, GlyphsKeepAWalkableTableOnlyWhereItWalksAsTheTypefaces)
{
    FastFillRenderer::GlyphCache glyphs;
    for (const auto& font : { makeUiFont (11.0f, juce::Font::bold), makeMonoFont (9.0f, true) })
        for (const int glyph : { 'A', 'g', '1', '.' })
        {
            const auto& kept = glyphs.find (font.getTypefacePtr(), font.getHeight(), 1.0f, glyph);
            ASSERT_NE (kept.table, nullptr);
            EXPECT_NE (kept.walkable, nullptr) << (char) glyph;
        }

    const auto& offset = glyphs.find (new OffsetTablesTypeface(), 15.0f, 1.0f, 'l');
    ASSERT_NE (offset.table, nullptr);
    EXPECT_EQ (offset.walkable, nullptr);
}

// The target's pixels under an area are handed out only where the area
// lands on whole pixels at the scale asked for, inside the target, with the
// clip letting all of the part asked for through; the image handed out
// shares the target's pixels.
TEST (FastFillRenderer, PixelsUnderAnAreaOnlyWhereTheyAreWholeAndUncovered)
{
    struct Case
    {
        const char* name;
        juce::AffineTransform transform;
        int scale;
        juce::Rectangle<int> excluded; // cut from the clip, in the target's pixels
        juce::Rectangle<int> painted; // the part of the area that is painted
        bool handed;
    };
    const juce::Rectangle<int> area (10, 6, 30, 20);
    const Case cases[] = {
        { "as it is", {}, 1, {}, area, true },
        { "moved by whole pixels", juce::AffineTransform::translation (7.0f, 3.0f), 1, {}, area, true },
        { "at scale 2", juce::AffineTransform::scale (2.0f), 2, {}, area, true },
        { "at scale 2, moved", juce::AffineTransform::scale (2.0f).translated (4.0f, 2.0f), 2, {}, area, true },
        { "another scale than asked", juce::AffineTransform::scale (2.0f), 1, {}, area, false },
        { "moved by half a pixel", juce::AffineTransform::translation (0.5f, 0.0f), 1, {}, area, false },
        { "rotated", juce::AffineTransform::rotation (0.01f), 1, {}, area, false },
        { "partly outside the target", juce::AffineTransform::translation (100.0f, 0.0f), 1, {}, area, false },
        { "something over the part painted", {}, 1, { 20, 10, 4, 4 }, area, false },
        { "something over the area but not the part", {}, 1, { 36, 22, 4, 4 }, area.withSize (20, 10), true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::Image target (juce::Image::ARGB, 120, 90, true);
        FastFillRenderer renderer (target);
        if (! c.excluded.isEmpty())
            renderer.excludeClipRectangle (c.excluded);
        renderer.addTransform (c.transform);
        auto pixels = renderer.pixelsUnder (area, c.painted, c.scale);
        ASSERT_EQ (pixels.isValid(), c.handed);
        if (! c.handed)
            continue;
        EXPECT_EQ (pixels.getBounds(), (area * c.scale).withZeroOrigin());
        pixels.setPixelAt (0, 0, juce::Colours::red);
        const auto corner = (area * c.scale).getPosition() + juce::Point<int> ((int) c.transform.getTranslationX(), (int) c.transform.getTranslationY());
        EXPECT_EQ (target.getPixelAt (corner.x, corner.y), juce::Colours::red);
    }
}

// The run blends against the framework's pixel blends (and the fill
// against a plain fill, one pixel in), over every alpha,
// run lengths odd and even, and (for a run of pixels) every extra opacity
// the fills use.
TEST (FastFillRenderer, RunBlendsMatchThePixelBlends)
{
    juce::Random random (99);
    auto randomPixel = [&random] (int alpha) {
        juce::PixelARGB p;
        p.setARGB ((juce::uint8) alpha, (juce::uint8) random.nextInt (256), (juce::uint8) random.nextInt (256), (juce::uint8) random.nextInt (256));
        return p;
    };
    for (int alpha = 0; alpha < 256; ++alpha)
        for (int width : { 1, 2, 3, 4, 6, 8, 13, 16, 21, 37 })
            for (juce::uint32 extra : { 1u, 77u, 254u, 256u })
            {
                const auto colour = randomPixel (alpha);
                constexpr int n = 40;
                juce::PixelARGB under[n], source[n];
                for (int i = 0; i < n; ++i)
                {
                    under[i] = randomPixel (random.nextInt (256));
                    source[i] = randomPixel (i % 2 == 0 ? alpha : random.nextInt (256));
                }

                juce::PixelARGB ours[n], framework[n];
                std::copy (under, under + n, ours);
                std::copy (under, under + n, framework);
                pixelruns::blendColour (ours, colour, width);
                for (int i = 0; i < width; ++i)
                    framework[i].blend (colour);
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ (ours[i].getNativeARGB(), framework[i].getNativeARGB()) << "colour, alpha " << alpha << " width " << width << " pixel " << i;

                std::copy (under, under + n, ours);
                std::copy (under, under + n, framework);
                pixelruns::fillColour (ours + 1, colour, width);
                std::fill_n (framework + 1, width, colour);
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ (ours[i].getNativeARGB(), framework[i].getNativeARGB()) << "fill, alpha " << alpha << " width " << width << " pixel " << i;

                std::copy (under, under + n, ours);
                std::copy (under, under + n, framework);
                pixelruns::blendPixels (ours, source, width, extra);
                for (int i = 0; i < width; ++i)
                    framework[i].blend (source[i], extra);
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ (ours[i].getNativeARGB(), framework[i].getNativeARGB())
                        << "pixels, alpha " << alpha << " width " << width << " extra " << extra << " pixel " << i;

                // A block of rows within a wider image (5 rows of 8 pixels),
                // at one pixel in: the pixels around it stay as they were.
                if (width <= 6)
                {
                    std::copy (under, under + n, ours);
                    std::copy (under, under + n, framework);
                    pixelruns::blendColourRows (reinterpret_cast<juce::uint8*> (ours + 1), 8 * (int) sizeof (juce::PixelARGB), width, 5, colour);
                    for (int row = 0; row < 5; ++row)
                        for (int i = 0; i < width; ++i)
                            framework[row * 8 + 1 + i].blend (colour);
                    for (int i = 0; i < n; ++i)
                        ASSERT_EQ (ours[i].getNativeARGB(), framework[i].getNativeARGB()) << "rows, alpha " << alpha << " width " << width << " pixel " << i;
                }

                // A run of one colour at an extra opacity, as a vertical
                // gradient's row lays it.
                std::copy (under, under + n, ours);
                std::copy (under, under + n, framework);
                pixelruns::blendColour (ours, pixelruns::scaledColour (colour, extra), width);
                for (int i = 0; i < width; ++i)
                    framework[i].blend (colour, extra);
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ (ours[i].getNativeARGB(), framework[i].getNativeARGB())
                        << "scaled colour, alpha " << alpha << " width " << width << " extra " << extra << " pixel " << i;

                auto one = under[width];
                pixelruns::blendPixel (&one, source[width], extra);
                auto expected = under[width];
                expected.blend (source[width], extra);
                ASSERT_EQ (one.getNativeARGB(), expected.getNativeARGB()) << "one pixel, alpha " << alpha << " extra " << extra;
            }
}
} // namespace fastfillrenderertest
