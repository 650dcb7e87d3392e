/*
 * Draws the Clean status layer for the Clean tool that telemetry.view selects. drawCleanLayer
 * sends the gate, the three reduction tools (deroom, denoise, debreath) and declick to their own
 * drawers, then adds the WORK meter at the plot's right edge and an optional POST ONLY notice. The
 * drawers read state the panel keeps up to date: smoothed reduction values, held peaks, click
 * markers, and the cleanHistory rings that share one write index. The reduction tools and declick
 * turn a 256-slot ring into a smoothed curve that runs left of the meter strip. They fill that
 * curve toward the plot's top.
 */
#include "gui/scope/ScopePanel.h"

#include "gui/foundation/RoundStroke.h"
#include "gui/foundation/ThemeColours.h"
#include "gui/foundation/UiFonts.h"
#include "gui/scope/ScopeColours.h"
#include "gui/scope/ScopeLayerDrawing.h"
#include "gui/scope/ScopeLayerMath.h"
#include "gui/scope/ScopeLayerText.h"

#include <cmath>

// The Clean status layer: what the selected Clean tool is doing, under the
// analyzer trace (drawn straight into the screen, or for the gate into the
// picture the screen keeps of it). Every alpha is scaled by the layer alpha
// (the Clean fade times its emphasis).

using scopecolour::withAlphaFraction;
namespace text = scopelayertext;
namespace lmath = scopelayermath;

namespace
{

// Scales every alpha it is given by the layer alpha before applying it to a colour. For example, a
// layer alpha of 0.5 turns a requested 0.07 into 0.035.
struct Ink
{
    float alpha;
    juce::Colour operator() (juce::Colour c, float a) const { return withAlphaFraction (c, a * alpha); }
};

// The ring's values oldest first, across the plot less the WORK meter strip,
// flattened for the device scale.
juce::Path historyCurve (juce::Rectangle<int> plot, const std::array<float, 256>& ring, int writeIndex, int deviceScale)
{
    std::array<juce::Point<float>, 256> points;
    // Subtracting 20 px keeps the curve clear of the meter, which sits between right-14 and
    // right-6.
    const auto span = (float) plot.getWidth() - 20.0f;
    for (int j = 0; j < 256; ++j)
    {
        // The slot at writeIndex is the oldest value, so j = 0 reads the oldest and j = 255 the
        // newest. The double modulo keeps the slot in 0..255 even for a negative index. For
        // example, writeIndex 250 with j = 10 reads slot 4.
        const auto slot = (size_t) (((writeIndex + j) % 256 + 256) % 256);
        // Dividing by 255, not 256, puts the newest value exactly at x + span, which is plot.right
        // - 20.
        points[(size_t) j] = { (float) plot.getX() + (float) j / 255.0f * span, lmath::historyValueToY (plot, ring[slot]) };
    }
    return lmath::smoothHistoryPath (points, lmath::historyTolerance (deviceScale));
}

// The curve closed along the plot's top edge.
juce::Path historyFillArea (juce::Rectangle<int> plot, juce::Path curve)
{
    // The curve ends at right - 20, so this first line rises straight up to the top edge from its
    // newest point. The filled area is then the region between the trace and the top.
    curve.lineTo ((float) plot.getRight() - 20.0f, (float) plot.getY());
    curve.lineTo ((float) plot.getX(), (float) plot.getY());
    curve.closeSubPath();
    return curve;
}

// Both gradient ends have x = 0, so the gradient is purely vertical. It spans the whole plot
// height whatever the path's own extent.
void fillVertical (juce::Graphics& g, const juce::Path& area, juce::Rectangle<int> plot, juce::Colour top, juce::Colour bottom)
{
    g.setGradientFill (juce::ColourGradient (top, 0.0f, (float) plot.getY(), bottom, 0.0f, (float) plot.getBottom(), false));
    g.fillPath (area);
}

// The scale's labels end where the chips' column does (22 px in from the
// plot's edge while the Clean WORK meter alone stands there).
void drawReductionScale (juce::Graphics& g, juce::Rectangle<int> plot, int labelsRight, const Ink& ink)
{
    // The value of right places the gridlines' end at labelsRight + 2. It also places the 24 px
    // label boxes so their right edge is exactly labelsRight.
    const auto x = (float) plot.getX(), right = (float) labelsRight + 22.0f;
    g.setFont (makeMonoFont (8.0f, false));
    for (const auto level : { 0, -6, -12, -18, -24 })
    {
        const auto y = lmath::reductionDbToY (plot, (float) level);
        // Only 0, -12 and -24 get solid lines. In C++, -6 % 12 and -18 % 12 are nonzero, so those
        // two levels are dashed.
        const auto solid = level % 12 == 0;
        if (solid)
        {
            g.setColour (ink (ThemeColours::grey, 0.07f));
            g.drawLine (x + 2.0f, y, right - 20.0f, y, 0.6f);
        }
        else
        {
            g.setColour (ink (ThemeColours::grey, 0.035f));
            scopelayerdraw::dashedHorizontal (g, x + 2.0f, right - 20.0f, y, 4.0f, 7.0f, 0.35f);
        }
        g.setColour (ink (ThemeColours::grey, solid ? 0.3f : 0.18f));
        g.drawText (juce::String (level), juce::Rectangle<float> (right - 46.0f, y - 5.0f, 24.0f, 10.0f),
                    juce::Justification::centredRight, false);
    }
}

void drawProfileWash (juce::Graphics& g, juce::Rectangle<int> plot, int tool, float a, const Ink& ink)
{
    // The wash is laid in 4 px wide columns across the plot less the meter strip. Each column is
    // shaded by the tool's profile at its normalised position.
    const auto n = (int) ((float) plot.getWidth() - 20.0f);
    for (int k = 0; k < n; k += 4)
    {
        // The profile is scaled by a, the reduction's share of 24 dB. With no reduction, every
        // column drops below the threshold and nothing is drawn.
        const auto q = lmath::cleanProfile (tool, (float) k / (float) juce::jmax (1, n)) * a;
        if (q > 0.001f)
        {
            // The floor of 0.008 keeps any column that passes the threshold faintly visible. A
            // full-strength column reaches 0.033 before the layer alpha is applied.
            g.setColour (ink (ThemeColours::teal, q * 0.025f + 0.008f));
            g.fillRect ((float) (plot.getX() + k), (float) plot.getY(), 4.0f, (float) plot.getHeight());
        }
    }
}
} // namespace

void ScopePanel::drawCleanLayer (juce::Graphics& g, float alpha, double now) const
{
    const auto tool = telemetry.view;
    // Any view that is not a Clean tool draws none of these. It still gets the meter below, with
    // zero level.
    switch (tool)
    {
        case text::gateTool: drawCleanGate (g, alpha); break;
        case text::deroomTool:
        case text::denoiseTool:
        case text::debreathTool: drawCleanReductionTool (g, tool, alpha); break;
        case text::declickTool: drawCleanDeclick (g, alpha, now); break;
        default: break;
    }
    drawCleanWorkMeter (g, tool, alpha);

    // The notice is centred over the plot on top of whatever the tool drew.
    if (telemetry.postOnlyNotice)
    {
        g.setColour (withAlphaFraction (ThemeColours::grey, 0.35f * alpha));
        g.setFont (makeMonoFont (12.0f, true));
        g.drawText ("POST ONLY", plotArea.reduced (8), juce::Justification::centred, true);
    }
}

void ScopePanel::drawCleanGate (juce::Graphics& g, float alpha) const
{
    const Ink ink { alpha };
    const auto p = plotArea;
    const auto x = (float) p.getX(), y = (float) p.getY(), w = (float) p.getWidth(), h = (float) p.getHeight();
    const auto right = x + w, bottom = y + h;
    const auto thr = telemetry.gateThresholdDb;
    const auto yT = lmath::cleanDbToY (p, thr);
    const auto gain = gateGain;
    const auto r = gateReductionDb;
    // This is the reduction as a fraction of 40 dB, clamped to 0..1. For example, -20 dB gives
    // 0.5.
    const auto a = juce::jlimit (0.0f, 1.0f, -r / 40.0f);

    // The hatch runs from the threshold line down to 12 px above the bottom, in 2 px bands.
    // Opacity grows toward the bottom and with how far the gate has closed (1 - gain). At gain 0
    // the last band reaches 0.04; at gain 1 every band stays at 0.015.
    const auto d = (bottom - 12.0f) - yT;
    if (d > 0.0f)
        for (auto i = (int) yT; i < (int) (bottom - 12.0f); i += 2)
        {
            g.setColour (ink (ThemeColours::teal, (float) (i - (int) yT) / d * 0.025f * (1.0f - gain) + 0.015f));
            g.fillRect (x + 1.0f, (float) i, w - 2.0f, 2.0f);
        }

    // The reduction bar rises from the bottom to a height in proportion to a. For example, h = 200
    // and a = 0.5 give 100 px. The bar is skipped when this rounds to zero.
    const auto n = juce::roundToInt (h * a);
    if (n > 0)
    {
        const juce::Rectangle<float> bar (x, bottom - (float) n, w, (float) n);
        g.setColour (ink (ThemeColours::teal, a * 0.055f + 0.035f));
        g.fillRect (bar);
        g.setColour (ink (ThemeColours::teal, 0.12f));
        g.drawRect (bar, 1.0f);
    }

    // Three strokes go from wide and faint to thin and strong, forming a glowing threshold line.
    // The outer glow brightens as the gate closes: 0.14 at gain 0, 0.08 at gain 1.
    const std::pair<float, float> passes[] { { 4.5f, (1.0f - gain) * 0.06f + 0.08f }, { 2.0f, 0.5f }, { 1.0f, 0.85f } };
    for (const auto& [width, lineAlpha] : passes)
    {
        g.setColour (ink (ThemeColours::teal, lineAlpha));
        g.drawLine (x + 4.0f, yT, right - 4.0f, yT, width);
    }

    // The gain track sits 8 px in from the left, with 12 px margins top and bottom. Its fill rises
    // from the bottom in proportion to gain and switches to green above 0.9.
    const juce::Rectangle<float> track (x + 8.0f, y + 12.0f, 6.0f, h - 24.0f);
    g.setColour (ink (juce::Colours::black, 0.35f));
    g.fillRoundedRectangle (track, 2.0f);
    const auto m = juce::roundToInt ((h - 24.0f) * gain);
    if (m > 0)
    {
        g.setColour (ink (gain > 0.9f ? juce::Colour (0xff4ade80) : ThemeColours::teal, 0.85f));
        g.fillRoundedRectangle (track.withTop (track.getBottom() - (float) m), 2.0f);
    }
    g.setColour (ink (ThemeColours::graphite, 0.25f));
    g.drawRoundedRectangle ({ x + 8.5f, y + 12.5f, 5.0f, h - 25.0f }, 2.0f, 1.0f);

    juce::Path marker;
    // A small triangle on the right edge points right at the threshold height.
    marker.addTriangle (right - 4.0f, yT, right - 10.0f, yT - 4.0f, right - 10.0f, yT + 4.0f);
    g.setColour (ink (ThemeColours::teal, 0.7f));
    g.fillPath (marker);

    scopelayerdraw::drawStatusChip (g, chipArea(), text::gateChipText (thr, r), right, y + 8.0f, alpha);
}

void ScopePanel::drawCleanReductionTool (juce::Graphics& g, int tool, float alpha) const
{
    const Ink ink { alpha };
    const auto p = plotArea;
    // Any tool other than deroom or denoise reads the de-breath value. The same rule picks the
    // history ring on the next lines.
    const auto r = tool == text::deroomTool ? deroomReductionDb : tool == text::denoiseTool ? denoiseReductionDb : debreathReductionDb;
    // This is the reduction as a fraction of 24 dB. For example, -12 dB gives 0.5. It drives the
    // profile wash and whether the end dot shows.
    const auto a = juce::jlimit (0.0f, 1.0f, -r / 24.0f);
    // The ring index is 0 for denoise, 1 for deroom and 4 for de-breath. Declick uses ring 3.
    const auto ring = tool == text::deroomTool ? 1 : tool == text::denoiseTool ? 0 : 4;

    drawReductionScale (g, p, rightSide.chipsRight, ink);
    drawProfileWash (g, p, tool, a, ink);

    const auto curve = historyCurve (p, cleanHistory[(size_t) ring], cleanHistoryIndex, imageScale);
    fillVertical (g, historyFillArea (p, curve), p, ink (ThemeColours::teal, 0.12f), ink (ThemeColours::teal, 0.02f));
    // A wide faint stroke under a thin bright one gives the trace its glow.
    roundstroke::stroke (g, curve, ink (ThemeColours::teal, 0.1f), 4.0f);
    roundstroke::stroke (g, curve, ink (ThemeColours::teal, 0.7f), 1.5f);

    // The dot marks where the curve currently ends. It shows only while reduction exceeds 0.5% of
    // 24 dB, about 0.12 dB.
    if (a > 0.005f)
    {
        const auto end = curve.getCurrentPosition();
        // These are three concentric dots of 12, 6 and 2.4 px, each stronger than the one before.
        const std::tuple<float, juce::Colour, float> dots[] { { 12.0f, ThemeColours::teal, 0.12f }, { 6.0f, ThemeColours::teal, 0.8f }, { 2.4f, juce::Colour (0xff55c5b9), 0.95f } };
        for (const auto& [size, colour, dotAlpha] : dots)
        {
            g.setColour (ink (colour, dotAlpha));
            g.fillEllipse (juce::Rectangle<float> (size, size).withCentre (end));
        }
    }

    // The breath details travel with the reduction value, so the chip text can describe the
    // de-breath state.
    const text::BreathStatus breath { telemetry.debreathFromMap, telemetry.breathN, telemetry.breathSt, telemetry.debreathPeak,
                                      telemetry.debreathPosition };
    scopelayerdraw::drawStatusChip (g, chipArea(), text::reductionChipText (tool, r, breath), (float) p.getRight(), (float) p.getY() + 8.0f, alpha);
}

void ScopePanel::drawCleanDeclick (juce::Graphics& g, float alpha, double now) const
{
    const Ink ink { alpha };
    const auto p = plotArea;
    const auto x = (float) p.getX(), y = (float) p.getY(), w = (float) p.getWidth();
    const auto bottom = (float) p.getBottom();

    // Ring 3 holds the declick history. It is drawn like the reduction curves, only fainter and
    // thinner.
    const auto curve = historyCurve (p, cleanHistory[3], cleanHistoryIndex, imageScale);
    fillVertical (g, historyFillArea (p, curve), p, ink (ThemeColours::teal, 0.1f), ink (ThemeColours::teal, 0.01f));
    roundstroke::stroke (g, curve, ink (ThemeColours::teal, 0.08f), 3.5f);
    roundstroke::stroke (g, curve, ink (ThemeColours::teal, 0.65f), 1.2f);

    for (const auto& marker : clickMarkers)
    {
        const auto age = now - marker.time;
        // Markers with a future time, or older than 1.2 s, are skipped. Only recent clicks flash.
        if (age < 0.0 || age > 1.2)
            continue;
        // The fade is quadratic over 1.2 s. At 0.6 s, k = 0.25.
        const auto k = (float) ((1.0 - age / 1.2) * (1.0 - age / 1.2));
        // jitter is scaled by the width less the meter strip to place the marker's column.
        const auto mx = x + marker.jitter * (w - 20.0f);
        g.setColour (ink (ThemeColours::teal, 0.06f * k));
        g.drawLine (mx, y, mx, bottom, 6.0f);
        g.setColour (ink (ThemeColours::teal, 0.25f * k));
        g.drawLine (mx, y, mx, bottom, 1.5f);

        // The diamond is two triangles sharing a base 8 px below the top. Each has height s and
        // half-width 0.6·s, so a level of 1 gives s = 5.
        const auto s = marker.level * 2.0f + 3.0f;
        juce::Path diamond;
        diamond.addTriangle (mx, y + 8.0f - s, mx - 0.6f * s, y + 8.0f, mx + 0.6f * s, y + 8.0f);
        diamond.addTriangle (mx, y + 8.0f + s, mx - 0.6f * s, y + 8.0f, mx + 0.6f * s, y + 8.0f);
        g.setColour (ink (juce::Colour (0xff3abcae), 0.8f * k));
        g.fillPath (diamond);
    }

    // A 4 px strip sits 6 px above the bottom. A faint full-width track lies under a brighter fill
    // proportional to the activity clamped to 0..1. Both widths are truncated to whole pixels.
    const auto c = clickActivity;
    if (c > 0.01f)
    {
        g.setColour (ink (ThemeColours::teal, 0.12f * c));
        g.fillRect (x, bottom - 6.0f, (float) (int) (w - 20.0f), 4.0f);
        g.setColour (ink (ThemeColours::teal, c * 0.45f + 0.35f));
        g.fillRect (x, bottom - 6.0f, (float) (int) (juce::jlimit (0.0f, 1.0f, c) * (w - 20.0f)), 4.0f);
    }

    scopelayerdraw::drawStatusChip (g, chipArea(), text::declickChipText (clickHitCount), x + w, y + 8.0f, alpha);
}

void ScopePanel::drawCleanWorkMeter (juce::Graphics& g, int tool, float alpha) const
{
    const Ink ink { alpha };
    const auto p = plotArea;
    const auto y = (float) p.getY(), right = (float) p.getRight(), bottom = (float) p.getBottom();
    const auto meterHeight = (float) p.getHeight() - 24.0f;

    // The meter shows positive dB of work, so reduction values (negative) are negated. Declick's
    // activity is used as it is.
    auto level = 0.0f, heldPeak = 0.0f;
    switch (tool)
    {
        case text::gateTool: level = -gateReductionDb; heldPeak = gateWorkPeak.value; break;
        case text::deroomTool: level = -deroomReductionDb; heldPeak = deroomPeak.value; break;
        case text::denoiseTool: level = -denoiseReductionDb; heldPeak = denoisePeak.value; break;
        case text::debreathTool: level = -debreathReductionDb; heldPeak = debreathPeak.value; break;
        case text::declickTool: level = cleanActivityDb; break;
        default: break;
    }
    // Clamping to 0..24 keeps the fill within the track, since 24 dB is full scale.
    level = juce::jlimit (0.0f, 24.0f, level);
    // Declick keeps no held peak, so its peak line simply follows the level.
    if (tool == text::declickTool)
        heldPeak = level;

    const juce::Rectangle<float> track (right - 14.0f, y + 14.0f, 8.0f, meterHeight);
    g.setColour (ink (juce::Colours::black, 0.42f));
    g.fillRoundedRectangle (track, 1.5f);
    g.setColour (ink (juce::Colours::white, 0.05f));
    g.drawRoundedRectangle (track.reduced (1.0f), 1.0f, 1.0f);
    g.setColour (ink (juce::Colours::black, 0.4f));
    g.drawRoundedRectangle (track, 1.5f, 1.0f);

    // The track starts 14 px below the top and is meterHeight tall, so its bottom sits 10 px above
    // the plot's bottom.
    const auto trackBottom = y + 14.0f + meterHeight;
    // The fill height is rounded to whole pixels. For example, 12 dB on a 176 px track fills 88
    // px. Fills of 1 px or less are not drawn.
    const auto f = (float) juce::roundToInt (level / 24.0f * meterHeight);
    if (f > 1.0f)
    {
        const juce::Rectangle<float> fill (right - 14.0f, trackBottom - f, 8.0f, f);
        g.setGradientFill (juce::ColourGradient (ink (ThemeColours::teal, 0.95f), 0.0f, fill.getY(), ink (juce::Colour (0xff008173), 0.7f), 0.0f,
                                                 trackBottom, false));
        g.fillRect (fill);
    }

    // The held peak is drawn as a short line reaching 1 px past the track on each side. It is
    // hidden below 0.5% of full scale.
    const auto s = juce::jlimit (0.0f, 1.0f, heldPeak / 24.0f);
    if (s > 0.005f)
    {
        const auto yS = trackBottom - (float) juce::roundToInt (meterHeight * s);
        g.setColour (ink (juce::Colour (0xff3abcae), 0.92f));
        g.drawLine (right - 15.0f, yS, right - 5.0f, yS, 1.4f);
    }

    g.setColour (ink (ThemeColours::grey, 0.35f));
    // Ticks every 6 dB sit just left of the track, from 0 at its bottom to 24 at its top.
    for (const auto db : { 0.0f, 6.0f, 12.0f, 18.0f, 24.0f })
    {
        const auto yTick = trackBottom - (float) juce::roundToInt (db / 24.0f * meterHeight);
        g.drawLine (right - 19.0f, yTick, right - 15.0f, yTick, 1.0f);
    }

    g.setColour (ink (ThemeColours::grey, 0.55f));
    g.setFont (makeMonoFont (9.0f, true));
    g.drawText (text::workMeterLabel (tool), juce::Rectangle<float> (right - 14.0f, y + 1.0f, 8.0f, 12.0f), juce::Justification::centred, true);
    // The numeric level, with one decimal, appears at the foot of the meter only above 0.1 dB.
    if (level > 0.1f)
    {
        g.setColour (ink (ThemeColours::grey, 0.45f));
        g.setFont (makeMonoFont (8.0f, false));
        g.drawText (juce::String (level, 1), juce::Rectangle<float> (right - 14.0f, bottom - 8.0f, 8.0f, 10.0f),
                    juce::Justification::centred, true);
    }
}
