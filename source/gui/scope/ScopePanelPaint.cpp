#include "gui/scope/ScopePanel.h"

#include "gui/foundation/ArtworkCache.h"
#include "gui/foundation/CardPainters.h"
#include "gui/foundation/GuiClock.h"
#include "gui/foundation/ThemeColours.h"
#include "gui/foundation/UiFonts.h"
#include "gui/scope/ScopeColours.h"
#include "gui/scope/ScopePanelPlotSurface.h"
#include "gui/scope/ScopeImageTiles.h"

#include <cmath>
#include <cstring>

// The screen: card, bar strip, bezel and glass, then the content clipped to
// the glass in a fixed order, and the glass reflections on top.

using scopecolour::withAlphaFraction;

namespace
{
juce::ColourGradient vertical (juce::Colour top, juce::Colour bottom, juce::Rectangle<float> r)
{
    return juce::ColourGradient (top, 0.0f, r.getY(), bottom, 0.0f, r.getBottom(), false);
}

void outline (juce::Graphics& g, juce::Rectangle<float> r, float corner, float width, juce::Colour colour)
{
    g.setColour (colour);
    g.drawRoundedRectangle (r, corner, width);
}

// Timer steps in one group: a dimmed layer's picture is drawn at most once
// per group, and never shown for longer than a group.
constexpr juce::int64 dimmedLayerSteps = 4;

} // namespace

juce::Colour ScopePanel::accentColour() const { return analyzerSource == 0 ? ThemeColours::teal : ThemeColours::orange; }

// The panel paints its card, bar strip, bezel and glass; the plot's
// rectangle, which the opaque plot surface covers, is left out of the clip
// by the framework and drawn by paintScreen.
void ScopePanel::paint (juce::Graphics& g)
{
    if (getWidth() <= 0 || getHeight() <= 0)
        return;
    imageScale = devicescale::imageScaleFor (g);
    refreshBackgroundImage();
    g.setColour (juce::Colours::white);
    devicescale::drawImageAt (g, backgroundImage, 0, 0, imageScale);
}

// Everything on the glass, in the panel's coordinates. The plot's rectangle
// of the background comes first: the screen surface (background, grid,
// labels and glass finish in one opaque image), or, while the harmonics glow
// shows (it lies under the grid), the background with the grid, the labels
// and the glass finish drawn over the glow here. At a whole-number device
// scale all of it is painted into the frame and blitted once.
void ScopePanel::paintScreen (juce::Graphics& g)
{
    if (plotArea.isEmpty())
        return;
    const auto now = GuiClock::nowSeconds();
    updateFocusEnvelope (now);
    rightSide = layOutRightSide();

    imageScale = devicescale::imageScaleFor (g);
    refreshBackgroundImage();
    followHarmonics();
    const auto glow = isHarmonicsGlowShown();
    if (glow)
        refreshGlowSurfaces();
    else
        refreshScreenSurface();
    const auto& base = glow ? glassImage : screenSurface;
    if (screenFrameEnabled && ArtworkCache::wholeDeviceScale (g) != 0)
    {
        paintScreenThroughFrame (g, base, glow, now);
        return;
    }
    g.setColour (juce::Colours::white);
    devicescale::drawImageAt (g, base, plotArea.getX(), plotArea.getY(), imageScale);
    paintScreenContent (g, glow, false, now);
}

// The content over the plot's rectangle of the background, clipped to the
// glass, in its fixed order.
void ScopePanel::paintScreenContent (juce::Graphics& g, bool glow, bool underlayOnBase, double now)
{
    g.setColour (juce::Colours::white);
    juce::Graphics::ScopedSaveState save (g);
    // The frame is clipped to the plot's rectangle and has the glass's
    // rounded corners cut once when the content is in.
    if (&g == frameContext)
        g.reduceClipRegion (plotArea);
    else
        clipToRounded (g, plotArea.toFloat(), glassCorner);
    queuedPictures.clear();
    compositesUsed = 0;

    if (glow && ! underlayOnBase)
        drawGlowUnderlay (g);
    drawCleanStatusLayer (g, now);
    drawSpectrumTrace (g, plotArea);
    drawTapeLayer (g);
    drawFilterEqLayer (g);
    drawDeEsserAndMicPreLayers (g);
    if (bootActive || (focus.has_value() && focusAlpha > 0.01f))
        flushDimmedPictures (g);
    drawBootFlash (g);
    drawFocusReadout (g, now);

    const auto limiterLevel = juce::jlimit (0.0f, 1.0f, limiterReductionSmoothed / 24.0f);
    if (isLimiterShown())
        drawLayerWithEmphasis (g, outputLayer, layerEmphasis[outputLayer], [this, limiterLevel] (juce::Graphics& lg) { drawLimiterView (lg, limiterLevel); },
                               plotArea.withLeft (juce::jmax (plotArea.getX(), rightSide.limiter.getRight() - 30)));

    drawDynamicsLayer (g);
    // With the glow the source label and the reflections follow the section
    // pictures; unless the Master AUTO overlay lies between them they join
    // the same composite, and the screen takes one blend for all.
    const auto finishJoins = glow && ! masterAutoActive;
    if (finishJoins)
    {
        queueDimmedPicture (sourceLabelPicture, 1.0f);
        queueDimmedPicture (reflectionsPicture, 1.0f);
    }
    flushDimmedPictures (g);
    if (glow && ! finishJoins)
        drawSourceLabel (g);
    drawMasterAutoOverlay (g, plotArea.toFloat());
    if (glow && ! finishJoins)
        drawCachedReflections (g);
    drawCursorReadout (g, plotArea);
}

// The card, bar strip, bezel and glass change only with the size, the
// device scale and the accent, so they are drawn once into an image at the
// device scale and blitted on every paint.
void ScopePanel::refreshBackgroundImage()
{
    if (backgroundImage.isValid() && backgroundImage.getWidth() == getWidth() * imageScale
        && backgroundImage.getHeight() == getHeight() * imageScale && backgroundSource == analyzerSource && backgroundScale == imageScale)
        return;
    backgroundImage = devicescale::makeImage (juce::Image::ARGB, getWidth(), getHeight(), imageScale, true);
    juce::Graphics bg (backgroundImage);
    devicescale::beginDrawing (bg, imageScale);
    drawScopeCard (bg, getLocalBounds().toFloat());
    if (! topBarArea.isEmpty())
        drawBarStrip (bg);
    drawBezel (bg);
    drawGlass (bg);
    backgroundSource = analyzerSource;
    backgroundScale = imageScale;
}

// The plot's rectangle of the background with what never moves on the glass
// over it: the grid, the axis labels, the source label and the reflections,
// clipped to the glass as paint clips them. The source label and the faint
// reflections (at most 3 % white) then lie under the trace instead of over
// it, which no eye can tell. The glass is opaque, so the surface is an RGB
// image and its blit a plain copy.
void ScopePanel::refreshScreenSurface()
{
    const SurfaceKey key { plotArea, analyzerSource, eqState.on, sampleRate, imageScale };
    if (screenSurface.isValid() && key == screenSurfaceKey)
        return;

    screenSurface = devicescale::makeImage (juce::Image::RGB, plotArea.getWidth(), plotArea.getHeight(), imageScale, false);
    juce::Graphics sg (screenSurface);
    devicescale::beginDrawing (sg, imageScale);
    sg.addTransform (juce::AffineTransform::translation ((float) -plotArea.getX(), (float) -plotArea.getY()));
    sg.setColour (juce::Colours::white);
    devicescale::drawImageAt (sg, backgroundImage, 0, 0, imageScale);
    clipToRounded (sg, plotArea.toFloat(), glassCorner);
    drawScreenGrid (sg, plotArea);
    drawLabelLayer (sg);
    drawSourceLabel (sg);
    drawGlassReflections (sg);
    screenSurfaceKey = key;
}

// While the harmonics glow shows, the screen is built up in the painting
// order: the glass alone (a copy of the background's plot rectangle), the
// glow, the grid and labels, the content, and the source label and the
// reflections on top. The glass, the source label and the reflections
// change only with the plot, the source and the scale, so all three are
// pictures; only the tiles of the last two are blended.
void ScopePanel::refreshGlowSurfaces()
{
    const SurfaceKey key { plotArea, analyzerSource, false, 0.0, imageScale };
    if (glassImage.isValid() && reflectionsPicture.image.isValid() && key == glowSurfaceKey)
        return;

    const auto origin = juce::AffineTransform::translation ((float) -plotArea.getX(), (float) -plotArea.getY());
    glassImage = devicescale::makeImage (juce::Image::RGB, plotArea.getWidth(), plotArea.getHeight(), imageScale, false);
    {
        juce::Graphics gg (glassImage);
        devicescale::beginDrawing (gg, imageScale);
        gg.addTransform (origin);
        gg.setColour (juce::Colours::white);
        devicescale::drawImageAt (gg, backgroundImage, 0, 0, imageScale);
    }
    redrawPicture (reflectionsPicture, plotArea, plotArea.withZeroOrigin(), [this] (juce::Graphics& rg) { drawGlassReflections (rg); });
    redrawPicture (sourceLabelPicture, plotArea, plotArea.withZeroOrigin(), [this] (juce::Graphics& lg) {
        clipToRounded (lg, plotArea.toFloat(), glassCorner);
        drawSourceLabel (lg);
    });
    glowSurfaceKey = key;
}

void ScopePanel::drawCachedReflections (juce::Graphics& g)
{
    blendPictureOnScreen (g, reflectionsPicture.image, reflectionsPicture.content, 1.0f);
}

bool ScopePanel::SurfaceKey::operator== (const SurfaceKey& other) const noexcept
{
    return plot == other.plot && source == other.source && eqOn == other.eqOn && sampleRate == other.sampleRate && scale == other.scale;
}

void ScopePanel::drawScopeCard (juce::Graphics& g, juce::Rectangle<float> b) const
{
    const juce::Rectangle<float> r (b.getX() + 0.5f, b.getY() + 0.5f, juce::jmax (b.getWidth() - 1.0f, 0.0f),
                                    juce::jmax (b.getHeight() - 1.0f, 0.0f));
    g.setGradientFill (vertical (ThemeColours::panel, ThemeColours::lightGrey, r));
    g.fillRoundedRectangle (r, 12.0f);
    drawInsetFrame (g, r, 12.0f);

    g.setColour (juce::Colour (0x42ffffff));
    g.drawLine (r.getX() + 12.0f, r.getY() + 0.5f, r.getRight() - 12.0f, r.getY() + 0.5f, 1.2f);

    const juce::Rectangle<float> i (r.getX() + 8.0f, r.getY() + 8.0f, juce::jmax (r.getWidth() - 16.0f, 0.0f),
                                    juce::jmax (r.getHeight() - 16.0f, 0.0f));
    g.setGradientFill (vertical (juce::Colour (0x47181a1c), juce::Colour (0x24181a1c), i));
    g.fillRoundedRectangle (i, 6.0f);
    outline (g, { i.getX() + 0.5f, i.getY() + 0.5f, juce::jmax (0.0f, i.getWidth() - 1.0f), juce::jmax (0.0f, i.getHeight() - 1.0f) },
             5.5f, 1.0f, juce::Colour (0x1a000000));
    outline (g, { i.getX() + 0.6f, i.getY() + 0.6f, juce::jmax (0.0f, i.getWidth() - 1.2f), juce::jmax (0.0f, i.getHeight() - 1.2f) },
             5.4f, 1.0f, juce::Colour (0x1affffff));
}

void ScopePanel::drawBarStrip (juce::Graphics& g) const
{
    const auto r = topBarArea.toFloat().reduced (4.0f, 2.0f);
    g.setGradientFill (vertical (withAlphaFraction (juce::Colours::black, 0.30f), withAlphaFraction (juce::Colours::black, 0.18f), r));
    g.fillRoundedRectangle (r, 8.0f);

    const auto x0 = r.getX() + 8.0f, x1 = r.getRight() - 8.0f;
    g.setColour (withAlphaFraction (juce::Colours::black, 0.25f));
    g.drawLine (x0, r.getY() + 0.8f, x1, r.getY() + 0.8f, 1.5f);
    g.setColour (withAlphaFraction (juce::Colours::black, 0.10f));
    g.drawLine (x0, r.getY() + 2.0f, x1, r.getY() + 2.0f, 1.0f);
    g.setColour (withAlphaFraction (juce::Colours::white, 0.10f));
    g.drawLine (x0, r.getBottom() - 0.5f, x1, r.getBottom() - 0.5f, 1.0f);
    outline (g, r, 8.0f, 0.8f, withAlphaFraction (juce::Colours::black, 0.12f));
}

void ScopePanel::drawBezel (juce::Graphics& g) const
{
    const auto s = screenArea.toFloat().reduced (0.5f);
    if (s.isEmpty())
        return;

    juce::ColourGradient bezel (juce::Colour (0xffe6e7e9), 0.0f, s.getY(), juce::Colour (0xff696b6e), 0.0f, s.getBottom(), false);
    bezel.addColour (0.38, ThemeColours::panel);
    bezel.addColour (0.72, juce::Colour (0xffb1b3b6));
    g.setGradientFill (bezel);
    g.fillRoundedRectangle (s, 14.0f);

    const auto ring = s.reduced (3.0f, 2.8f);
    juce::ColourGradient ringFill (withAlphaFraction (juce::Colours::white, 0.13f), 0.0f, ring.getY(),
                                   withAlphaFraction (juce::Colours::black, 0.11f), 0.0f, ring.getBottom(), false);
    ringFill.addColour (0.5, juce::Colours::transparentBlack);
    g.setGradientFill (ringFill);
    g.drawRoundedRectangle (ring, 12.0f, 1.2f);

    outline (g, s.reduced (0.8f), 13.2f, 1.1f, withAlphaFraction (juce::Colours::white, 0.16f));
    outline (g, s.reduced (0.2f), 13.8f, 1.0f, withAlphaFraction (juce::Colours::black, 0.16f));
    outline (g, s.reduced (2.0f), 12.0f, 1.0f, withAlphaFraction (juce::Colours::white, 0.07f));
}

void ScopePanel::drawGlass (juce::Graphics& g) const
{
    const auto p = plotArea.toFloat();
    if (p.isEmpty())
        return;
    const auto accent = accentColour();

    {
        juce::Graphics::ScopedSaveState save (g);
        clipToRounded (g, p.expanded (3.0f), 17.0f);
        const auto well = p.expanded (2.0f);
        juce::ColourGradient fill (withAlphaFraction (juce::Colours::black, 0.30f), 0.0f, well.getY(),
                                   withAlphaFraction (juce::Colours::black, 0.48f), 0.0f, well.getBottom(), false);
        fill.addColour (0.38, withAlphaFraction (juce::Colours::black, 0.18f));
        g.setGradientFill (fill);
        g.fillRoundedRectangle (well, 16.0f);
        outline (g, well.reduced (0.8f), 15.2f, 1.0f, withAlphaFraction (juce::Colours::white, 0.035f));
        outline (g, p.expanded (0.9f), 14.9f, 1.3f, withAlphaFraction (juce::Colours::black, 0.34f));
        outline (g, p.expanded (1.8f), 15.8f, 1.2f, withAlphaFraction (accent, 0.075f));
    }

    g.setGradientFill (vertical (juce::Colour (0xff1c1e20), juce::Colour (0xff121416), p));
    g.fillRoundedRectangle (p, glassCorner);

    {
        juce::Graphics::ScopedSaveState save (g);
        clipToRounded (g, p, glassCorner);
        const auto clear = juce::Colours::transparentBlack;
        g.setGradientFill (juce::ColourGradient (withAlphaFraction (juce::Colours::black, 0.16f), 0.0f, p.getY(), clear, 0.0f,
                                                 p.getY() + 14.0f, false));
        g.fillRect (p.getX(), p.getY(), p.getWidth(), 14.0f);
        g.setGradientFill (juce::ColourGradient (withAlphaFraction (juce::Colours::black, 0.12f), p.getX(), p.getCentreY(), clear,
                                                 p.getX() + 14.0f, p.getCentreY(), false));
        g.fillRect (p.getX(), p.getY(), 14.0f, p.getHeight());
        g.setGradientFill (juce::ColourGradient (clear, 0.0f, p.getBottom() - 12.0f, withAlphaFraction (juce::Colours::black, 0.10f),
                                                 0.0f, p.getBottom(), false));
        g.fillRect (p.getX(), p.getBottom() - 12.0f, p.getWidth(), 12.0f);
    }

    outline (g, p.reduced (0.5f), 13.5f, 1.0f, withAlphaFraction (juce::Colours::black, 0.38f));
    outline (g, p.reduced (1.4f), 12.6f, 0.8f, withAlphaFraction (juce::Colours::white, 0.055f));

    juce::Graphics::ScopedSaveState save (g);
    clipToRounded (g, p.expanded (9.0f), 23.0f);
    outline (g, p.expanded (2.0f), 16.0f, 1.0f, withAlphaFraction (accent, 0.10f));
    outline (g, p.expanded (4.5f), 18.5f, 1.6f, withAlphaFraction (accent, 0.055f));
    outline (g, p.expanded (7.0f), 21.0f, 2.0f, withAlphaFraction (accent, 0.028f));
}


// Between 0.01 and 0.99 the layer is laid over the screen at the emphasis
// as one image: the picture of the layer at full strength, drawn for the
// part of the plot the layer can reach (area, the plot when empty). The
// picture joins the queue of pictures laid over the screen together; only
// their tiles that hold something are blitted.
void ScopePanel::drawLayerWithEmphasis (juce::Graphics& g, int layer, float emphasis, const std::function<void (juce::Graphics&)>& draw,
                                        juce::Rectangle<int> area, const LayerInputs* inputs)
{
    auto& cache = dimmedLayers[(size_t) layer];
    if (emphasis < 0.01f || plotArea.isEmpty())
    {
        cache.valid = false;
        return;
    }
    if (emphasis > 0.99f)
    {
        cache.valid = false;
        flushDimmedPictures (g);
        draw (g);
        return;
    }
    const auto used = (area.isEmpty() ? plotArea : area).getIntersection (plotArea);
    if (used.isEmpty())
        return;

    refreshDimmedLayer (layer, used, draw, inputs);
    queueDimmedPicture (cache.picture, emphasis);
}

void ScopePanel::redrawPicture (Picture& picture, juce::Rectangle<int> area, juce::Rectangle<int> region,
                                const std::function<void (juce::Graphics&)>& draw)
{
    const auto s = imageScale;
    if (picture.image.getBounds() != area.withZeroOrigin() * s)
    {
        picture.image = devicescale::makeImage (juce::Image::ARGB, area.getWidth(), area.getHeight(), s, true);
    }
    else
    {
        // Outside its occupied tiles the picture is clear already.
        for (const auto& r : picture.content)
            scopetiles::clearArea (picture.image, r * s);
    }
    picture.content = scopetiles::drawPicture (picture.image, s, area.getPosition(), region, draw, &frameGlyphs, &framePaths);
    picture.version = ++pictureVersions;
}

// A dimmed layer's picture is drawn again when its area, the plot or the
// scale changed, and otherwise once per group of a few steps of a running
// timer (a stopped timer moves nothing, so the picture is drawn on every
// paint). The groups are the same for every layer, so the pictures that are
// due are drawn on the same step and their composite is made again once per
// group instead of on most steps. A layer drawn with the same inputs as
// last time would draw the same pixels, so it is not drawn again.
void ScopePanel::refreshDimmedLayer (int layer, juce::Rectangle<int> used, const std::function<void (juce::Graphics&)>& draw,
                                     const LayerInputs* inputs)
{
    auto& cache = dimmedLayers[(size_t) layer];
    const auto fresh = inStepGroupOf (cache.drawnAtStep, dimmedLayerSteps);
    if (cache.drawnFor (used, plotArea, imageScale) && (fresh || cache.drawnFrom (inputs)))
    {
        if (! fresh)
            cache.drawnAtStep = timerSteps; // what a drawing now would give: the next is due with the next group
        return;
    }

    redrawLayerPicture (cache, used, draw, inputs);
}

// Whether the running timer is still in the group of groupSteps steps that
// held step (a step it counted, not -1): what was drawn or taken then is
// fresh. A stopped timer moves nothing, so nothing is fresh while it stops.
bool ScopePanel::inStepGroupOf (juce::int64 step, juce::int64 groupSteps) const noexcept
{
    return isTimerRunning() && step >= 0 && timerSteps >= step && timerSteps / groupSteps == step / groupSteps;
}

bool ScopePanel::DimmedLayer::drawnFor (juce::Rectangle<int> area, juce::Rectangle<int> plotNow, int scaleNow) const noexcept
{
    return valid && drawnArea == area && plot == plotNow && scale == scaleNow;
}

bool ScopePanel::DimmedLayer::drawnFrom (const LayerInputs* readings) const noexcept
{
    return readings != nullptr && keyed && std::memcmp (readings->data(), inputs.data(), sizeof (LayerInputs)) == 0;
}

// Draws a layer's picture again for the used part of the plot and notes
// what it was drawn for.
void ScopePanel::redrawLayerPicture (DimmedLayer& cache, juce::Rectangle<int> used, const std::function<void (juce::Graphics&)>& draw,
                                     const LayerInputs* inputs)
{
    redrawPicture (cache.picture, plotArea, used - plotArea.getPosition(), draw);
    cache.drawnArea = used;
    cache.plot = plotArea;
    cache.scale = imageScale;
    cache.drawnAtStep = timerSteps;
    cache.valid = true;
    cache.keyed = inputs != nullptr;
    if (inputs != nullptr)
        cache.inputs = *inputs;
}

// A layer drawn at its own alpha into its picture, again only when what it
// reads moved, and laid over the screen as it is: the over operator is
// associative, so the screen ends up as if the layer were drawn on it.
void ScopePanel::drawKeyedLayer (int layer, const LayerInputs& inputs, const std::function<void (juce::Graphics&)>& draw)
{
    auto& cache = dimmedLayers[(size_t) layer];
    if (plotArea.isEmpty())
        return;
    if (! (cache.drawnFor (plotArea, plotArea, imageScale) && cache.drawnFrom (&inputs)))
        redrawLayerPicture (cache, plotArea, draw, &inputs);
    queueDimmedPicture (cache.picture, 1.0f);
}

// The input filter and EQ views form one layer. Unless the colour overlay
// moves, what they draw depends only on the EQ record, the eased MUD and BOX
// cuts, the dragged node and the plot's mapping, so it is drawn once into
// filterEqPicture and only blitted (at the layer's emphasis) while those stay.
void ScopePanel::drawFilterEqLayer (juce::Graphics& g)
{
    const auto emphasis = layerEmphasis[filterEqLayer];
    const auto filters = eqState.hpfHz > 21.0f || eqState.lpfHz < 19900.0f;
    if (emphasis < 0.01f || plotArea.isEmpty() || ! (filters || eqState.on))
        return;
    if (eqState.on && eqCurveDirty)
        rebuildEqCurvePath();

    const auto drawViews = [this] (juce::Graphics& lg) {
        drawInputFilterView (lg, plotArea);
        if (eqState.on)
            drawEqView (lg, plotArea);
    };
    if (eqState.on && eqState.colourMode && colourBoostSmoothedDb > 0.06f)
    {
        drawLayerWithEmphasis (g, filterEqLayer, emphasis, drawViews);
        return;
    }

    refreshFilterEqImage (drawViews);
    queueDimmedPicture (filterEqPicture, emphasis > 0.99f ? 1.0f : emphasis);
}


void ScopePanel::refreshFilterEqImage (const std::function<void (juce::Graphics&)>& drawViews)
{
    FilterEqKey key;
    std::memcpy (key.eqBytes.data(), &eqState, sizeof (EqCurveState));
    key.plot = plotArea;
    key.sampleRate = sampleRate;
    key.mudCutDb = mudCutSmoothedDb;
    key.boxCutDb = boxCutSmoothedDb;
    key.dragged = draggedNode;
    key.scale = imageScale;
    const auto imageBounds = plotArea.withZeroOrigin() * imageScale;
    if (filterEqPicture.image.isValid() && filterEqPicture.image.getBounds() == imageBounds && key == filterEqKey)
        return;

    redrawPicture (filterEqPicture, plotArea, plotArea.withZeroOrigin(), drawViews);
    filterEqKey = key;
}

bool ScopePanel::FilterEqKey::operator== (const FilterEqKey& other) const noexcept
{
    // The EQ record is compared byte for byte: a difference in padding can
    // only cost a redraw, never keep a stale picture.
    return eqBytes == other.eqBytes && plot == other.plot && sampleRate == other.sampleRate
           && mudCutDb == other.mudCutDb && boxCutDb == other.boxCutDb && dragged == other.dragged
           && scale == other.scale;
}

float ScopePanel::bootFlashIntensity (double t)
{
    if (t >= 0.55)
        return 0.0f;
    return t < 0.18 ? 0.18f : 0.18f * (float) juce::jlimit (0.0, 1.0, 1.0 - (t - 0.18) / 0.37);
}

void ScopePanel::drawBootFlash (juce::Graphics& g)
{
    if (! bootActive)
        return;
    const auto t = GuiClock::nowSeconds() - createdAt;
    if (t >= 0.55)
    {
        bootActive = false;
        return;
    }
    const auto intensity = bootFlashIntensity (t);
    // The foundation's screen glow is not in this tree yet: a plain wash of
    // the same intensity stands in for its noise tile.
    g.setColour (withAlphaFraction (juce::Colours::white, intensity));
    g.fillRoundedRectangle (plotArea.toFloat(), glassCorner);
}

void ScopePanel::drawSourceLabel (juce::Graphics& g) const
{
    const auto colour = analyzerSource == 0 ? juce::Colour (0xff33b9ab) : juce::Colour (0xfff1944b);
    g.setColour (withAlphaFraction (colour, 0.22f));
    g.setFont (makeMonoFont (11.0f, true));
    g.drawText (analyzerSource == 0 ? "INPUT" : "OUTPUT", plotArea.reduced (6), juce::Justification::bottomLeft, true);
}

void ScopePanel::drawGlassReflections (juce::Graphics& g) const
{
    if (plotArea.isEmpty())
        return;
    const auto u = plotArea.toFloat();
    juce::Graphics::ScopedSaveState save (g);
    clipToRounded (g, u, glassCorner);
    const auto white = juce::Colours::white;

    auto glare = [&g, white] (juce::Rectangle<float> e, float cx, float cy, float centreAlpha, float stop, float stopAlpha) {
        juce::ColourGradient grad (withAlphaFraction (white, centreAlpha), e.getX() + cx * e.getWidth(), e.getY() + cy * e.getHeight(),
                                   white.withAlpha (0.0f), e.getRight(), e.getBottom(), true);
        grad.addColour (stop, withAlphaFraction (white, stopAlpha));
        g.setGradientFill (grad);
        g.fillEllipse (e);
    };
    const auto h1 = juce::jlimit (24.0f, 52.0f, u.getHeight() * 0.18f);
    glare ({ u.getX() + 0.02f * u.getWidth(), u.getY() - 0.45f * h1, 0.76f * u.getWidth(), 1.45f * h1 }, 0.24f, 0.58f, 0.026f, 0.44, 0.006f);
    glare ({ u.getX() + 0.05f * u.getWidth(), u.getY() + 0.05f * u.getHeight(), 0.5f * u.getWidth(), 0.18f * u.getHeight() },
           0.22f, 0.42f, 0.012f, 0.46, 0.003f);

    const juce::Rectangle<float> bottomShade (u.getX() + 14.0f, u.getBottom() - 24.0f, juce::jmax (0.0f, u.getWidth() - 28.0f), 24.0f);
    g.setGradientFill (vertical (juce::Colours::transparentBlack, withAlphaFraction (juce::Colours::black, 0.12f), bottomShade));
    g.fillRoundedRectangle (bottomShade, 8.0f);

    const juce::Rectangle<float> rightShade (u.getRight() - 22.0f, u.getY() + 14.0f, 22.0f, juce::jmax (0.0f, u.getHeight() - 28.0f));
    g.setGradientFill (juce::ColourGradient (juce::Colours::transparentBlack, rightShade.getX(), 0.0f,
                                             withAlphaFraction (juce::Colours::black, 0.08f), rightShade.getRight(), 0.0f, false));
    g.fillRoundedRectangle (rightShade, 8.0f);

    outline (g, u.reduced (1.0f), 13.0f, 0.8f, withAlphaFraction (accentColour(), 0.065f));
}
