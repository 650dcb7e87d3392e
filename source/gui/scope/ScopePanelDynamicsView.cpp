/*
 * Draws the compressor layer of the scope panel in a fixed back-to-front order. The static parts
 * are the grid, the transfer plot with its curves, the stage labels and the threshold lines. They
 * live in two cached pictures, and refreshDynamicsPictures redraws those only when
 * DynamicsPicturesKey changes. The moving parts are drawn fresh on every paint: the operating dots
 * between the two pictures, then the histories, read-out rows, meters and top glow. Every position
 * comes from a DynamicsGeometry built from the same plot rectangle. Every smoothed reduction is
 * turned into a 0..1 fraction against a 24 dB full scale.
 */
#include "gui/scope/ScopePanel.h"

#include "gui/foundation/ArtworkCache.h"
#include "gui/foundation/RoundStroke.h"
#include "gui/foundation/ThemeColours.h"
#include "gui/foundation/UiFonts.h"
#include "gui/scope/ScopeColours.h"
#include "gui/scope/ScopeImageTiles.h"
#include "gui/scope/ScopeLayerDrawing.h"
#include "gui/scope/ScopeLayerMath.h"
#include "gui/scope/ScopeLayerText.h"

#include <cmath>

// The dynamics layer: the two compressor stages (peak orange, level teal)
// as transfer curves with operating dots, a 256-frame history of the input
// level and the reductions, threshold lines, read-out rows, two meters at
// the right edge and a warm glow along the top while the compressor works.

using scopecolour::withAlphaFraction;
namespace lmath = scopelayermath;
namespace draw = scopelayerdraw;

namespace
{
// Ink for the third reduction, shared by its history, its GR read-out row and the glow along the
// top.
const juce::Colour hot { 0xffff6b35 };
const juce::Colour grey { 0xff808285 };

// Alpha is given as a 0..255 byte, as callers pass it. For example, 76 gives roughly 30 % opacity.
juce::Colour byte (juce::Colour c, int alpha) { return c.withAlpha ((juce::uint8) alpha); }

// The layer's geometry in the plot.
struct DynamicsGeometry
{
    // Wg is the plot width less the 23 px strip kept for the meters. Tw is the transfer plot's
    // width, 35 % of Wg. For example, a plot 423 px wide gives Wg 400 and Tw 140.
    float X, Y, W, H, Wg, Tw;

    explicit DynamicsGeometry (juce::Rectangle<int> plot)
        : X ((float) plot.getX()), Y ((float) plot.getY()), W ((float) plot.getWidth()), H ((float) plot.getHeight()),
          Wg (W - 23.0f), Tw (0.35f * Wg)
    {
    }

    // Maps -80..0 dB linearly from the plot's bottom to its top, clamped. With H 200, -12 dB lands
    // 170 px above the bottom, at Y + 30.
    float yGrid (float v) const { return Y + H - (juce::jlimit (-80.0f, 0.0f, v) + 80.0f) / 80.0f * H; }
    // Places a transfer-plot input level from -48..0 dB across the transfer plot, clamped, with 2
    // px kept clear at each side.
    float xIn (float v) const { return X + 2.0f + (juce::jlimit (-48.0f, 0.0f, v) + 48.0f) / 48.0f * (Tw - 4.0f); }
    // Places the transfer-plot output on the same -48..0 dB scale and inset, upwards from 2 px
    // above the bottom.
    float yOut (float v) const { return Y + H - 2.0f - (juce::jlimit (-48.0f, 0.0f, v) + 48.0f) / 48.0f * (H - 4.0f); }
    // Spreads the 256 history slots over the grid width, so slot 255 falls exactly at X + Wg.
    float xHist (int i) const { return X + (float) i / 255.0f * Wg; }
    // History scale: 0 dB at the top and -24 dB at the bottom, clamped. Deeper values ride along
    // the bottom edge.
    float yHist (float db) const { return Y + (1.0f - (juce::jlimit (-24.0f, 0.0f, db) + 24.0f) / 24.0f) * H; }
    // Threshold 0 dB sits 15 % down and -48 dB sits 85 % down. The value is not clamped. With H
    // 200, a -24 dB threshold lands at Y + 30 + 70 = Y + 100.
    float yThr (float t) const { return Y + 0.15f * H + (-t / 48.0f) * 0.7f * H; }
    float meterX1() const { return X + W - 21.0f; }
    float meterTop() const { return Y + 4.0f; }
    // The meters stop 14 px above the plot bottom, which leaves room for the P and L letters drawn
    // under them.
    float meterBottom() const { return Y + H - 14.0f; }
};

// One compressor stage's settings together with the ink its curve, dot, threshold line and history
// are drawn in.
struct Stage
{
    float threshold, ratio, knee;
    juce::Colour colour;
};

// Labels each grid line at the right end of the grid area, just left of the meter strip.
void drawGrid (juce::Graphics& g, const DynamicsGeometry& geo)
{
    g.setFont (makeMonoFont (13.8f, true));
    for (const auto v : { 0.0f, -6.0f, -12.0f, -18.0f, -24.0f, -36.0f, -48.0f })
    {
        const auto y = geo.yGrid (v);
        if (y < geo.Y || y > geo.Y + geo.H)
            continue;
        // 0, -6, -12 and -24 dB get solid lines with brighter labels, and the 0 dB line is drawn
        // thicker. The rest get faint dashes.
        const auto major = v == 0.0f || v == -6.0f || v == -12.0f || v == -24.0f;
        if (major)
        {
            g.setColour (withAlphaFraction (grey, 0.08f));
            g.drawLine (geo.X, y, geo.X + geo.Wg, y, v == 0.0f ? 0.8f : 0.5f);
        }
        else
        {
            g.setColour (withAlphaFraction (grey, 0.04f));
            draw::dashedHorizontal (g, geo.X, geo.X + geo.Wg, y, 4.0f, 7.0f, 0.4f);
        }
        g.setColour (withAlphaFraction (grey, major ? 0.35f : 0.2f));
        // The 42×20 label box ends 2 px before the grid's right edge and is centred vertically on
        // its line.
        g.drawText (juce::String ((int) v), juce::Rectangle<int> ((int) (geo.X + geo.Wg - 44.0f), (int) (y - 10.0f), 42, 20),
                    juce::Justification::centredRight, false);
    }
}

void drawTransferBackdrop (juce::Graphics& g, const DynamicsGeometry& geo)
{
    // Darkens the transfer plot and 10 px beyond it, fading to clear towards the right so the
    // history area behind stays readable.
    g.setGradientFill (juce::ColourGradient (byte (juce::Colours::black, 76), geo.X, geo.Y, byte (juce::Colours::black, 0), geo.X + geo.Tw + 10.0f,
                                             geo.Y, false));
    g.fillRect (geo.X, geo.Y, geo.Tw + 10.0f, geo.H);
    g.setColour (byte (grey, 31));
    // The unity diagonal, where output equals input, runs from -48 dB to 0 dB as a reference for
    // the stage curves.
    g.drawLine (geo.xIn (-48.0f), geo.yOut (-48.0f), geo.xIn (0.0f), geo.yOut (0.0f), 0.8f);
}

void drawTransferCurve (juce::Graphics& g, const DynamicsGeometry& geo, const Stage& s, float f, bool enabled)
{
    // Ratios at or below 1.01 draw no curve, since the line would lie on the unity diagonal.
    if (! enabled || s.ratio <= 1.01f)
        return;
    juce::Path curve;
    for (int i = 0; i <= 100; ++i)
    {
        // 101 samples at 0.48 dB steps cover exactly -48..0 dB. The factor f scales both stroke
        // alphas.
        const auto in = -48.0f + 0.48f * (float) i;
        const juce::Point<float> point (geo.xIn (in), geo.yOut (lmath::softKneeOutputDb (in, s.threshold, s.ratio, s.knee)));
        if (i == 0)
            curve.startNewSubPath (point);
        else
            curve.lineTo (point);
    }
    // The wide faint stroke goes under the narrow bright one to form a glow. This order must stay.
    roundstroke::stroke (g, curve, withAlphaFraction (s.colour, 0.18f * f), 4.0f);
    roundstroke::stroke (g, curve, withAlphaFraction (s.colour, 0.9f * f), 1.8f);

    g.setColour (byte (s.colour, 56));
    draw::dashedVertical (g, geo.xIn (s.threshold), geo.Y + 2.0f, geo.Y + geo.H - 2.0f, 3.0f, 5.5f, 0.5f);

    // A knee bracket is drawn only for knees above 0.5 dB. Its ticks sit at threshold ± knee/2 at
    // the threshold's output height. For example, threshold -18 with knee 6 puts ticks at inputs
    // -21 and -15.
    if (s.knee > 0.5f)
    {
        const auto yT = geo.yOut (s.threshold);
        const auto xa = geo.xIn (s.threshold - s.knee / 2.0f), xb = geo.xIn (s.threshold + s.knee / 2.0f);
        g.setColour (byte (s.colour, 51));
        g.drawLine (xa, yT - 3.0f, xa, yT + 3.0f, 0.8f);
        g.drawLine (xb, yT - 3.0f, xb, yT + 3.0f, 0.8f);
        g.drawLine (xa, yT, xb, yT, 0.5f);
    }
}

void drawOperatingPoint (juce::Graphics& g, const DynamicsGeometry& geo, const Stage& s, float reduction, bool enabled)
{
    // Reductions under 0.05 dB hide the dot.
    if (! enabled || std::abs (reduction) < 0.05f)
        return;
    // The input level is worked back from threshold, ratio and reduction. It is then passed
    // through the same soft-knee output rule as the curve, so the dot sits on the drawn line.
    const auto in = lmath::operatingInputDb (s.threshold, s.ratio, reduction);
    const juce::Point<float> dot (geo.xIn (in), geo.yOut (lmath::softKneeOutputDb (in, s.threshold, s.ratio, s.knee)));
    // Three concentric discs are drawn: a 16 px halo, an 8 px core and a 3 px lightened centre.
    g.setColour (byte (s.colour, 38));
    g.fillEllipse (juce::Rectangle<float> (16.0f, 16.0f).withCentre (dot));
    g.setColour (byte (s.colour, 217));
    g.fillEllipse (juce::Rectangle<float> (8.0f, 8.0f).withCentre (dot));
    g.setColour (scopecolour::lighten (s.colour, 1.5f));
    g.fillEllipse (juce::Rectangle<float> (3.0f, 3.0f).withCentre (dot));
}

void drawThresholdLine (juce::Graphics& g, const DynamicsGeometry& geo, const Stage& s, bool enabled)
{
    if (! enabled)
        return;
    g.setColour (byte (s.colour, 46));
    // Runs across the history area, from the transfer plot's right edge to 30 px short of the
    // meter strip, at the height yThr gives for the threshold.
    draw::dashedHorizontal (g, geo.X + geo.Tw, geo.X + geo.Wg - 30.0f, geo.yThr (s.threshold), 5.0f, 8.0f, 0.6f);
}

// The ring's slots oldest first, mapped through the value-to-dB rule, as
// the smooth curve through them built into path, flattened for the device
// scale.
template <typename ToDb>
void buildHistoryPath (juce::Path& path, const DynamicsGeometry& geo, const std::array<float, 256>& ring, int writeIndex, int deviceScale,
                       ToDb toDb)
{
    // Reading slot (writeIndex + i) & 255 starts at writeIndex and wraps round the 256-slot ring.
    // For example, with writeIndex 250, i = 10 reads slot 4.
    std::array<juce::Point<float>, 256> points;
    for (int i = 0; i < 256; ++i)
        points[(size_t) i] = { geo.xHist (i), geo.yHist (toDb (ring[(size_t) ((writeIndex + i) & 255)])) };
    lmath::smoothHistoryPath (points, path, lmath::historyTolerance (deviceScale));
}

// The curve closed along the plot's edge at y: the area between them.
void buildHistoryArea (juce::Path& area, const juce::Path& curve, const DynamicsGeometry& geo, float y)
{
    area.clear(); // storage kept, unlike a copy
    area.addPath (curve);
    // Closing at the plot bottom fills under an input curve. Closing at the top fills above a
    // reduction curve.
    area.lineTo (geo.X + geo.Wg, y);
    area.lineTo (geo.X, y);
    area.closeSubPath();
}

// A 5 px meter that grows downwards from its top. The level is a 0..1 fraction of its height, and
// bars under 0.5 px are skipped. The hold mark is shown when above 0.01. An off stage keeps its
// meter but dims it.
void drawMeter (juce::Graphics& g, const DynamicsGeometry& geo, float x, float level, float holdValue, juce::Colour c, bool on)
{
    const auto top = geo.meterTop(), mh = geo.meterBottom() - top;
    g.setColour (byte (juce::Colours::black, 76));
    g.fillRoundedRectangle ({ x, top, 5.0f, mh }, 2.0f);
    const auto h = level * mh;
    if (h > 0.5f)
    {
        g.setGradientFill (juce::ColourGradient (withAlphaFraction (c, on ? 0.5f : 0.12f), 0.0f, top, withAlphaFraction (c, on ? 0.9f : 0.2f), 0.0f,
                                                 top + h, false));
        g.fillRoundedRectangle ({ x, top, 5.0f, h }, 2.0f);
    }
    if (holdValue > 0.01f)
    {
        g.setColour (withAlphaFraction (c, on ? 0.95f : 0.2f));
        g.drawLine (x, top + mh * holdValue, x + 5.0f, top + mh * holdValue, 1.4f);
    }
}

} // namespace

bool ScopePanel::DynamicsPicturesKey::operator== (const DynamicsPicturesKey& other) const noexcept
{
    // The stage array takes part in the comparison, so any threshold, ratio or knee change redraws
    // both pictures.
    return plot == other.plot && scale == other.scale && peakOn == other.peakOn && levelOn == other.levelOn && stages == other.stages;
}

void ScopePanel::refreshDynamicsPictures (juce::Rectangle<int> plot)
{
    const auto& view = dynamicsView;
    const DynamicsPicturesKey key { plot, imageScale, view.peak > 0.001f, view.level > 0.001f,
                                    { view.peakThresholdDb, view.peakRatio, view.peakKneeDb, view.levelThresholdDb, view.levelRatio,
                                      view.levelKneeDb } };
    // A missing image always forces a redraw, so the first call draws whatever the stored key
    // holds.
    if (dynamicsUnderDots.image.isValid() && key == dynamicsPicturesKey)
        return;

    const DynamicsGeometry geo (plot);
    const Stage peakStage { view.peakThresholdDb, view.peakRatio, view.peakKneeDb, ThemeColours::orange };
    const Stage levelStage { view.levelThresholdDb, view.levelRatio, view.levelKneeDb, ThemeColours::teal };
    redrawPicture (dynamicsUnderDots, plot, plot.withZeroOrigin(), [&] (juce::Graphics& pg) {
        drawGrid (pg, geo);
        drawTransferBackdrop (pg, geo);
        // Level is drawn before peak so the peak curve lies on top where the two cross.
        drawTransferCurve (pg, geo, levelStage, 0.7f, key.levelOn);
        drawTransferCurve (pg, geo, peakStage, 0.9f, key.peakOn);
    });
    redrawPicture (dynamicsOverDots, plot, plot.withZeroOrigin(), [&] (juce::Graphics& pg) {
        drawDynamicsStageLabels (pg, plot);
        drawThresholdLine (pg, geo, peakStage, key.peakOn);
        drawThresholdLine (pg, geo, levelStage, key.levelOn);
    });
    // The key is stored only after both pictures are redrawn, so the next call skips work only
    // when both match the current settings.
    dynamicsPicturesKey = key;
}

void ScopePanel::drawDynamicsView (juce::Graphics& g, juce::Rectangle<int> plot)
{
    const auto& view = dynamicsView;
    const auto peakOn = view.peak > 0.001f, levelOn = view.level > 0.001f;
    // Nothing is drawn when the layer is off or when neither stage's value is above 0.001.
    if (! dynamicsOn || ! (peakOn || levelOn))
        return;

    const DynamicsGeometry geo (plot);
    const Stage peakStage { view.peakThresholdDb, view.peakRatio, view.peakKneeDb, ThemeColours::orange };
    const Stage levelStage { view.levelThresholdDb, view.levelRatio, view.levelKneeDb, ThemeColours::teal };
    // Reductions are normalised against 24 dB and clamped. For example, a 6 dB smoothed reduction
    // gives 0.25.
    const auto nP = juce::jlimit (0.0f, 1.0f, peakReductionSmoothed / 24.0f);
    const auto nL = juce::jlimit (0.0f, 1.0f, levelReductionSmoothed / 24.0f);
    const auto nT = juce::jlimit (0.0f, 1.0f, thirdReductionSmoothed / 24.0f);

    // Must run before the two images are blitted so they match this frame's settings.
    refreshDynamicsPictures (plot);
    scopetiles::drawOccupied (g, dynamicsUnderDots.image, dynamicsUnderDots.content, plot.getPosition(), 1.0f, imageScale);
    // Dots go between the two pictures, so labels and threshold lines stay above them while the
    // curves stay beneath.
    if (peakOn)
        drawOperatingPoint (g, geo, peakStage, peakReductionSmoothed, nP > 0.001f);
    if (levelOn)
        drawOperatingPoint (g, geo, levelStage, levelReductionSmoothed, nL > 0.001f);
    scopetiles::drawOccupied (g, dynamicsOverDots.image, dynamicsOverDots.content, plot.getPosition(), 1.0f, imageScale);
    drawDynamicsHistories (g, plot);
    drawDynamicsReadouts (g, plot);
    drawDynamicsMeters (g, plot);

    // The glow starts once the third reduction passes about 0.12 dB. s doubles nT and saturates at
    // 12 dB. For example, 6 dB gives nT 0.25, s 0.5 and a top-line alpha of 0.2. The gradient
    // fades over the top 5 % of the plot.
    if (nT > 0.005f)
    {
        const auto s = juce::jlimit (0.0f, 1.0f, 2.0f * nT);
        g.setColour (withAlphaFraction (hot, 0.4f * s));
        g.drawLine (geo.X, geo.Y + 0.5f, geo.X + geo.W, geo.Y + 0.5f, 1.5f);
        g.setGradientFill (juce::ColourGradient (withAlphaFraction (hot, 0.07f * s), 0.0f, geo.Y, hot.withAlpha ((juce::uint8) 0), 0.0f,
                                                 geo.Y + 0.05f * geo.H, false));
        g.fillRect (geo.X, geo.Y, geo.W, 0.05f * geo.H);
    }
}

void ScopePanel::drawDynamicsStageLabels (juce::Graphics& g, juce::Rectangle<int> plot) const
{
    const DynamicsGeometry geo (plot);
    const auto peakOn = dynamicsView.peak > 0.001f, levelOn = dynamicsView.level > 0.001f;
    g.setFont (makeMonoFont (8.0f, true));
    if (peakOn)
    {
        g.setColour (withAlphaFraction (ThemeColours::orange, 0.65f));
        g.drawText ("PEAK", juce::Rectangle<int> ((int) (geo.X + 5.0f), (int) (geo.Y + 5.0f), 32, 10), juce::Justification::centredLeft, false);
    }
    if (levelOn)
    {
        g.setColour (withAlphaFraction (ThemeColours::teal, 0.65f));
        // LEVEL moves right 34 px when PEAK is also shown, so the two labels sit side by side.
        const auto x = peakOn ? (int) (geo.X + 5.0f + 34.0f) : (int) (geo.X + 5.0f);
        g.drawText ("LEVEL", juce::Rectangle<int> (x, (int) (geo.Y + 5.0f), 36, 10), juce::Justification::centredLeft, false);
    }
}

void ScopePanel::drawDynamicsHistories (juce::Graphics& g, juce::Rectangle<int> plot) const
{
    const DynamicsGeometry geo (plot);
    const auto peakOn = dynamicsView.peak > 0.001f, levelOn = dynamicsView.level > 0.001f;
    const auto& rings = dynamicsHistory;
    const auto index = dynamicsHistoryIndex;
    // The three paths are members, rebuilt in place for each trace so their storage is reused from
    // frame to frame.
    auto& [curve, area, stroke] = dynamicsHistoryPaths;
    auto reductionDb = [] (float v) { return -24.0f * v; };

    // The input ring holds 0..1 values mapped to -60..0 dB. Because yHist clamps at -24 dB, values
    // below 0.6 sit on the bottom edge, and 0.8 gives -12 dB at mid-height.
    buildHistoryPath (curve, geo, rings[3], index, imageScale, [] (float v) { return v * 60.0f - 60.0f; });
    buildHistoryArea (area, curve, geo, geo.Y + geo.H);
    g.setGradientFill (juce::ColourGradient (byte (grey, 13), 0.0f, geo.Y, byte (grey, 4), 0.0f, geo.Y + geo.H, false));
    draw::fillWithinBounds (g, area);
    draw::strokeWithinBounds (g, curve, stroke, byte (grey, 26), 0.8f);

    // Reduction rings hold 0..1 of a 24 dB scale. For example, 0.25 becomes -6 dB, a quarter of
    // the way down from the top. The fill closes at the top edge.
    buildHistoryPath (curve, geo, rings[2], index, imageScale, reductionDb);
    buildHistoryArea (area, curve, geo, geo.Y);
    g.setGradientFill (juce::ColourGradient (byte (hot, 8), 0.0f, geo.Y, byte (hot, 51), 0.0f, geo.Y + geo.H, false));
    draw::fillWithinBounds (g, area);
    draw::strokeWithinBounds (g, curve, stroke, byte (hot, 31), 4.0f);
    draw::strokeWithinBounds (g, curve, stroke, byte (hot, 217), 1.6f);

    // When both stages show, their traces get thinner strokes and lower alphas so they do not
    // crowd each other.
    const auto both = peakOn && levelOn;
    auto drawStage = [&] (const std::array<float, 256>& ring, juce::Colour colour, float coreAlpha) {
        buildHistoryPath (curve, geo, ring, index, imageScale, reductionDb);
        draw::strokeWithinBounds (g, curve, stroke, withAlphaFraction (colour, both ? 0.08f : 0.10f), both ? 3.0f : 3.5f);
        draw::strokeWithinBounds (g, curve, stroke, withAlphaFraction (colour, coreAlpha), both ? 1.0f : 1.2f);
    };
    if (peakOn)
        drawStage (rings[0], ThemeColours::orange, both ? 0.45f : 0.55f);
    if (levelOn)
        drawStage (rings[1], ThemeColours::teal, both ? 0.4f : 0.55f);
}

void ScopePanel::drawDynamicsReadouts (juce::Graphics& g, juce::Rectangle<int> plot) const
{
    const DynamicsGeometry geo (plot);
    const auto peakOn = dynamicsView.peak > 0.001f, levelOn = dynamicsView.level > 0.001f;
    // Rows start at whichever is lower: 4 px below the plot top or the row top the right-side
    // layout gives.
    auto y = juce::jmax ((int) (geo.Y + 4.0f), rightSide.dynamicsRowsTop); // below the Clean status chip
    g.setFont (makeMonoFont (9.0f, true));

    // Rows under 0.05 dB are skipped without advancing y, so the rows shown stack with no gaps, 15
    // px apart. Each 74 px box ends 4 px left of the meter strip.
    auto row = [&] (const juce::String& label, float value, juce::Colour colour) {
        if (std::abs (value) < 0.05f)
            return;
        const juce::Rectangle<int> rowBox ((int) (geo.X + geo.W - 23.0f - 74.0f - 4.0f), y, 74, 13);
        g.setColour (byte (juce::Colours::black, 102));
        g.fillRoundedRectangle (rowBox.toFloat(), 4.0f);
        g.setColour (colour);
        g.drawText (scopelayertext::dynamicsReadoutText (label, value), rowBox, juce::Justification::centred, false);
        y += 15;
    };
    if (peakOn)
        row ("P", peakReductionSmoothed, ThemeColours::orange);
    if (levelOn)
        row ("L", levelReductionSmoothed, ThemeColours::teal);
    // The GR row appears only when both stages are on and the third reduction exceeds 0.05 dB.
    if (peakOn && levelOn && thirdReductionSmoothed > 0.05f)
        row ("GR", thirdReductionSmoothed, hot);
}

void ScopePanel::drawDynamicsMeters (juce::Graphics& g, juce::Rectangle<int> plot) const
{
    const DynamicsGeometry geo (plot);
    const auto peakOn = dynamicsView.peak > 0.001f, levelOn = dynamicsView.level > 0.001f;
    const auto x1 = geo.meterX1(), x2 = x1 + 8.0f;
    const auto top = geo.meterTop(), bottom = geo.meterBottom(), mh = bottom - top;

    g.setColour (byte (grey, 15));
    // A separator 3 px left of the meters divides them from the history area.
    g.drawLine (x1 - 3.0f, geo.Y + 2.0f, x1 - 3.0f, geo.Y + geo.H - 2.0f, 0.5f);
    drawMeter (g, geo, x1, juce::jlimit (0.0f, 1.0f, peakReductionSmoothed / 24.0f), dynamicsPeaks[0].value, ThemeColours::orange, peakOn);
    drawMeter (g, geo, x2, juce::jlimit (0.0f, 1.0f, levelReductionSmoothed / 24.0f), dynamicsPeaks[1].value, ThemeColours::teal, levelOn);

    g.setColour (byte (grey, 31));
    // Ticks at 6 and 12 dB fall a quarter and half way down, on the same 24 dB full scale as the
    // bars.
    for (const auto v : { 6.0f, 12.0f })
    {
        const auto y = top + mh * v / 24.0f;
        g.drawLine (x1 - 2.0f, y, x1 + 15.0f, y, 0.4f);
    }

    g.setFont (makeMonoFont (7.0f, true));
    g.setColour (withAlphaFraction (ThemeColours::orange, peakOn ? 0.6f : 0.15f));
    g.drawText ("P", juce::Rectangle<int> ((int) x1, (int) (bottom + 2.0f), 5, 10), juce::Justification::centred, false);
    g.setColour (withAlphaFraction (ThemeColours::teal, levelOn ? 0.6f : 0.15f));
    g.drawText ("L", juce::Rectangle<int> ((int) x2, (int) (bottom + 2.0f), 5, 10), juce::Justification::centred, false);
}
