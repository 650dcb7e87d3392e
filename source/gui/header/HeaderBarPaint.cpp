/*
 * Paints the header bar: a textured logo that rocks with the beat, an outlined title in layers, a
 * gradient wave line and a textured tagline, with an optional debug overlay. paint draws these in
 * that order, unless the layout is flagged invalid. The costly pictures are cached. brandLayers
 * rebuilds the logo and tagline images only when the logo bounds, the tagline area or the tagline
 * font size change, and it bumps a generation number. paintLogo and paintWaveAndTagline pass that
 * number to their artwork draws. The title's glyph path is rebuilt only when its area or font size
 * changes.
 */
#include "gui/header/ModuleInfo.h"
#include "gui/foundation/EnvironmentSettings.h"
#include "gui/foundation/ThemeColours.h"
#include "gui/foundation/UiFonts.h"
#include "gui/header/BrandAssets.h"
#include "gui/header/HeaderArtwork.h"
#include "gui/header/HeaderBar.h"

#include <cstring>

namespace
{
// One pass of the outlined title: an ARGB colour, a stroke width, and an offset applied to both
// the stroke and the fill.
struct TitleLayer
{
    juce::uint32 colour;
    float strokeWidth;
    float dx, dy;
};

// Drawn in array order, so later entries cover earlier ones: a layer shifted 2 px down, one
// shifted left, one shifted right, and last the unshifted layer with the narrowest stroke on top.
constexpr TitleLayer titleLayers[] = { { 0x4730383a, 2.4f, 0.0f, 2.0f },
                                       { 0xf5008e7f, 2.4f, -1.1f, 0.0f },
                                       { 0xe0ce7229, 2.4f, 1.1f, 0.0f },
                                       { 0xfff1e9da, 1.85f, 0.0f, 0.0f } };

// Draws a 1 px rectangle border in colour, with its alpha replaced by alpha (0..255); only the
// debug overlay uses it.
void outline (juce::Graphics& g, juce::Rectangle<int> r, juce::uint32 colour, juce::uint8 alpha)
{
    g.setColour (juce::Colour (colour).withAlpha (alpha));
    g.drawRect (r, 1);
}
} // namespace

void HeaderBar::paint (juce::Graphics& g)
{
    // With an invalid layout none of the bounds below are read; a translucent magenta frame inset
    // by 2 px marks the state instead.
    if (layoutInvalid)
    {
        g.setColour (juce::Colour (0xffff00ff).withAlpha ((juce::uint8) 166));
        g.drawRect (getLocalBounds().reduced (2), 1);
        return;
    }
    paintLogo (g);
    paintTitle (g);
    paintWaveAndTagline (g);
}

const HeaderBar::BrandLayers& HeaderBar::brandLayers() const
{
    // brandLayerCache is refreshed by this const method and returned untouched while the logo
    // bounds, tagline area and tagline font size still match the values it was built from.
    auto& layers = brandLayerCache;
    if (layers.logo == logoBounds && layers.taglineArea == taglineArea && layers.taglineFontSize == taglineFontSize)
        return layers;

    // The shadow is built one pixel down-right of the logo and the highlight one pixel up-left,
    // the same offsets paintLogo draws them at.
    layers.shadow = headerart::makeTexturedImage (shadowSilhouette, logoBounds.translated (1, 1), 0.1f, 20791, 0.12f);
    layers.accent = headerart::makeTexturedImage (accentSilhouette, logoBounds, 0.86f, 17441, 0.38f);
    layers.highlight = headerart::makeTexturedImage (highlightSilhouette, logoBounds.translated (-1, -1), 0.045f, 31019, 0.1f);
    const auto font = loadSignatureFont (taglineFontSize);
    // The tagline shadow is rendered against the tagline area moved down one pixel, in nearly
    // transparent black.
    layers.taglineShadow = headerart::makeTexturedText ("by Quillhaven", font, taglineArea.translated (0, 1),
                                                        juce::Colours::black.withAlpha ((juce::uint8) 6), 27415, 0.12f);
    layers.tagline = headerart::makeTexturedText ("by Quillhaven", font, taglineArea, ThemeColours::orange.withAlpha ((juce::uint8) 199),
                                                  17441, 0.34f);
    layers.logo = logoBounds;
    layers.taglineArea = taglineArea;
    layers.taglineFontSize = taglineFontSize;
    // Every rebuild changes the generation, so the artwork draws that are handed it know the
    // layers are new.
    ++layers.generation;
    return layers;
}

void HeaderBar::paintLogo (juce::Graphics& g) const
{
    // Nothing is drawn without the accent image or with an empty logo box.
    if (! accentSilhouette.isValid() || logoBounds.isEmpty())
        return;
    const auto& layers = brandLayers();
    juce::AffineTransform rock;
    // The logo rocks only on a beat with a pulse above 0.01. It rotates by -0.045 rad times the
    // pulse about its bottom centre and drops by 1.2 px times the pulse; pulseLevel 0.5 gives
    // -0.0225 rad and a 0.6 px drop.
    if (beatActive && pulseLevel > 0.01f)
        rock = juce::AffineTransform::rotation (-0.045f * pulseLevel, (float) (logoBounds.getX() + logoBounds.getWidth() / 2),
                                                (float) logoBounds.getBottom())
                   .translated (0.0f, 1.2f * pulseLevel);
    // The shadow and the highlight lie a pixel off the logo either way.
    const auto area = logoBounds.expanded (1);
    // The rocked box, rounded out to whole pixels and grown one more pixel; if the clip misses it,
    // the whole logo draw is skipped.
    const auto placed = area.toFloat().transformedBy (rock).getSmallestIntegerContainer().expanded (1);
    if (! g.getClipBounds().intersects (placed))
        return;
    // The framework sizes the coverage tables of a transformed draw by the
    // clip's bounds, which during a beat take in the wave's repaint too:
    // clipped to the placed logo they cover only its rows. The logo lies
    // wholly inside, so its pixels are the same.
    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (placed);
    // The three layers are drawn in logo-area coordinates at their one-pixel offsets, shadow first
    // and highlight last, and the rock transform goes to draw along with them.
    logoArtwork.draw (g, area, layers.generation, false, [this, &layers] (juce::Graphics& lg) {
        const auto drawLayer = [&lg] (const juce::Image& layer, juce::Point<int> at) {
            if (layer.isValid())
                lg.drawImageAt (layer, at.x, at.y);
        };
        drawLayer (layers.shadow, logoBounds.getPosition() + juce::Point<int> (1, 1));
        drawLayer (layers.accent, logoBounds.getPosition());
        drawLayer (layers.highlight, logoBounds.getPosition() - juce::Point<int> (1, 1));
    }, rock);
}

// The outlined title is drawn once into a picture at the device scale and
// blitted on later paints; it changes only with the layout.
void HeaderBar::paintTitle (juce::Graphics& g) const
{
    // titleOutline keeps the glyph path and rebuilds it only when the title area or font size
    // differs from the values it was made with.
    auto& title = titleOutline;
    if (title.area != titleArea || title.fontSize != titleFontSize)
    {
        juce::GlyphArrangement glyphs;
        // One line, left-aligned and vertically centred in titleArea; a minimum horizontal scale
        // of 1 keeps the glyphs from being narrowed to fit.
        glyphs.addFittedText (loadHeaderTitleFont (titleFontSize), "KESTRELDUNE", (float) titleArea.getX(), (float) titleArea.getY(),
                              (float) titleArea.getWidth(), (float) titleArea.getHeight(), juce::Justification::centredLeft, 1, 1.0f);
        title.path.clear();
        glyphs.createPath (title.path);
        title.area = titleArea;
        title.fontSize = titleFontSize;
    }
    const auto& path = title.path;
    // The widest stroke (2.4) and the largest offset (2 px) reach this far
    // beyond the glyphs.
    const auto area = path.getBounds().expanded (4.0f).getSmallestIntegerContainer();
    juce::uint64 key = 0;
    // The float font size's bytes are copied into a zeroed 64-bit value, so the cached title
    // picture is keyed by its exact font size.
    std::memcpy (&key, &titleFontSize, sizeof (titleFontSize));
    titleArtwork.draw (g, area, key, false, [&path] (juce::Graphics& tg) {
        // Only the joint and end styles of this stroke are used; each layer builds its own stroke
        // of its own width from them.
        const juce::PathStrokeType stroke (1.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
        for (const auto& layer : titleLayers)
        {
            const auto moved = juce::AffineTransform::translation (layer.dx, layer.dy);
            tg.setColour (juce::Colour (layer.colour));
            tg.strokePath (path, juce::PathStrokeType (layer.strokeWidth, stroke.getJointStyle(), stroke.getEndStyle()), moved);
            // Each layer strokes the path and then fills it at the same offset, so the last layer
            // leaves the glyph faces in its colour.
            tg.fillPath (path, moved);
        }
    });
}

void HeaderBar::paintWaveAndTagline (juce::Graphics& g) const
{
    if (! waveArea.isEmpty())
    {
        const auto area = waveArea.toFloat();
        // Rebuilt on every paint from the beat flag, the pulse level and the beat phase.
        const auto path = headerart::makeWavePath (area, 0.5f, beatActive, pulseLevel, beatPhase);
        // Thickness is 13% of the wave area's height, at least 1.5 px; a 20 px high area gives 2.6
        // px.
        const juce::PathStrokeType stroke (juce::jmax (area.getHeight() * 0.13f, 1.5f), juce::PathStrokeType::curved,
                                           juce::PathStrokeType::rounded);
        // As for the logo: the stroke's coverage table spans the clip's
        // bounds, so the clip is kept to the stroke and its shadow (half a
        // stroke beyond the line, the shadow a pixel lower, a pixel spare).
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (path.getBounds().expanded (stroke.getStrokeThickness() * 0.5f + 1.0f).withTrimmedBottom (-1.0f)
                                .getSmallestIntegerContainer());
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 15));
        // The shadow is the same stroke in faint black one pixel lower, drawn first so the
        // gradient stroke covers it.
        g.strokePath (path, stroke, juce::AffineTransform::translation (0.0f, 1.0f));
        const auto midY = area.getCentreY();
        // A horizontal gradient from orange at the left edge to teal at the right, taken along the
        // vertical middle.
        g.setGradientFill (juce::ColourGradient (ThemeColours::orange, area.getX(), midY, ThemeColours::teal, area.getRight(), midY, false));
        g.strokePath (path, stroke);
    }
    const auto& layers = brandLayers();
    // Both tagline pictures are placed 5 px left of and 4 px above the tagline area's corner.
    const auto taglineAt = taglineArea.getPosition() - juce::Point<int> (5, 4);
    juce::Rectangle<int> area;
    // The area used for the clip test and the cached draw is the union of whichever of the two
    // pictures exist.
    if (layers.taglineShadow.isValid())
        area = layers.taglineShadow.getBounds() + taglineAt.translated (0, 1);
    if (layers.tagline.isValid())
        area = area.isEmpty() ? layers.tagline.getBounds() + taglineAt : area.getUnion (layers.tagline.getBounds() + taglineAt);
    if (! g.getClipBounds().intersects (area))
        return;
    taglineArtwork.draw (g, area, layers.generation, false, [&layers, taglineAt] (juce::Graphics& tg) {
        if (layers.taglineShadow.isValid())
            tg.drawImageAt (layers.taglineShadow, taglineAt.x, taglineAt.y + 1);
        if (layers.tagline.isValid())
            tg.drawImageAt (layers.tagline, taglineAt.x, taglineAt.y);
    });
}

void HeaderBar::paintOverChildren (juce::Graphics& g)
{
    // The overlay draws only when envFlagExact accepts KD_DEBUG_HEADER.
    if (! envFlagExact ("KD_DEBUG_HEADER"))
        return;
    g.setColour (juce::Colour (0xff505255).withAlpha ((juce::uint8) 140));
    g.setFont (makeMonoFont (10.0f, false));
    g.drawFittedText (uiRevisionString(), debugLabelArea, juce::Justification::topRight, 1);
    outline (g, contentArea, 0xffff00ff, 89);
    outline (g, pocketArea, 0xff00ffff, 89);
    outline (g, brandArea, 0xffffff00, 89);
    // The pocket's frame and bay are relative to pocketArea, so they are shifted by its position.
    outline (g, pocket.frameArea + pocketArea.getPosition(), 0xffffa500, 115);
    outline (g, pocket.bayArea + pocketArea.getPosition(), 0xff008000, 115);
    // The second flag redraws the content and pocket outlines more opaque, the content one in
    // yellow.
    if (envFlagExact ("KD_DEBUG_POCKET"))
    {
        outline (g, contentArea, 0xffffff00, 115);
        outline (g, pocketArea, 0xff00ffff, 115);
    }
}
