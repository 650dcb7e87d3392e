#include "gui/scope/ScopePanel.h"

#include "dsp/core/Decibels.h"
#include "gui/foundation/ThemeColours.h"
#include "gui/foundation/UiFonts.h"
#include "gui/scope/ScopeColours.h"
#include "gui/scope/ScopeReadouts.h"
#include "gui/scope/ScopeText.h"

#include <cmath>

// The cursor read-out that follows the pointer over the plot, and the
// limiter's gain-reduction bar at the right edge (left of the Clean WORK
// meter while that shows).

using scopecolour::withAlphaFraction;

void ScopePanel::drawCursorReadout (juce::Graphics& g, juce::Rectangle<int> plot) const
{
    if (plot.getWidth() <= 0 || plot.getHeight() <= 0 || sampleRate <= 0.0 || draggedNode != none)
        return;

    auto d = hoverFade;
    if (getTimerInterval() < 1)
        d = hovering ? 1.0f : 0.0f;
    if (d < 0.02f)
        return;

    const auto fMax = (float) juce::jmin (sampleRate / 2.0, 20000.0);
    if (fMax <= 20.0f)
        return;

    const juce::Point<float> pointer ((float) hoverX, (float) hoverY);
    const auto cx = juce::jlimit ((float) plot.getX(), (float) (plot.getX() + plot.getWidth()), pointer.x);
    const auto t = juce::jlimit (0.0f, 1.0f, (cx - (float) plot.getX()) / (float) juce::jmax (1, plot.getWidth() - 1));
    const auto f = 20.0f * std::pow (fMax / 20.0f, t);

    const auto bin = (float) analyzer.getFftSize() * f / (float) sampleRate;
    const auto m = analyzer.spectrumValueAt (juce::jmax (1.0f, bin));
    const auto u = m > 0.0f ? dspcore::gainToDecibels (m, -100.0f) : -100.0f;
    const auto v = juce::jlimit (-80.0f, 0.0f, u);
    const auto yP = (float) plot.getBottom() - (v + 80.0f) / 80.0f * (float) plot.getHeight();
    const auto accent = accentColour();

    g.setColour (withAlphaFraction (accent, 0.1f * d));
    g.drawLine (cx, (float) plot.getY(), cx, (float) plot.getBottom(), 3.0f);
    g.setColour (withAlphaFraction (accent, 0.55f * d));
    g.drawLine (cx, (float) plot.getY(), cx, (float) plot.getBottom(), 1.0f);

    if (u > -68.0f && d > 0.6f)
    {
        g.setColour (withAlphaFraction (accent, 0.22f * d));
        g.fillEllipse (cx - 4.8f, yP - 4.8f, 9.6f, 9.6f);
        g.setColour (withAlphaFraction (juce::Colours::white, 0.85f * d));
        g.fillEllipse (cx - 3.2f, yP - 3.2f, 6.4f, 6.4f);
        g.setColour (withAlphaFraction (accent, 0.95f * d));
        g.drawEllipse (cx - 3.2f, yP - 3.2f, 6.4f, 6.4f, 1.2f);
    }

    const auto subtitle = formatNoteName (f) + "    " + (u > -79.5f ? juce::String (u, 1) + " dB" : juce::String ("--"));
    drawCursorCard ({ plot, pointer, formatCursorFrequency (f), subtitle, d }, g, accent);
}

// While the pointer rests, the card's body and its frequency stay as they
// are and only the level under the pointer changes: the body is kept as a
// picture and laid over the plot as it is (the over operator is
// associative), and the subtitle (the note and the level) is drawn on it
// on every frame.
void ScopePanel::drawCursorCard (const ReadoutCard& card, juce::Graphics& g, juce::Colour accent) const
{
    if (card.isEmpty())
        return;
    if (! (card == cursorCard.shown) || accent != cursorCard.accent)
    {
        cursorCard.art.invalidate();
        cursorCard.shown = card;
        cursorCard.accent = accent;
    }
    cursorCard.art.draw (g, card.bodyArea(), 0, false, [&card, accent] (juce::Graphics& cg) { card.drawBody (cg, accent); });
    card.drawSubtitle (g, accent);
}

void ScopePanel::drawLimiterView (juce::Graphics& g, float level) const
{
    const auto p = rightSide.limiter;
    const juce::Rectangle<float> bar ((float) p.getRight() - 18.0f, (float) p.getY() + 18.0f, 10.0f, (float) p.getHeight() - 34.0f);
    drawGainReductionBar (g, bar, level, limiterPeak, juce::Colour (0xfff5561f), 0.95f);

    const auto ink = ThemeColours::grey.withAlpha ((juce::uint8) 0xd5);
    g.setColour (ink);
    g.setFont (makeMonoFont (9.0f, true));
    g.drawFittedText ("LIM", p.getRight() - 25, p.getY() + 4, 24, 12, juce::Justification::centred, 1);
    if (limiterReductionSmoothed >= 0.05f)
    {
        g.setFont (makeMonoFont (8.0f, false));
        g.drawFittedText (juce::String (limiterReductionSmoothed, 1), p.getRight() - 28, p.getBottom() - 14, 30, 12,
                          juce::Justification::centred, 1);
    }
}
