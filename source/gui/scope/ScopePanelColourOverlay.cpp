/*
 * Draws the live Colour curve over the EQ plot while colour mode is on and the smoothed boost is
 * above a small floor. The four band boosts are clamped to their own ceilings and summed into a
 * response. That response is sampled across a log-frequency sweep into a curve, which gently
 * wobbles with colourPhase. colourPhase also drives a pulse that sets the overlay's alpha and
 * glow. The curve is filled toward the plot's mid height and stroked in layered offset glows. Hot
 * spots mark each band's centre, and short sparkle dashes drift along the curve.
 */
#include "gui/scope/ScopePanel.h"

#include "gui/foundation/RoundStroke.h"
#include "gui/scope/ScopeColours.h"
#include "gui/scope/ScopeResponse.h"

#include <cmath>

// The live Colour overlay of the EQ view: the Colour bands' current boosts
// as a glowing, gently moving curve with hot spots and sparkles.

using scopecolour::withAlphaFraction;

namespace
{
struct ColourBoosts
{
    float warm, honey, bite, silk;
    // Returns the summed Colour response in dB at frequency f for the four clamped boosts.
    float at (float f) const { return scoperesponse::colourResponseDb (f, warm, honey, bite, silk); }
};

// The overlay's animation values for the current phase.
struct ColourMotion
{
    float strength, pulse, wobble, alpha, phase;
};

void strokeColourCurve (juce::Graphics& g, const juce::Path& curve, const ColourMotion& m, juce::Rectangle<int> plot)
{
    const auto A = m.alpha;
    auto stroke = [&] (juce::Colour c, float alpha, float width, float dx, float dy) {
        // Saving the state for each stroke undoes its translation, so the offsets never add up
        // across strokes.
        juce::Graphics::ScopedSaveState moved (g);
        g.addTransform (juce::AffineTransform::translation (dx, dy));
        g.setColour (withAlphaFraction (c, alpha));
        roundstroke::stroke (g, curve, width);
    };
    // Five offset, differently coloured strokes build a smeared glow around the curve. Two of them
    // shift sideways with the wobble.
    stroke (juce::Colour (0xffff6b2f), A * 0.075f, 18.0f, 0.0f, 2.6f);
    stroke (juce::Colour (0xffffb347), A * 0.13f, 11.5f, m.wobble * 0.18f, 1.1f);
    stroke (juce::Colour (0xffff6b2f), A * 0.18f, 6.5f, 0.0f, 0.0f);
    stroke (juce::Colour (0xffff4e36), A * 0.095f, 3.5f, -1.6f - m.wobble * 0.18f, 0.65f);
    stroke (juce::Colour (0xffb9b06a), A * 0.1f, 3.0f, m.wobble * 0.2f + 1.2f, -0.35f);

    // The core gradient runs left to right at mid height. It goes from amber to orange through a
    // pale centre stop that brightens with the pulse.
    const auto gy = (float) (plot.getY() + plot.getHeight() / 2);
    juce::ColourGradient core (withAlphaFraction (juce::Colour (0xffffb347), A * 0.98f), (float) plot.getX(), gy,
                               withAlphaFraction (juce::Colour (0xffff6b2f), A * 0.86f), (float) plot.getRight(), gy, false);
    core.addColour (0.5, withAlphaFraction (juce::Colour (0xfffff1b8), (m.pulse * 0.12f + 0.88f) * A));
    g.setGradientFill (core);
    // The pulse swings between 0.44 and 1.0, so the core width moves between about 3.0 and 3.25
    // px.
    roundstroke::stroke (g, curve, m.pulse * 0.45f + 2.8f);
    stroke (juce::Colour (0xfffff1b8), A * 0.27f * m.pulse, 0.95f, 0.0f, 0.0f);
}

void drawHotSpot (juce::Graphics& g, float x, float y, float gain, float A)
{
    // d is the gain's share of 5.8 dB, so the ring radius r grows from 5 to 11 px. The radial glow
    // fades out at 3.6·r.
    const auto d = juce::jlimit (0.0f, 1.0f, gain / 5.8f);
    const auto r = 6.0f * d + 5.0f;
    juce::ColourGradient glow (withAlphaFraction (juce::Colour (0xfffff1b8), (0.18f * d + 0.24f) * A), x, y,
                               juce::Colours::transparentBlack, x + 3.6f * r, y, true);
    glow.addColour (0.35, withAlphaFraction (juce::Colour (0xffffb347), (0.16f * d + 0.15f) * A));
    glow.addColour (0.68, withAlphaFraction (juce::Colour (0xffff6b2f), A * 0.055f));
    g.setGradientFill (glow);
    g.fillEllipse (x - 3.1f * r, y - 3.1f * r, 6.2f * r, 6.2f * r);
    g.setColour (withAlphaFraction (juce::Colour (0xffff6b2f), A * 0.42f));
    g.drawEllipse (x - r, y - r, 2.0f * r, 2.0f * r, 1.3f);
    g.setColour (withAlphaFraction (juce::Colour (0xfffff1b8), A * 0.58f));
    g.fillEllipse (x - 1.6f, y - 1.6f, 3.2f, 3.2f);
}
} // namespace

void ScopePanel::drawColourOverlay (juce::Graphics& g, juce::Rectangle<int> plot) const
{
    // The overlay is skipped outside colour mode and while the overall smoothed boost is
    // negligible.
    if (! eqState.colourMode || colourBoostSmoothedDb <= 0.06f)
        return;

    // The ceilings are 5, 4.4, 4.8 and 5.8 dB. Strength and hot-spot size are measured against the
    // largest of them, 5.8 dB.
    const ColourBoosts boosts { juce::jlimit (0.0f, 5.0f, colourBandBoostSmoothedDb[0]), juce::jlimit (0.0f, 4.4f, colourBandBoostSmoothedDb[1]),
                                juce::jlimit (0.0f, 4.8f, colourBandBoostSmoothedDb[2]), juce::jlimit (0.0f, 5.8f, colourBandBoostSmoothedDb[3]) };
    const auto largest = juce::jmax (boosts.warm, boosts.honey, boosts.bite, boosts.silk);
    if (largest <= 0.05f)
        return;

    ColourMotion m {};
    // For example, a largest boost of 2.9 dB gives a strength of 0.5.
    m.strength = juce::jlimit (0.0f, 1.0f, largest / 5.8f);
    m.phase = colourPhase;
    m.pulse = std::sin (m.phase) * 0.28f + 0.72f;
    // The wobble is at most 1.5 px, scaled by strength, so weak boosts barely move.
    m.wobble = (std::sin (1.11f * m.phase) * 0.35f + std::sin (0.47f * m.phase) * 1.15f) * m.strength;
    // With the pulse in 0.44..1.0, alpha ranges from about 0.65 to 0.82 times the strength.
    m.alpha = (m.pulse * 0.3f + 0.52f) * m.strength;
    const auto A = m.alpha;
    const auto fMax = topFrequency();
    const auto midY = (float) plot.getBottom() - (float) plot.getHeight() * 0.5f;
    auto pointAt = [&] (float t) {
        // The sweep runs logarithmically from 20 Hz at t = 0 to fMax at t = 1. For example, with
        // fMax at 20 kHz, t = 0.5 gives about 632 Hz.
        const auto f = 20.0f * std::pow (fMax / 20.0f, t);
        return juce::Point<float> ((float) plot.getX() + (float) (plot.getWidth() - 1) * t,
                                   gainToY (boosts.at (f)) + std::sin (0.31f * m.phase + 19.0f * t) * m.wobble);
    };

    juce::Path curve;
    // The curve uses one point per pixel, but never fewer than 160.
    const auto count = juce::jmax (160, plot.getWidth());
    curve.startNewSubPath (pointAt (0.0f));
    for (int i = 1; i < count; ++i)
        curve.lineTo (pointAt ((float) i / (float) (count - 1)));

    // The fill area is the region between the curve and the plot's mid height.
    auto filled = curve;
    filled.lineTo ((float) plot.getRight(), midY);
    filled.lineTo ((float) plot.getX(), midY);
    filled.closeSubPath();
    juce::ColourGradient fill (withAlphaFraction (juce::Colour (0xffff9e32), A * 0.18f), (float) plot.getX(), midY,
                               withAlphaFraction (juce::Colour (0xffffe0a4), A * 0.075f), (float) plot.getRight(), (float) plot.getY(), false);
    fill.addColour (0.45, withAlphaFraction (juce::Colour (0xffff6d2e), A * 0.1f));
    g.setGradientFill (fill);
    g.fillPath (filled);

    strokeColourCurve (g, curve, m, plot);

    const std::pair<float, float> spots[] { { 180.0f, boosts.warm }, { 820.0f, boosts.honey }, { 3200.0f, boosts.bite }, { 10500.0f, boosts.silk } };
    for (const auto& [centre, gain] : spots)
        if (gain > 0.08f)
            drawHotSpot (g, frequencyToX (centre), gainToY (boosts.at (centre)), gain, A);

    // There are eleven sparkles. Each position is the fractional part of a slow drift plus a
    // per-sparkle offset, and the drift speed differs by k % 3. Sparkles are skipped where the
    // response is 0.1 dB or less.
    for (int k = 0; k <= 10; ++k)
    {
        const auto raw = ((float) (k % 3) * 0.0025f + 0.01f) * m.phase + (0.173f * (float) k + 0.11f);
        const auto t = raw - std::floor (raw);
        if (boosts.at (20.0f * std::pow (fMax / 20.0f, juce::jlimit (0.0f, 1.0f, t))) <= 0.1f)
            continue;
        const auto p = pointAt (t);
        const auto length = (std::sin (m.phase + (float) k) * 0.45f + 0.55f) * (10.0f * m.strength + 5.0f);
        // Each sparkle's alpha flickers between 0.05 and 0.16 times A, at its own phase.
        const auto alpha = (juce::jmax (std::sin (1.7f * m.phase + 1.9f * (float) k), 0.0f) * 0.11f + 0.05f) * A;
        g.setColour (withAlphaFraction (juce::Colour (k % 2 == 0 ? 0xffffb347 : 0xfffff1b8), alpha));
        g.drawLine (p.x - length / 2.0f, p.y - 0.5f, p.x + length / 2.0f, p.y - 0.5f, 0.8f);
    }
}
