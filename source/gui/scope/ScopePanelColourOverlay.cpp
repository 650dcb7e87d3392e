#include "gui/scope/ScopePanel.h"

#include "gui/scope/ScopeColours.h"
#include "gui/scope/ScopeResponse.h"

#include <cmath>

// The live Colour overlay of the EQ view: the Colour bands' current boosts
// as a glowing, gently moving curve with hot spots and sparkles.

using scopecolour::withAlphaFraction;

void ScopePanel::drawColourOverlay (juce::Graphics& g, juce::Rectangle<int> plot) const
{
    if (! eqState.colourMode || colourBoostSmoothedDb <= 0.06f)
        return;

    const auto W = juce::jlimit (0.0f, 5.0f, colourBandBoostSmoothedDb[0]);
    const auto H = juce::jlimit (0.0f, 4.4f, colourBandBoostSmoothedDb[1]);
    const auto B = juce::jlimit (0.0f, 4.8f, colourBandBoostSmoothedDb[2]);
    const auto S = juce::jlimit (0.0f, 5.8f, colourBandBoostSmoothedDb[3]);
    const auto m = juce::jmax (S, B, H, W);
    if (m <= 0.05f)
        return;

    const auto e = juce::jlimit (0.0f, 1.0f, m / 5.8f);
    const auto ph = colourPhase;
    const auto pulse = std::sin (ph) * 0.28f + 0.72f;
    const auto wobble = (std::sin (1.11f * ph) * 0.35f + std::sin (0.47f * ph) * 1.15f) * e;
    const auto A = (pulse * 0.3f + 0.52f) * e;
    const auto fMax = topFrequency();
    const auto midY = (float) plot.getBottom() - (float) plot.getHeight() * 0.5f;
    auto response = [&] (float f) { return scoperesponse::colourResponseDb (f, W, H, B, S); };

    juce::Path curve;
    const auto count = juce::jmax (160, plot.getWidth());
    for (int i = 0; i < count; ++i)
    {
        const auto t = (float) i / (float) (count - 1);
        const auto f = 20.0f * std::pow (fMax / 20.0f, t);
        const juce::Point<float> p ((float) plot.getX() + (float) (plot.getWidth() - 1) * t,
                                    gainToY (response (f)) + std::sin (0.31f * ph + 19.0f * t) * wobble);
        if (i == 0)
            curve.startNewSubPath (p);
        else
            curve.lineTo (p);
    }

    auto filled = curve;
    filled.lineTo ((float) plot.getRight(), midY);
    filled.lineTo ((float) plot.getX(), midY);
    filled.closeSubPath();
    juce::ColourGradient fill (withAlphaFraction (juce::Colour (0xffff9e32), A * 0.18f), (float) plot.getX(), midY,
                               withAlphaFraction (juce::Colour (0xffffe0a4), A * 0.075f), (float) plot.getRight(), (float) plot.getY(), false);
    fill.addColour (0.45, withAlphaFraction (juce::Colour (0xffff6d2e), A * 0.1f));
    g.setGradientFill (fill);
    g.fillPath (filled);

    auto stroke = [&] (juce::Colour c, float alpha, float width, float dx, float dy) {
        g.setColour (withAlphaFraction (c, alpha));
        g.strokePath (curve, juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded),
                      juce::AffineTransform::translation (dx, dy));
    };
    stroke (juce::Colour (0xffff6b2f), A * 0.075f, 18.0f, 0.0f, 2.6f);
    stroke (juce::Colour (0xffffb347), A * 0.13f, 11.5f, wobble * 0.18f, 1.1f);
    stroke (juce::Colour (0xffff6b2f), A * 0.18f, 6.5f, 0.0f, 0.0f);
    stroke (juce::Colour (0xffff4e36), A * 0.095f, 3.5f, -1.6f - wobble * 0.18f, 0.65f);
    stroke (juce::Colour (0xffb9b06a), A * 0.1f, 3.0f, wobble * 0.2f + 1.2f, -0.35f);

    const auto gy = (float) (plot.getY() + plot.getHeight() / 2);
    juce::ColourGradient core (withAlphaFraction (juce::Colour (0xffffb347), A * 0.98f), (float) plot.getX(), gy,
                               withAlphaFraction (juce::Colour (0xffff6b2f), A * 0.86f), (float) plot.getRight(), gy, false);
    core.addColour (0.5, withAlphaFraction (juce::Colour (0xfffff1b8), (pulse * 0.12f + 0.88f) * A));
    g.setGradientFill (core);
    g.strokePath (curve, juce::PathStrokeType (pulse * 0.45f + 2.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    stroke (juce::Colour (0xfffff1b8), A * 0.27f * pulse, 0.95f, 0.0f, 0.0f);

    const std::pair<float, float> spots[] { { 180.0f, W }, { 820.0f, H }, { 3200.0f, B }, { 10500.0f, S } };
    for (const auto& [centre, gain] : spots)
    {
        if (gain <= 0.08f)
            continue;
        const auto x = frequencyToX (centre), y = gainToY (response (centre));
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

    for (int k = 0; k <= 10; ++k)
    {
        const auto raw = ((float) (k % 3) * 0.0025f + 0.01f) * ph + (0.173f * (float) k + 0.11f);
        const auto t = raw - std::floor (raw);
        const auto f = 20.0f * std::pow (fMax / 20.0f, juce::jlimit (0.0f, 1.0f, t));
        const auto db = response (f);
        if (db <= 0.1f)
            continue;
        const auto x = (float) plot.getX() + (float) (plot.getWidth() - 1) * t;
        const auto y = gainToY (db) + std::sin (0.31f * ph + 19.0f * t) * wobble;
        const auto length = (std::sin (ph + (float) k) * 0.45f + 0.55f) * (10.0f * e + 5.0f);
        const auto alpha = (juce::jmax (std::sin (1.7f * ph + 1.9f * (float) k), 0.0f) * 0.11f + 0.05f) * A;
        g.setColour (withAlphaFraction (juce::Colour (k % 2 == 0 ? 0xffffb347 : 0xfffff1b8), alpha));
        g.drawLine (x - length / 2.0f, y - 0.5f, x + length / 2.0f, y - 0.5f, 0.8f);
    }
}
