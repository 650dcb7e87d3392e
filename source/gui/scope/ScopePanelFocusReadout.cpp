/*
 * Draws a short-lived sketch for the most recent focus event. drawFocusReadout chooses it by the
 * event's kind: high-pass, low-pass, band, dynamics, colour wash, gate, or plain text for any
 * other kind. It builds one Readout holding the Graphics, the plot, the current alpha, the
 * control's 0..1 position, the axis top and the right-side chip area. Every helper mixes its
 * colours through Readout::ink, so the whole sketch fades together with focusAlpha. The dynamics,
 * colour-wash, gate and text sketches place their chips in the chip area through atChips. The
 * event is dropped once it has faded out and its envelope has started.
 */
#include "gui/scope/ScopePanel.h"

#include "gui/foundation/ThemeColours.h"
#include "gui/foundation/UiFonts.h"
#include "gui/scope/ScopeColours.h"
#include "gui/scope/ScopeLayerDrawing.h"
#include "gui/scope/ScopeLayerMath.h"
#include "gui/scope/ScopeLayerText.h"
#include "gui/scope/ScopeText.h"

#include <cmath>

// The focus read-out: for about one and a half seconds after a card's
// control is touched, a sketch of that control on the screen, chosen by the
// event's kind. Every alpha is scaled by the eased read-out alpha.

using scopecolour::withAlphaFraction;
namespace lmath = scopelayermath;
namespace draw = scopelayerdraw;

namespace
{
// Ink for the high-pass sketch and for band edges.
const juce::Colour lightOrange { 0xfff3a465 };

// The geometry and fade every drawing of one read-out shares.
struct Readout
{
    juce::Graphics& g;
    juce::Rectangle<int> plot;
    float n;       // read-out alpha
    float p;       // the control's position 0..1
    float topHz;   // the frequency axis' top
    juce::Rectangle<int> chips; // where the chips at the right keep, clear of other layers

    // The same read-out, its right-hand chips placed in their own area.
    Readout atChips() const { return { g, chips, n, p, topHz, chips }; }

    float x() const { return (float) plot.getX(); }
    float y() const { return (float) plot.getY(); }
    float w() const { return (float) plot.getWidth(); }
    float h() const { return (float) plot.getHeight(); }
    float right() const { return (float) plot.getRight(); }
    float bottom() const { return (float) plot.getBottom(); }
    // The sketches stay 14 px clear of the top and bottom edges.
    float yTop() const { return y() + 14.0f; }
    float yBottom() const { return bottom() - 14.0f; }
    float cy() const { return (float) (plot.getY() + plot.getHeight() / 2); }
    float yMid() const { return cy() - 8.0f; }
    // The curve's pass level sits 18 px above the centre, clamped to 8 px inside yTop..yBottom.
    // jmax keeps the upper bound from falling below the lower bound on very short plots. For
    // example, a plot from y 0 with height 200 gives yC 82.
    float yC() const { return juce::jlimit (yTop() + 8.0f, juce::jmax (yTop() + 8.0f, yBottom() - 8.0f), cy() - 18.0f); }
    int xOf (float hz) const { return lmath::focusFrequencyToX (plot, hz, topHz); }
    // Multiplies each alpha by the read-out alpha, which is how every element fades out.
    juce::Colour ink (juce::Colour c, float a) const { return withAlphaFraction (c, a * n); }
};

// The two edges can come in either order. Both are clamped to the plot, and an empty span draws
// nothing.
void drawFocusBandWash (const Readout& r, float a, float b, juce::Colour c, float topAlpha, float bottomAlpha)
{
    a = juce::jlimit (r.x(), r.right(), a);
    b = juce::jlimit (r.x(), r.right(), b);
    const auto lo = juce::jmin (a, b), hi = juce::jmax (a, b);
    if (hi - lo <= 0.0f)
        return;
    // The control's position brightens the wash from 0.55× at 0 to 0.90× at 1.
    const auto k = 0.55f + 0.35f * r.p;
    r.g.setGradientFill (juce::ColourGradient (r.ink (c, topAlpha * k), 0.0f, r.y(), r.ink (c, bottomAlpha * k), 0.0f, r.bottom(), false));
    r.g.fillRect (lo, r.y(), hi - lo, r.h());
}

void drawFocusEdgeLine (const Readout& r, int column, juce::Colour c)
{
    // Adding 0.5 centres the stroke on the pixel column. A wide faint stroke goes under a narrow
    // bright one.
    const auto e = (float) column + 0.5f;
    r.g.setColour (r.ink (c, 0.07f));
    r.g.drawLine (e, r.y(), e, r.bottom(), 3.0f);
    r.g.setColour (r.ink (c, 0.55f));
    r.g.drawLine (e, r.y(), e, r.bottom(), 1.25f);
}

void drawDashedMarker (const Readout& r, int column)
{
    const auto e = (float) column + 0.5f;
    r.g.setColour (r.ink (ThemeColours::darkGrey, 0.04f));
    // Draws 4 px dashes every 9 px, with the last dash cut off at yBottom.
    for (auto s = r.yTop(); s < r.yBottom(); s += 9.0f)
        r.g.drawLine (e, s, e, juce::jmin (s + 4.0f, r.yBottom()), 1.0f);
}

void drawReferenceLine (const Readout& r)
{
    r.g.setColour (r.ink (ThemeColours::darkGrey, 0.1f));
    r.g.drawLine (r.x() + 6.0f, r.yC(), r.right() - 6.0f, r.yC(), 1.0f);
}

void drawCutoffTick (const Readout& r, float l, juce::Colour c)
{
    r.g.setColour (r.ink (c, 0.06f));
    // The tick spans 7 px above and below yMid, drawn as a faint wide stroke under a thin one.
    r.g.drawLine (l, r.yMid() - 7.0f, l, r.yMid() + 7.0f, 2.4f);
    r.g.setColour (r.ink (c, 0.32f));
    r.g.drawLine (l, r.yMid() - 7.0f, l, r.yMid() + 7.0f, 1.0f);
}

void drawHighPassFocusCurve (const Readout& r, int column, juce::Colour c)
{
    const auto l = (float) column + 0.5f;
    const auto xL = r.x() + 8.0f, xR = r.right() - 8.0f;
    drawCutoffTick (r, l, c);

    juce::Path slope;
    // The slope starts 90 px left of the cutoff, held within 8 px of the plot's sides, and eases
    // down to the bottom. The flat pass band runs to the right at yC.
    slope.startNewSubPath (juce::jmax (xL, juce::jmin (l - 90.0f, xR)), r.yBottom());
    slope.cubicTo (l - 90.0f, r.yBottom(), l - 18.0f, r.yC(), l, r.yC());
    draw::strokeGlowPath (r.g, slope, c, 1.5f, c, 3.2f, r.n);

    const auto xK = juce::jmax (xL, juce::jmin (l + 18.0f, xR));
    // The first 18 px past the cutoff are drawn at 45 % strength, as a knee, before the
    // full-strength flat run.
    draw::drawGlowLine (r.g, { l, r.yC(), xK, r.yC() }, c, 1.5f, c, 3.2f, 0.45f * r.n);
    draw::drawGlowLine (r.g, { xK, r.yC(), xR, r.yC() }, c, 1.5f, c, 3.2f, r.n);
}

void drawLowPassFocusCurve (const Readout& r, int column, juce::Colour c)
{
    const auto l = (float) column + 0.5f;
    const auto xL = r.x() + 8.0f, xR = r.right() - 8.0f;
    drawCutoffTick (r, l, c);

    // The mirror of the high-pass sketch: a flat pass band on the left up to 18 px before the
    // cutoff, then an eased slope down to the bottom 90 px to its right.
    const auto xK = juce::jmax (xL, juce::jmin (l - 18.0f, xR));
    draw::drawGlowLine (r.g, { xL, r.yC(), xK, r.yC() }, c, 1.5f, c, 3.2f, r.n);

    juce::Path slope;
    slope.startNewSubPath (xK, r.yC());
    slope.cubicTo (l + 18.0f, r.yC(), l + 90.0f, r.yBottom(), juce::jmax (xL, juce::jmin (l + 90.0f, xR)), r.yBottom());
    draw::strokeGlowPath (r.g, slope, c, 1.5f, c, 3.2f, r.n);
}

void drawFocusNode (const Readout& r, int column, float yNode, juce::Colour c)
{
    const auto e = (float) column + 0.5f;
    auto& g = r.g;

    // A radial halo 18 px in radius around a 9 px glossy body, with a black rim, an inner white
    // ring and a top highlight.
    juce::ColourGradient halo (r.ink (c, 0.28f), e, yNode, r.ink (c, 0.0f), e + 18.0f, yNode, true);
    halo.addColour (0.45, r.ink (c, 0.14f));
    halo.addColour (0.78, r.ink (c, 0.05f));
    g.setGradientFill (halo);
    g.fillEllipse (e - 18.0f, yNode - 18.0f, 36.0f, 36.0f);

    const juce::Rectangle<float> body (e - 4.5f, yNode - 4.5f, 9.0f, 9.0f);
    g.setGradientFill (juce::ColourGradient (r.ink (c.brighter (0.25f), 0.98f), e - 1.575f, yNode - 2.025f, r.ink (c.darker (0.15f), 0.88f),
                                             e + 1.575f, yNode + 2.025f, false));
    g.fillEllipse (body);
    g.setColour (r.ink (juce::Colours::black, 0.38f));
    g.drawEllipse (body, 1.0f);
    g.setColour (r.ink (juce::Colours::white, 0.22f));
    g.drawEllipse ({ e - 3.5f, yNode - 3.5f, 7.0f, 7.0f }, 0.7f);
    g.setColour (r.ink (juce::Colours::white, 0.45f));
    g.fillEllipse (e - 2.475f, yNode - 3.06f, 3.6f, 2.61f);
}

// A chip's width: its minimum when the text is short, else the text's,
// capped to the plot less 12 px.
float chipWidth (const Readout& r, const juce::Font& font, const juce::String& text, float padding, float minimum)
{
    const auto b = std::ceil (measureTextWidth (font, text) + padding);
    return b <= minimum - 1.0f ? minimum : juce::jmin (r.w() - 12.0f, b);
}

// The max is taken first, so when hi is below lo, hi wins. On a plot too narrow for the chip, the
// right-hand bound decides its position.
float clampLow (float v, float lo, float hi) { return juce::jmin (juce::jmax (v, lo), hi); }

void drawFocusFilterChip (const Readout& r, juce::String text, float ax, float ay, juce::Colour c, bool rightAligned)
{
    // Blank text draws no chip. A width under 12 px, which only a plot under 24 px wide can
    // produce, also skips the chip.
    text = text.trim();
    if (text.isEmpty())
        return;
    const auto font = makeUiFont (15.0f, juce::Font::bold);
    const auto cw = chipWidth (r, font, text, 20.0f, 72.0f);
    if (cw < 12.0f)
        return;
    // When rightAligned is set, ax is the chip's right edge. Otherwise it is the left edge. The
    // chip is kept 6 px inside the plot.
    const auto cx = clampLow (rightAligned ? ax - cw : ax, r.x() + 6.0f, r.right() - cw - 6.0f);
    // The lower bound leaves 6 px under the 25 px chip.
    const auto cy = clampLow (ay, r.y() + 6.0f, r.bottom() - 31.0f);

    r.g.setColour (r.ink (juce::Colours::black, 0.5f));
    r.g.fillRoundedRectangle ({ cx, cy, cw, 25.0f }, 9.0f);
    r.g.setColour (r.ink (c, 0.3f));
    r.g.drawRoundedRectangle ({ cx + 0.5f, cy + 0.5f, cw - 1.0f, 24.0f }, 9.0f, 1.0f);
    r.g.setColour (r.ink (juce::Colours::white, 0.95f));
    r.g.setFont (font);
    // The text box is the chip less 10 px of padding on each side, and never negative.
    r.g.drawText (text, juce::Rectangle<float> (cx + 10.0f, cy, juce::jmax (cw - 20.0f, 0.0f), 25.0f),
                  rightAligned ? juce::Justification::centredRight : juce::Justification::centredLeft, true);
}

// The plain chips' text is grey ink, which reads on their black fill.
void drawFocusChip (const Readout& r, juce::String text, float ax, float ay)
{
    text = text.trim();
    if (text.isEmpty())
        return;
    const auto font = makeUiFont (14.0f, juce::Font::bold);
    const auto cw = chipWidth (r, font, text, 16.0f, 64.0f);
    if (cw < 12.0f)
        return;
    // ax is the chip's left edge. The chip is kept 6 px inside the plot on both sides and at the
    // top.
    const auto cx = clampLow (ax, r.x() + 6.0f, r.right() - cw - 6.0f);
    const auto cy = clampLow (ay, r.y() + 6.0f, r.bottom() - 28.0f);

    r.g.setColour (r.ink (juce::Colours::black, 0.34f));
    r.g.fillRoundedRectangle ({ cx, cy, cw, 22.0f }, 6.0f);
    r.g.setColour (r.ink (ThemeColours::graphite, 0.16f));
    r.g.drawRoundedRectangle ({ cx + 0.5f, cy + 0.5f, cw - 1.0f, 21.0f }, 6.0f, 1.0f);
    r.g.setColour (r.ink (ThemeColours::grey, 0.92f));
    r.g.setFont (font);
    r.g.drawText (text, juce::Rectangle<float> (cx + 8.0f, cy, juce::jmax (cw - 16.0f, 0.0f), 22.0f), juce::Justification::centredLeft, true);
}

void drawFocusChipRight (const Readout& r, juce::String text, float ax, float ay)
{
    text = text.trim();
    if (text.isEmpty())
        return;
    const auto font = makeUiFont (15.0f, juce::Font::bold);
    const auto cw = chipWidth (r, font, text, 18.0f, 72.0f);
    if (cw < 12.0f)
        return;
    // ax is this chip's right edge, so the chip grows leftwards from the anchor.
    const auto cx = clampLow (ax - cw, r.x() + 6.0f, r.right() - cw - 6.0f);
    const auto cy = clampLow (ay, r.y() + 6.0f, r.bottom() - 30.0f);

    r.g.setColour (r.ink (juce::Colours::black, 0.38f));
    r.g.fillRoundedRectangle ({ cx, cy, cw, 24.0f }, 6.0f);
    r.g.setColour (r.ink (ThemeColours::graphite, 0.18f));
    r.g.drawRoundedRectangle ({ cx + 0.5f, cy + 0.5f, cw - 1.0f, 23.0f }, 6.0f, 1.0f);
    r.g.setColour (r.ink (ThemeColours::grey, 0.95f));
    r.g.setFont (font);
    r.g.drawText (text, juce::Rectangle<float> (cx + 9.0f, cy, juce::jmax (cw - 18.0f, 0.0f), 24.0f), juce::Justification::centredRight, true);
}

void drawHighPassReadout (const Readout& r, const ScopeFocusEvent& e)
{
    // Uses the band's upper edge if set, otherwise the centre. A cutoff of zero or below draws
    // nothing.
    const auto f = e.bandHighHz > 0.0f ? e.bandHighHz : e.centreHz;
    if (f <= 0.0f)
        return;
    const auto column = r.xOf (f);
    // The wash covers the part of the spectrum below the cutoff, from the plot's left edge to the
    // cutoff column.
    drawFocusBandWash (r, r.x(), (float) column, juce::Colour (0xfff39449), 0.03f, 0.01f);
    drawReferenceLine (r);
    drawDashedMarker (r, column);
    drawHighPassFocusCurve (r, column, lightOrange);
    drawFocusNode (r, column, r.yC(), lightOrange);
    // The chip starts 12 px right of the cutoff and sits 34 px above the pass level, rounded to a
    // whole pixel.
    drawFocusFilterChip (r, scopelayertext::highPassChipText (e.text, f), (float) column + 12.0f, std::round (r.yC() - 34.0f),
                         lightOrange, false);
}

void drawLowPassReadout (const Readout& r, const ScopeFocusEvent& e)
{
    // Uses the band's lower edge if set, otherwise the centre. The wash then covers from the
    // cutoff to the right edge.
    const auto f = e.bandLowHz > 0.0f ? e.bandLowHz : e.centreHz;
    if (f <= 0.0f)
        return;
    const auto column = r.xOf (f);
    drawFocusBandWash (r, (float) column, r.right(), juce::Colour (0xff22a89a), 0.026f, 0.009f);
    drawReferenceLine (r);
    drawDashedMarker (r, column);
    drawLowPassFocusCurve (r, column, ThemeColours::teal);
    drawFocusNode (r, column, r.yC(), ThemeColours::teal);
    // This chip is right-aligned 12 px left of the cutoff, mirroring the high-pass chip.
    drawFocusFilterChip (r, scopelayertext::lowPassChipText (e.text, f), (float) column - 12.0f, std::round (r.yC() - 34.0f), ThemeColours::teal, true);
}

void drawBandReadout (const Readout& r, const ScopeFocusEvent& e)
{
    // Any range with a non-positive end, or one where the low end is not below the high end, is
    // skipped.
    const auto [lo, hi] = lmath::focusBandRange (e.bandLowHz, e.bandHighHz, e.centreHz, e.widthHz, r.topHz);
    if (lo <= 0.0f || hi <= 0.0f || lo >= hi)
        return;
    const auto x0 = r.xOf (lo), x1 = r.xOf (hi);
    drawFocusBandWash (r, (float) x0, (float) x1, juce::Colour (0xfff38e3d), 0.05f, 0.015f);
    drawFocusEdgeLine (r, x0, lightOrange);
    drawFocusEdgeLine (r, x1, lightOrange);
    // Integer division puts the node on the whole column midway between the two edges.
    drawFocusNode (r, (x0 + x1) / 2, r.yMid(), ThemeColours::teal);
    drawFocusChip (r, e.text, r.x() + 10.0f, r.y() + 8.0f);
}

void drawDynamicsReadout (const Readout& readout, const ScopeFocusEvent& e)
{
    // Everything here uses the chip area, not the plot, so the box stays clear of other layers.
    const auto r = readout.atChips();
    const auto text = e.text.trim();
    if (text.isEmpty())
        return;
    // The box is at most 200 px wide and is anchored 6 px in from the chip area's top-right
    // corner. Its accent colour comes from the text.
    const auto width = juce::jmin (200.0f, r.w() - 12.0f);
    const juce::Rectangle<float> box (r.right() - width - 6.0f, r.y() + 6.0f, width, 24.0f);
    const auto colour = scopelayertext::dynamicsFocusColour (text);

    r.g.setColour (r.ink (juce::Colours::black, 0.38f));
    r.g.fillRoundedRectangle (box, 5.0f);
    r.g.setColour (r.ink (colour, 0.65f));
    // A 3 px accent bar runs down the box's left edge.
    r.g.fillRoundedRectangle (box.withWidth (3.0f), 1.5f);
    r.g.setColour (r.ink (colour, 0.18f));
    r.g.drawRoundedRectangle (box.reduced (0.5f), 5.0f, 1.0f);
    r.g.setColour (r.ink (ThemeColours::grey, 0.92f));
    r.g.setFont (makeMonoFont (11.5f, true));
    r.g.drawText (text, box.reduced (10.0f, 0.0f), juce::Justification::centredLeft, true);
}

void drawColourWashReadout (const Readout& r, const ScopeFocusEvent& e)
{
    juce::ColourGradient wash (juce::Colours::transparentBlack, r.x(), r.y(), ThemeColours::orange, r.right(), r.y(), false);
    wash.addColour (0.55, lightOrange);
    {
        // The scoped state restores the opacity before the chip is drawn, so the chip does not
        // inherit the wash's faint opacity.
        juce::Graphics::ScopedSaveState save (r.g);
        r.g.setGradientFill (wash);
        // Opacity ranges from 0.02 at position 0 to 0.05 at position 1, times the read-out alpha.
        r.g.setOpacity ((r.p * 0.03f + 0.02f) * r.n);
        r.g.fillRect (r.plot.toFloat());
    }
    const auto chips = r.atChips();
    drawFocusChipRight (chips, e.text, chips.right() - 10.0f, chips.y() + 8.0f);
}

void drawGateReadout (const Readout& r, const ScopeFocusEvent& e)
{
    // The band covers the bottom 24 % of the plot height, but is never less than 18 px.
    const auto band = (float) juce::jmax (18, juce::roundToInt (r.h() * 0.24f));
    const juce::Rectangle<float> zone (r.x(), r.bottom() - band, r.w(), band);
    r.g.setColour (r.ink (ThemeColours::teal, r.p * 0.035f + 0.045f));
    r.g.fillRect (zone);
    r.g.setColour (r.ink (ThemeColours::teal, 0.12f));
    r.g.drawRect (zone, 1.0f);
    const auto chips = r.atChips();
    // Blank event text falls back to the label GATE.
    drawFocusChipRight (chips, e.text.trim().isEmpty() ? juce::String ("GATE") : e.text, chips.right() - 10.0f, chips.y() + 8.0f);
}

void drawTextReadout (const Readout& readout, const ScopeFocusEvent& e)
{
    const auto r = readout.atChips();
    const auto text = e.text.trim();
    if (text.isEmpty())
        return;
    // Up to 240 px wide, in the chip area's top-right corner. Blank text draws nothing.
    const auto width = juce::jmin (240.0f, r.w() - 12.0f);
    const juce::Rectangle<float> box (r.right() - width - 6.0f, r.y() + 6.0f, width, 22.0f);
    r.g.setColour (r.ink (juce::Colours::black, 0.28f));
    r.g.fillRoundedRectangle (box, 6.0f);
    r.g.setColour (r.ink (ThemeColours::teal, 0.22f));
    r.g.drawRoundedRectangle (box.reduced (0.5f), 6.0f, 1.0f);
    r.g.setColour (r.ink (ThemeColours::grey, 0.92f));
    r.g.setFont (makeMonoFont (12.0f, true));
    r.g.drawText (text, box.reduced (8.0f, 0.0f), juce::Justification::centredLeft, true);
}
} // namespace

void ScopePanel::drawFocusReadout (juce::Graphics& g, double now)
{
    if (! focus.has_value())
        return;
    // When no shown time has been recorded, the event's own timestamp is used as the start.
    const auto shownAt = focusShownAt > 0.0 ? focusShownAt : focus->timeSec;
    // Computed before drawing so the reset test below can use it even when the sketch is skipped.
    const auto target = focusTargetAt (now - shownAt);

    // Drawing depends on focusAlpha as this function finds it. The function itself never changes
    // it.
    if (focusAlpha > 0.01f && ! plotArea.isEmpty())
    {
        // The position is clamped to 0..1 before any helper scales alpha or brightness with it.
        const Readout r { g, plotArea, focusAlpha, juce::jlimit (0.0f, 1.0f, focus->norm), lmath::focusTopFrequency (sampleRate),
                          rightSide.focusChips };
        switch (focus->kind)
        {
            case 1: drawHighPassReadout (r, *focus); break;
            case 2: drawLowPassReadout (r, *focus); break;
            case 3: drawBandReadout (r, *focus); break;
            case 6: drawDynamicsReadout (r, *focus); break;
            case 7: drawColourWashReadout (r, *focus); break;
            case 8: drawGateReadout (r, *focus); break;
            default: drawTextReadout (r, *focus); break;
        }
    }

    // An event painted the instant it arrives has a target of 0 too; it is
    // kept until its envelope has started.
    if (focusAlpha < 0.01f && target <= 0.0f && now > shownAt)
        focus.reset();
}
