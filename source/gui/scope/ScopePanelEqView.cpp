/*
 * Draws the input-filter layer and the EQ layer of the scope panel, both clipped to the plot
 * through a saved state that is restored on return. drawInputFilterView samples the filter
 * response at 129 log-spaced frequencies on every paint. The EQ curve is instead kept in
 * eqCurvePath: rebuildEqCurvePath fills it and clears eqCurveDirty, and drawEqView only fills and
 * strokes it. drawEqView draws in this order: the centre line, the Cleanup spans, the AUTO
 * markers, the curve, the Colour overlay, the Cleanup nodes, the EQ nodes and the dragged-node
 * card, so the card always lands on top.
 */
#include "gui/scope/ScopePanel.h"

#include "gui/foundation/RoundStroke.h"
#include "gui/foundation/ThemeColours.h"
#include "gui/foundation/UiFonts.h"
#include "gui/scope/ScopeColours.h"
#include "gui/scope/ScopeReadouts.h"
#include "gui/scope/ScopeResponse.h"
#include "gui/scope/ScopeText.h"

#include <cmath>

// The input-filter and EQ layers: response curves from the panel's copies of
// the display values, the Cleanup spans, the live Colour overlay, the AUTO
// markers, the node glyphs and the dragged-node read-out.

using scopecolour::withAlphaFraction;

namespace
{
const juce::Colour eqInk { 0xffffc864 };
const juce::Colour bandInk { 0xff78dcff };
const juce::Colour autoMarkerInk { 0xff64dcff };

// Copies the curve and closes it along the horizontal line at midY, so filling shades the area
// between the curve and that line. It expects a curve that runs from left to right.
juce::Path closedAtLine (const juce::Path& curve, juce::Rectangle<int> plot, float midY)
{
    auto closed = curve;
    closed.lineTo ((float) plot.getRight(), midY);
    closed.lineTo ((float) plot.getX(), midY);
    closed.closeSubPath();
    return closed;
}

// The vertical middle of the plot. The EQ curve's fill, the cut nodes and the Cleanup stems all
// meet at this height.
float midLine (juce::Rectangle<int> plot) { return (float) plot.getBottom() - (float) plot.getHeight() * 0.5f; }

// A diagonal gradient that is brighter at the top-left and darker at the bottom-right across the
// node. Inactive nodes get roughly half the alpha.
juce::ColourGradient makeNodeGradient (float x, float y, float r, juce::Colour c, bool active)
{
    return juce::ColourGradient (withAlphaFraction (c.brighter (0.3f), active ? 1.0f : 0.55f), x - 0.38f * r, y - 0.48f * r,
                                 withAlphaFraction (c.darker (0.18f), active ? 0.88f : 0.42f), x + 0.38f * r, y + 0.48f * r, false);
}

// The glyph depends on the type. Types 1 and 2 draw a square, 3 and 4 a triangle, and every other
// value a ringed circle. The type is clamped to 0..4 to pick the label, so out-of-range types
// reuse the first or last label.
void drawEqNode (juce::Graphics& g, float x, float y, float r, int type, bool active, juce::Colour c)
{
    const auto rim = juce::Colours::black.withAlpha ((juce::uint8) 89);
    if (active)
    {
        // Only active nodes get the radial glow, which reaches 3.8 times the radius.
        juce::ColourGradient glow (c.withAlpha ((juce::uint8) 82), x, y, c.withAlpha ((juce::uint8) 0), x + 3.8f * r, y, true);
        glow.addColour (0.4, c.withAlpha ((juce::uint8) 46));
        glow.addColour (0.72, c.withAlpha ((juce::uint8) 15));
        g.setGradientFill (glow);
        g.fillEllipse (x - 3.8f * r, y - 3.8f * r, 7.6f * r, 7.6f * r);
    }

    if (type == 1 || type == 2)
    {
        g.setGradientFill (makeNodeGradient (x, y, r, c, active));
        g.fillRect (x - r, y - r, 2.0f * r, 2.0f * r);
        g.setColour (rim);
        g.drawRect (x - r, y - r, 2.0f * r, 2.0f * r, 1.0f);
    }
    else if (type == 3 || type == 4)
    {
        // For type 3 the tip points left. For type 4 the sign flips and the tip points right.
        const auto s = type == 3 ? 1.0f : -1.0f;
        juce::Path triangle;
        triangle.addTriangle (x - s * 1.2f * r, y, x + s * r, y - r, x + s * r, y + r);
        g.setColour (withAlphaFraction (c, active ? 0.9f : 0.45f));
        g.fillPath (triangle);
        g.setColour (rim);
        g.strokePath (triangle, juce::PathStrokeType (1.0f));
    }
    else
    {
        g.setGradientFill (makeNodeGradient (x, y, r, c, active));
        g.fillEllipse (x - r, y - r, 2.0f * r, 2.0f * r);
        g.setColour (rim);
        g.drawEllipse (x - r, y - r, 2.0f * r, 2.0f * r, 1.0f);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 46));
        g.drawEllipse (x - r + 0.8f, y - r + 0.8f, 2.0f * (r - 0.8f), 2.0f * (r - 0.8f), 0.6f);
    }

    // Types 0 to 2 get a glossy highlight on top. Triangles do not.
    if (type >= 0 && type <= 2)
    {
        g.setColour (withAlphaFraction (juce::Colours::white, active ? 0.42f : 0.18f));
        g.fillEllipse (x - 0.58f * r, y - 0.7f * r, 0.88f * r, 0.62f * r);
    }

    static const char* const labels[] { "B", "LS", "HS", "LC", "HC" };
    g.setColour (c.withAlpha ((juce::uint8) 166));
    g.setFont (makeMonoFont (8.0f, true));
    g.drawText (labels[juce::jlimit (0, 4, type)], juce::Rectangle<int> ((int) (x - 8.0f), (int) (y + r + 1.0f), 16, 10),
                juce::Justification::centred, false);
}

void drawFilterCornerNode (juce::Graphics& g, float x, float y, bool highPass)
{
    // The same two inks drawInputFilterView uses for a single filter, chosen by highPass. The node
    // has a fixed 5 px radius and a 17.5 px halo.
    const auto n = juce::Colour (highPass ? 0xff64c8ff : 0xffff8264);
    juce::ColourGradient halo (n.withAlpha ((juce::uint8) 76), x, y, n.withAlpha ((juce::uint8) 0), x + 17.5f, y, true);
    halo.addColour (0.42, n.withAlpha ((juce::uint8) 41));
    halo.addColour (0.75, n.withAlpha ((juce::uint8) 13));
    g.setGradientFill (halo);
    g.fillEllipse (x - 17.5f, y - 17.5f, 35.0f, 35.0f);

    g.setGradientFill (juce::ColourGradient (juce::Colour (highPass ? 0xf585d4ff : 0xf5ff9d85), x - 1.9f, y - 2.4f,
                                             juce::Colour (highPass ? 0xdb56addd : 0xdbdd7156), x + 1.9f, y + 2.4f, false));
    g.fillEllipse (x - 5.0f, y - 5.0f, 10.0f, 10.0f);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 89));
    g.drawEllipse (x - 5.0f, y - 5.0f, 10.0f, 10.0f, 1.0f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 115));
    g.fillEllipse (x - 2.75f, y - 3.5f, 4.4f, 3.1f);
}
} // namespace

void ScopePanel::drawInputFilterView (juce::Graphics& g, juce::Rectangle<int> plot) const
{
    // The high-pass counts as engaged above 21 Hz and the low-pass below 19900 Hz. With neither
    // engaged the layer is skipped.
    const auto hp = eqState.hpfHz > 21.0f, lp = eqState.lpfHz < 19900.0f;
    if (! (hp || lp) || plot.getWidth() <= 0 || plot.getHeight() <= 0)
        return;

    juce::Graphics::ScopedSaveState save (g);
    g.reduceClipRegion (plot);
    // When both filters are engaged, a mixed ink replaces the two single-filter inks.
    const auto c = juce::Colour (hp && lp ? 0xffb4a5b2 : (hp ? 0xff64c8ff : 0xffff8264));
    const auto fMax = topFrequency();

    juce::Path curve;
    for (int i = 0; i <= 128; ++i)
    {
        // Log spacing from 20 Hz up to the axis top. For example, with fMax 20000, i = 64 gives
        // 20·√1000 ≈ 632 Hz.
        const auto f = 20.0f * std::pow (fMax / 20.0f, (float) i / 128.0f);
        const juce::Point<float> p (frequencyToX (f), gainToY (scoperesponse::inputFilterResponseDb (eqState, f)));
        if (i == 0)
            curve.startNewSubPath (p);
        else
            curve.lineTo (p);
    }

    // The fill goes first, then the thin core, then a wide faint halo over it.
    g.setColour (c.withAlpha ((juce::uint8) 15));
    g.fillPath (closedAtLine (curve, plot, midLine (plot)));
    g.setColour (c.withAlpha ((juce::uint8) 140));
    roundstroke::stroke (g, curve, 1.5f);
    g.setColour (c.withAlpha ((juce::uint8) 31));
    roundstroke::stroke (g, curve, 4.0f);

    // -3.0103 dB is the half-power level, so each corner node sits at its filter's -3 dB point.
    const auto cornerY = gainToY (-3.0103f);
    if (hp)
        drawFilterCornerNode (g, frequencyToX (eqState.hpfHz), cornerY, true);
    if (lp)
        drawFilterCornerNode (g, frequencyToX (eqState.lpfHz), cornerY, false);
}

void ScopePanel::rebuildEqCurvePath()
{
    // The path is cleared first, so whenever the guard fails the path stays empty and drawEqView
    // draws no curve.
    eqCurvePath.clear();
    const auto fMax = topFrequency();
    if (eqState.on && plotArea.getWidth() > 4 && plotArea.getHeight() > 4 && sampleRate > 0.0 && fMax > 20.0f)
    {
        // At least 256 points are used, or one per plot pixel when the plot is wider. Because
        // count is at least 256, count - 1 is never zero.
        const auto count = juce::jmax (256, plotArea.getWidth());
        for (int i = 0; i < count; ++i)
        {
            // The same t drives x linearly across the plot and frequency logarithmically, so the
            // points line up with the log frequency axis.
            const auto t = (float) i / (float) (count - 1);
            const auto f = 20.0f * std::pow (fMax / 20.0f, t);
            const juce::Point<float> p ((float) plotArea.getX() + t * (float) (plotArea.getWidth() - 1),
                                        gainToY (scoperesponse::eqResponseDb (eqState, f, mudCutSmoothedDb, boxCutSmoothedDb)));
            if (i == 0)
                eqCurvePath.startNewSubPath (p);
            else
                eqCurvePath.lineTo (p);
        }
    }
    // Cleared on every call, including when the guard left the path empty.
    eqCurveDirty = false;
}

void ScopePanel::drawEqView (juce::Graphics& g, juce::Rectangle<int> plot) const
{
    if (! eqState.on || plot.getWidth() <= 0 || plot.getHeight() <= 0)
        return;

    juce::Graphics::ScopedSaveState save (g);
    g.reduceClipRegion (plot);
    const auto midY = midLine (plot);

    g.setColour (juce::Colour (0x1fffc864));
    // A faint one-pixel line at the plot's vertical middle.
    g.fillRect (plot.getX(), (int) midY, plot.getWidth(), 1);

    if (eqState.cleanupMode)
    {
        // Shades from 0.6× to 1.6× the centre, with alpha growing with the amount. Amounts at or
        // below 0.01 are skipped. For example, a 250 Hz centre shades 150..400 Hz.
        auto span = [&] (float centre, float amount, juce::Colour colour) {
            if (amount <= 0.01f)
                return;
            const auto x0 = (int) frequencyToX (0.6f * centre), x1 = (int) frequencyToX (1.6f * centre);
            g.setColour (withAlphaFraction (colour, amount * 0.08f));
            g.fillRect (x0, plot.getY(), x1 - x0, plot.getHeight());
        };
        span (eqState.mudHz, eqState.mudAmount, juce::Colour (0xffffb464));
        span (eqState.boxHz, eqState.boxAmount, juce::Colour (0xffffc896));
    }

    // A single flash value fades both AUTO markers together.
    if (eqState.autoFlash > 0.01f)
    {
        drawAutoFoundMarker (g, eqState.autoMudHz, eqState.autoFlash, autoMarkerInk);
        drawAutoFoundMarker (g, eqState.autoBoxHz, eqState.autoFlash, autoMarkerInk);
    }

    if (! eqCurvePath.isEmpty())
    {
        g.setColour (withAlphaFraction (eqInk, 0.06f));
        g.fillPath (closedAtLine (eqCurvePath, plot, midY));
        g.setColour (withAlphaFraction (eqInk, 0.65f));
        roundstroke::stroke (g, eqCurvePath, 1.5f);
        g.setColour (withAlphaFraction (eqInk, 0.12f));
        roundstroke::stroke (g, eqCurvePath, 4.0f);
    }

    drawColourOverlay (g, plot);

    if (eqState.cleanupMode)
    {
        drawCleanupNode (g, mud, "MUD", ThemeColours::orange, eqState.mudAmount);
        drawCleanupNode (g, box, "BOX", ThemeColours::teal, eqState.boxAmount);
    }
    drawEqNodes (g);
    drawDraggedNodeReadout (g);
}

void ScopePanel::drawAutoFoundMarker (juce::Graphics& g, float hz, float strength, juce::Colour c) const
{
    // A frequency of zero or below means nothing was found, so nothing is drawn.
    if (hz <= 0.0f)
        return;
    const auto plot = plotArea;
    // The band covers 0.7× to 1.4× the found frequency, and a one-pixel line marks its exact
    // column.
    const auto x0 = (int) frequencyToX (0.7f * hz), x1 = (int) frequencyToX (1.4f * hz);
    g.setColour (withAlphaFraction (c, strength * 0.12f));
    g.fillRect (x0, plot.getY(), x1 - x0, plot.getHeight());

    const auto cx = (int) frequencyToX (hz);
    if (plot.getHeight() > 0)
    {
        g.setColour (withAlphaFraction (c, strength * 0.55f));
        g.fillRect (cx, plot.getY(), 1, plot.getHeight());
    }

    // The 48 px chip is centred on the marker but held 2 px inside the plot's left and right
    // edges.
    auto bx = cx - 24;
    if (bx < plot.getX() + 2)
        bx = plot.getX() + 2;
    else if (bx > plot.getX() + plot.getWidth() - 50)
        bx = plot.getX() + plot.getWidth() - 50;
    const juce::Rectangle<int> chip (bx, plot.getY() + 6, 48, 16);
    g.setColour (withAlphaFraction (juce::Colours::black, strength * 0.45f));
    g.fillRoundedRectangle (chip.toFloat(), 4.0f);
    g.setColour (withAlphaFraction (c, strength * 0.95f));
    g.setFont (makeUiFont (10.0f, juce::Font::bold));
    g.drawText (juce::String ((int) hz) + " Hz", chip, juce::Justification::centred, true);
}

void ScopePanel::drawCleanupNode (juce::Graphics& g, DraggedNode node, const juce::String& label, juce::Colour c, float amount) const
{
    // The node being dragged gets a thicker stem, a brighter disc and a solid rim.
    const auto dragged = draggedNode == node;
    const auto p = nodePosition (node);
    const auto midY = midLine (plotArea);

    g.setColour (withAlphaFraction (c, amount * 0.1f + 0.18f));
    // The stem joins the midline to the node, and its alpha rises with the amount.
    g.drawLine (p.x, midY, p.x, p.y, dragged ? 2.0f : 1.2f);

    const auto disc = juce::Rectangle<float> (38.0f, 38.0f).withCentre (p);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff25313a).brighter (dragged ? 0.16f : 0.05f), p.x - 19.0f, p.y - 19.0f,
                                             juce::Colour (0xff101820), p.x + 19.0f, p.y + 19.0f, false));
    g.fillEllipse (disc);
    g.setColour (c.withAlpha ((juce::uint8) (dragged ? 255 : 209)));
    g.drawEllipse (disc, dragged ? 1.8f : 1.2f);

    g.setColour (withAlphaFraction (juce::Colours::white, dragged ? 0.98f : 0.86f));
    g.setFont (makeMonoFont (8.5f, true));
    g.drawFittedText (label, juce::roundToInt (p.x - 16.0f), juce::roundToInt (p.y - 16.0f), 32, 32, juce::Justification::centred, 1, 0.9f);
}

void ScopePanel::drawEqNodes (juce::Graphics& g) const
{
    const auto midY = midLine (plotArea);
    const std::tuple<float, float, int> fixed[] { { eqState.bodyHz, eqState.bodyGainDb, eqState.bodyType },
                                                  { eqState.clarityHz, eqState.clarityGainDb, eqState.clarityType },
                                                  { eqState.airHz, eqState.airGainDb, eqState.airType } };
    // The body, clarity and air nodes are drawn first, so the band nodes drawn later land above
    // them.
    for (const auto& [hz, db, type] : fixed)
    {
        const auto x = frequencyToX (hz);
        // Cut types have no gain, so they sit on the midline and are always drawn active.
        if (type == 3 || type == 4)
        {
            drawEqNode (g, x, midY, 5.0f, type, true, eqInk);
        }
        else
        {
            // A gain node counts as active only beyond ±0.5 dB. Inactive ones shrink to radius 4
            // and are drawn dimmer.
            const auto active = std::abs (db) > 0.5f;
            drawEqNode (g, x, gainToY (db), active ? 5.0f : 4.0f, type, active, eqInk);
        }
    }

    for (const auto& band : eqState.bands)
    {
        const auto cut = band.type == 3 || band.type == 4;
        // A band is shown only when it is on and is either a cut or has a gain beyond ±0.5 dB.
        if (! band.on || ! (cut || std::abs (band.gainDb) > 0.5f))
            continue;
        drawEqNode (g, frequencyToX (band.freqHz), cut ? midY : gainToY (band.gainDb), 5.5f, band.type, true, bandInk);
    }
}

void ScopePanel::drawDraggedNodeReadout (juce::Graphics& g) const
{
    if (draggedNode == none)
        return;

    float hz = 0.0f, db = 0.0f;
    bool hasGain = true;
    // The filters and Cleanup nodes report only a frequency. The fixed gain nodes and the bands
    // report a gain as well.
    switch (draggedNode)
    {
        case highPass: hz = eqState.hpfHz; hasGain = false; break;
        case lowPass: hz = eqState.lpfHz; hasGain = false; break;
        case body: hz = eqState.bodyHz; db = eqState.bodyGainDb; break;
        case clarity: hz = eqState.clarityHz; db = eqState.clarityGainDb; break;
        case air: hz = eqState.airHz; db = eqState.airGainDb; break;
        case mud: hz = eqState.mudHz; hasGain = false; break;
        case box: hz = eqState.boxHz; hasGain = false; break;
        case none: return;
        default:
        {
            // Every value not listed above is treated as a band, indexed from band1 in declaration
            // order.
            const auto& band = eqState.bands[(size_t) (draggedNode - band1)];
            hz = band.freqHz;
            db = band.gainDb;
            break;
        }
    }

    auto subtitle = formatNoteName (hz);
    // A positive gain gets an explicit plus sign. For example, 3 dB reads "+3.0 dB".
    if (hasGain)
        subtitle << "    " << (db >= 0.0f ? "+" : "") << juce::String (db, 1) << " dB";
    drawReadoutCard (g, plotArea, nodePosition (draggedNode), formatCursorFrequency (hz), subtitle, ThemeColours::orange, 1.0f);
}
