/*
 * Draws the tape layer from tapeFade and the eased knob values in tapeKnobsSmoothed: a row of
 * chips along the plot's top, a response curve across the plot, and a saturation inset in its
 * bottom-right corner. Each of the three methods returns early once tapeFade falls below 0.01 and
 * scales every alpha by tapeFade, so the layer fades as one. The knobs are read through TapeKnob,
 * whose order matches the array stepTape eases (saturation, push, bump, tone).
 */
#include "gui/scope/ScopePanel.h"

#include "dsp/core/Tanh.h"
#include "gui/foundation/UiFonts.h"
#include "gui/scope/ScopeColours.h"
#include "gui/scope/ScopeLayerMath.h"
#include "gui/scope/ScopeLayerText.h"
#include "gui/scope/ScopeText.h"

#include <cmath>

// The tape layer: a sketch of what the tape machine does to the spectrum
// from the eased knob values (an illustration, not a measurement), chips
// with the speed, push and bump, and the push drive's saturation curve.

using scopecolour::withAlphaFraction;
namespace lmath = scopelayermath;
namespace text = scopelayertext;

namespace
{
const juce::Colour amber { 0xffe8a54b };

enum TapeKnob
{
    saturationKnob,
    pushKnob,
    bumpKnob,
    toneKnob,
};

// A chip is a black box with 4 px corners at boxAlpha, with its text centred in amber at
// textAlpha.
void drawChip (juce::Graphics& g, const juce::String& s, juce::Rectangle<float> box, float boxAlpha, float textAlpha)
{
    g.setColour (withAlphaFraction (juce::Colours::black, boxAlpha));
    g.fillRoundedRectangle (box, 4.0f);
    g.setColour (withAlphaFraction (amber, textAlpha));
    g.drawText (s, box, juce::Justification::centred, false);
}
} // namespace

void ScopePanel::drawTapeChips (juce::Graphics& g, juce::Rectangle<int> plot) const
{
    if (tapeFade < 0.01f)
        return;
    const auto font = makeMonoFont (9.0f, true);
    g.setFont (font);
    const auto x = (float) plot.getX(), y = (float) plot.getY() + 6.0f;

    const auto speed = text::tapeSpeedText (tapeState.modeIndex);
    // The width is the text's plus 6 px on each side, but never below 40 px.
    const auto w1 = juce::jmax (std::ceil (measureTextWidth (font, speed)) + 12.0f, 40.0f);
    drawChip (g, speed, { x + 6.0f, y, w1, 14.0f }, tapeFade * 0.35f, tapeFade * 0.85f);

    auto tapeChip = [&] (const juce::String& s, float chipX) {
        const auto w = std::ceil (measureTextWidth (font, s)) + 12.0f;
        drawChip (g, s, { chipX, y, w, 14.0f }, tapeFade * 0.3f, tapeFade * 0.78f);
        return w;
    };
    // Each chip starts 4 px after the one before it; the lambda returns its width so the bump chip
    // can be placed after the push chip.
    const auto x2 = x + 6.0f + w1 + 4.0f;
    const auto w2 = tapeChip (text::tapePushText (tapeKnobsSmoothed[pushKnob]), x2);
    tapeChip (text::tapeBumpText (tapeKnobsSmoothed[bumpKnob]), x2 + w2 + 4.0f);
}

void ScopePanel::drawTapeView (juce::Graphics& g, juce::Rectangle<int> plot) const
{
    if (tapeFade < 0.01f || plot.getWidth() <= 0 || plot.getHeight() <= 0)
        return;
    const auto voicing = lmath::tapeVoicing (tapeState.modeIndex);
    const auto px = (float) plot.getX(), py = (float) plot.getY(), pw = (float) plot.getWidth(), ph = (float) plot.getHeight();
    const auto decades = std::log10 (20000.0f) - std::log10 (20.0f);

    juce::Path line;
    for (int i = 0; i <= 64; ++i)
    {
        // The 65 points are spaced evenly on the log axis: i = 0 gives 20 Hz, i = 32 gives
        // 20·√1000 ≈ 632 Hz, and i = 64 gives 20 kHz.
        const auto f = 20.0f * std::pow (1000.0f, (float) i / 64.0f);
        const auto h = lmath::tapeResponseDb (f, tapeKnobsSmoothed[saturationKnob], tapeKnobsSmoothed[bumpKnob], tapeKnobsSmoothed[toneKnob],
                                              voicing);
        // 0 dB sits at mid-height and ±12 dB (clamped) at 20% of the height either side, so +6 dB
        // lands 10% above the middle; x leaves a 4 px margin at each side.
        const juce::Point<float> point (px + 4.0f + (pw - 8.0f) * (std::log10 (juce::jlimit (20.0f, 20000.0f, f)) - std::log10 (20.0f)) / decades,
                                        py + 0.5f * ph - juce::jlimit (-12.0f, 12.0f, h) / 12.0f * 0.2f * ph);
        if (i == 0)
            line.startNewSubPath (point);
        else
            line.lineTo (point);
    }
    g.setColour (withAlphaFraction (amber, tapeFade * 0.55f));
    g.strokePath (line, juce::PathStrokeType (1.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
}

void ScopePanel::drawTapePushInset (juce::Graphics& g, juce::Rectangle<int> plot) const
{
    const auto push = tapeKnobsSmoothed[pushKnob];
    if (tapeFade < 0.01f || push < 0.05f)
        return;
    // e reaches 1 at a push of 18, which lifts the curve's alpha from 0.48 to 0.80 of tapeFade.
    const auto e = juce::jlimit (0.0f, 1.0f, push / 18.0f);
    const auto drive = lmath::tapePushDrive (push);
    // The inset is 54×40 px and sits 8 px in from the right and bottom edges.
    const auto bx = (float) plot.getRight() - 62.0f, by = (float) plot.getBottom() - 48.0f;

    g.setColour (withAlphaFraction (juce::Colours::black, tapeFade * 0.2f));
    g.fillRoundedRectangle ({ bx, by, 54.0f, 40.0f }, 5.0f);
    g.setColour (withAlphaFraction (amber, tapeFade * 0.18f));
    // The diagonal is the unity line: it uses the same mapping as the curve, running from (-1, -1)
    // to (1, 1).
    g.drawLine (bx + 5.0f, by + 35.0f, bx + 49.0f, by + 5.0f, 0.8f);

    juce::Path curve;
    // Dividing by tanh(drive) makes the curve end at ±1 for any drive; the 0.001 floor keeps the
    // division finite as drive approaches 0.
    const auto norm = juce::jmax (dspcore::exactTanh (drive), 0.001f);
    for (int i = 0; i <= 40; ++i)
    {
        const auto u = -1.0f + 2.0f * (float) i / 40.0f;
        const auto v = dspcore::exactTanh (u * drive) / norm;
        const juce::Point<float> point (bx + 5.0f + (u + 1.0f) * 22.0f, by + 35.0f - (v + 1.0f) * 15.0f);
        if (i == 0)
            curve.startNewSubPath (point);
        else
            curve.lineTo (point);
    }
    g.setColour (withAlphaFraction (amber, (0.32f * e + 0.48f) * tapeFade));
    g.strokePath (curve, juce::PathStrokeType (1.25f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
}
