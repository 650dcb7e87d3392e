/*
 * Draws two overlays on a section plot. The de-esser view draws a bell over the band the de-esser
 * listens to. The bell is pressed down by the smoothed reduction, with a dashed centre line, a
 * reduction bar and held-peak tick, and text for the frequency and reduction. It also shows a
 * pulsing ANALYZING note while listening. The mic pre view draws a strip along the top of the plot
 * over the band of the selected harmonics voicing. Its strength follows drive and the harmonics
 * fade.
 */
#include "gui/scope/ScopePanel.h"

#include "gui/foundation/GuiClock.h"
#include "gui/foundation/ThemeColours.h"
#include "gui/foundation/UiFonts.h"
#include "gui/scope/ScopeColours.h"
#include "gui/scope/ScopeLayerDrawing.h"
#include "gui/scope/ScopeLayerMath.h"
#include "gui/scope/ScopeLayerText.h"

#include <cmath>

// The de-esser view (where the de-esser listens and how hard it works) and
// the mic pre view (the band the harmonics voicing works on).

using scopecolour::withAlphaFraction;
namespace lmath = scopelayermath;
namespace text = scopelayertext;

namespace
{
// This dark fill is shared by the reduction bar's track and the mic pre label's backing.
const juce::Colour dark { 0xff1c1e20 };

// The bell's points: a Gaussian crest over the band, pushed down by the
// reduction d (0..1 of 12 dB).
juce::Path deesserBell (juce::Rectangle<int> plot, float x1, float x2, float d)
{
    // The bell takes one point per pixel of band width, but never fewer than 8 segments.
    const auto n = juce::jmax ((int) (x2 - x1), 8);
    const auto py = (float) plot.getY(), ph = (float) plot.getHeight();
    juce::Path bell;
    for (int i = 0; i <= n; ++i)
    {
        const auto u = (float) i / (float) n;
        // g is 1 at the band centre and exp(-4.5), about 0.011, at both edges. With no reduction
        // the crest rises to 8% below the top. Full reduction (d = 1) pushes it down a further 55%
        // of the height.
        const auto g = std::exp (-4.5f * (2.0f * u - 1.0f) * (2.0f * u - 1.0f));
        const juce::Point<float> point (x1 + u * (x2 - x1), py + ph * (1.0f - 0.92f * g) + 0.55f * d * ph * g);
        if (i == 0)
            bell.startNewSubPath (point);
        else
            bell.lineTo (point);
    }
    return bell;
}

// Starts at the bottom under x1 and follows each point of the bell. It then drops back to the
// bottom at x2, so the bell fills down to the baseline.
juce::Path closedToBottom (const juce::Path& bell, juce::Rectangle<int> plot, float x1, float x2)
{
    juce::Path area;
    area.startNewSubPath (x1, (float) plot.getBottom());
    juce::Path::Iterator it (bell);
    while (it.next())
        area.lineTo (it.x1, it.y1);
    area.lineTo (x2, (float) plot.getBottom());
    area.closeSubPath();
    return area;
}

void drawReductionBar (juce::Graphics& g, juce::Rectangle<int> plot, float xc, float d, float peak)
{
    // The bar stands 6 px right of the centre line, 4 px wide. It covers 60% of the plot height,
    // centred vertically.
    const auto x = xc + 6.0f, m = 0.6f * (float) plot.getHeight();
    const auto y0 = (float) plot.getY() + ((float) plot.getHeight() - m) / 2.0f;
    g.setColour (dark.withAlpha ((juce::uint8) 89));
    g.fillRoundedRectangle ({ x, y0, 4.0f, m }, 1.5f);
    g.setColour (ThemeColours::teal.withAlpha ((juce::uint8) 217));
    // The reduction fill grows downward from the bar's top by d of its height. The peak tick sits
    // at the same proportion.
    g.fillRoundedRectangle ({ x, y0, 4.0f, d * m }, 1.5f);
    const auto h = juce::jlimit (0.0f, 1.0f, peak);
    if (h > 0.01f)
    {
        g.setColour (ThemeColours::teal.withAlpha ((juce::uint8) 166));
        g.fillRoundedRectangle ({ x - 0.5f, y0 + m * h - 0.75f, 5.0f, 1.5f }, 0.75f);
    }
}
} // namespace

void ScopePanel::drawDeEsserView (juce::Graphics& g, juce::Rectangle<int> plot) const
{
    if (! deesserView.on)
        return;
    const auto f = deesserView.freqHz;
    // s is the band's half-width as a share of the frequency. For example, width 0.5 gives s =
    // 0.325, so a 6 kHz centre spans 4050 to 7950 Hz.
    const auto s = deesserView.width * 0.35f + 0.15f;
    const auto x1 = lmath::sectionFrequencyToX (plot, (1.0f - s) * f), x2 = lmath::sectionFrequencyToX (plot, (1.0f + s) * f);
    const auto xc = lmath::sectionFrequencyToX (plot, f);
    // This is the reduction as a fraction of 12 dB, clamped to 0..1.
    const auto d = juce::jlimit (0.0f, 1.0f, -deesserReductionSmoothed / 12.0f);
    const auto active = d > 0.005f;
    // Activity and reduction raise the fill alpha, which is capped at 0.45 so the bell never hides
    // the trace.
    const auto a = juce::jlimit (0.0f, 0.45f, 0.12f * deesserActivitySmoothed + (active ? 0.16f * d + 0.22f : 0.09f));
    const auto py = (float) plot.getY(), bottom = (float) plot.getBottom();

    const auto bell = deesserBell (plot, x1, x2, d);
    g.setGradientFill (juce::ColourGradient (withAlphaFraction (ThemeColours::teal, a), xc, py, withAlphaFraction (ThemeColours::teal, 0.15f * a), xc, bottom, false));
    g.fillPath (closedToBottom (bell, plot, x1, x2));
    g.setColour (withAlphaFraction (ThemeColours::teal, active ? 0.3f * d + 0.6f : 0.25f));
    g.strokePath (bell, juce::PathStrokeType (1.4f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    g.setColour (withAlphaFraction (ThemeColours::teal, active ? 0.5f : 0.22f));
    // The centre line stops 14 px above the bottom, leaving room for the frequency label.
    scopelayerdraw::dashedVertical (g, xc, py + 2.0f, bottom - 14.0f, 3.0f, 6.0f, 1.0f);

    if (active)
        drawReductionBar (g, plot, xc, d, deesserPeak.value);

    g.setFont (makeMonoFont (9.0f, true));
    if (d > 0.01f)
    {
        g.setColour (ThemeColours::teal.withAlpha ((juce::uint8) 191));
        // The reduction text sits just left of the centre line, right-aligned.
        g.drawText (text::deesserReductionText (deesserReductionSmoothed), juce::Rectangle<int> ((int) (xc - 52.0f), (int) (py + 5.0f), 44, 11),
                    juce::Justification::centredRight, true);
    }
    g.setColour (withAlphaFraction (ThemeColours::teal, active ? 0.85f : 0.55f));
    g.drawText (text::deesserFrequencyText (f), juce::Rectangle<int> ((int) xc - 25, (int) bottom - 15, 50, 12), juce::Justification::centred, true);

    if (deesserView.listening)
    {
        const auto t = GuiClock::nowSeconds();
        // sin(6t) pulses the alpha between 0.5 and 0.9, at just under one cycle per second.
        g.setColour (withAlphaFraction (ThemeColours::teal, (float) (std::sin (6.0 * t) * 0.5 + 0.5) * 0.4f + 0.5f));
        g.setFont (makeMonoFont (11.0f, true));
        g.drawText ("ANALYZING...", juce::Rectangle<float> ((float) plot.getX() + (float) plot.getWidth() / 2.0f - 45.0f, py + 8.0f, 90.0f, 16.0f),
                    juce::Justification::centred, true);
    }
}

void ScopePanel::drawMicPreView (juce::Graphics& g, juce::Rectangle<int> plot) const
{
    if (! micPreView.on || micPreView.drive < 0.02f || harmonicsFade < 0.01f)
        return;
    // Drive sets the brightness, reaching full at 0.5 and never dropping below 0.1 of it. The
    // result is scaled by the harmonics fade.
    const auto b = harmonicsFade * juce::jlimit (0.1f, 1.0f, 2.0f * micPreView.drive);
    const auto voicing = text::micPreVoicing (micPreView.mode);
    const auto c = voicing.colour;
    const auto xLo = lmath::sectionFrequencyToX (plot, voicing.lowHz), xHi = lmath::sectionFrequencyToX (plot, voicing.highHz);
    const auto mid = (xLo + xHi) / 2.0f;
    // The strip is 12% of the plot's height.
    const auto py = (float) plot.getY(), hb = 0.12f * (float) plot.getHeight();

    // Two mirrored gradients meet at the band's middle, so the strip is brightest there and fades
    // toward both edges.
    g.setGradientFill (juce::ColourGradient (withAlphaFraction (c, 0.02f * b), xLo, py, withAlphaFraction (c, 0.18f * b), mid, py, false));
    g.fillRect (xLo, py, mid - xLo, hb);
    g.setGradientFill (juce::ColourGradient (withAlphaFraction (c, 0.18f * b), mid, py, withAlphaFraction (c, 0.02f * b), xHi, py, false));
    g.fillRect (mid, py, xHi - mid, hb);

    // A 15 px soft fade below the strip blends it into the plot.
    g.setGradientFill (juce::ColourGradient (withAlphaFraction (c, 0.06f * b), 0.0f, py + hb, juce::Colours::transparentBlack, 0.0f, py + hb + 15.0f,
                                             false));
    g.fillRect (xLo, py + hb, xHi - xLo, 15.0f);

    // Mode 0 marks the band's upper edge with a dashed line and mode 2 its lower edge. Other modes
    // draw no edge line.
    if (micPreView.mode == 0 || micPreView.mode == 2)
    {
        g.setColour (withAlphaFraction (c, 0.35f * b));
        scopelayerdraw::dashedVertical (g, micPreView.mode == 0 ? xHi : xLo, py, py + hb, 3.0f, 8.0f, 1.0f);
    }

    // The label box is about 96 px wide, centred on the band. Its bottom lines up with the strip's
    // lower edge.
    const auto lx = (int) mid - 45, ly = (int) py + (int) hb - 13;
    g.setColour (withAlphaFraction (dark, 0.6f * b));
    g.fillRoundedRectangle (juce::Rectangle<int> (lx - 3, ly - 1, 96, 13).toFloat(), 3.0f);
    g.setColour (withAlphaFraction (c, 0.9f * b));
    g.setFont (makeMonoFont (9.0f, true));
    g.drawText (text::micPreBandText (micPreView.mode), juce::Rectangle<int> (lx, ly, 90, 11), juce::Justification::centred, true);
}
