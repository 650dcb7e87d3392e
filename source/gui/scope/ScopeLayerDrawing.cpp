/*
 * Small drawing routines for the scope layers: dashed lines, the status chip and its placement,
 * two-pass glow strokes, and fills whose clip is first cut to the path's bounds. drawStatusChip
 * measures its text, gets the pill from statusChipBounds, then paints the fill, border and text
 * with every alpha scaled by the caller's alpha. strokeWithinBounds builds a stroke outline
 * through roundstroke and hands it to fillWithinBounds, which fills with whatever colour is
 * current.
 */
#include "gui/scope/ScopeLayerDrawing.h"

#include "gui/foundation/RoundStroke.h"
#include "gui/foundation/UiFonts.h"
#include "gui/scope/ScopeColours.h"
#include "gui/scope/ScopeText.h"

#include <cmath>

using scopecolour::withAlphaFraction;

namespace scopelayerdraw
{
void dashedHorizontal (juce::Graphics& g, float x0, float x1, float y, float dash, float period, float thickness)
{
    // Each dash starts period after the last one and ends clamped to x1. For example, x0 0, x1 10,
    // dash 3 and period 4 draw 0..3, 4..7 and 8..10.
    for (auto x = x0; x < x1; x += period)
        g.drawLine (x, y, juce::jmin (x + dash, x1), y, thickness);
}

void dashedVertical (juce::Graphics& g, float x, float y0, float y1, float dash, float period, float thickness)
{
    // Same stepping as dashedHorizontal, down the y axis.
    for (auto y = y0; y < y1; y += period)
        g.drawLine (x, y, x, juce::jmin (y + dash, y1), thickness);
}

juce::Rectangle<float> statusChipBounds (juce::Rectangle<int> plot, float textWidth, float wantedX, float wantedY)
{
    const auto x = (float) plot.getX(), y = (float) plot.getY(), w = (float) plot.getWidth();
    // The text width plus 6 px of padding on each side, rounded up to whole pixels.
    const auto b = std::ceil (textWidth + 12.0f);
    // Widths up to 55 get a fixed 56 px chip. Wider ones are capped at the plot width less 12. For
    // example, text 50.3 px wide gives b = 63, so cw = 63 in a 300 px plot.
    const auto cw = b <= 55.0f ? 56.0f : juce::jmin (w - 12.0f, b);
    // Clamped below the top inset first and then to bottom − 23 (17 px of height plus 6 px). In a
    // plot too short for both, the bottom limit wins.
    const auto cy = juce::jmin (juce::jmax (wantedY, y + 6.0f), (float) plot.getBottom() - 23.0f);
    // Same order on x, so in a narrow plot the right-hand limit wins.
    const auto cx = juce::jmin (juce::jmax (wantedX, x + 6.0f), x + w - cw - 6.0f);
    return { cx, cy, cw, 17.0f };
}

void drawStatusChip (juce::Graphics& g, juce::Rectangle<int> plot, const juce::String& text, float wantedX, float wantedY, float alpha)
{
    if (text.isEmpty())
        return;
    const auto font = makeUiFont (11.0f, juce::Font::bold);
    const auto chip = statusChipBounds (plot, measureTextWidth (font, text), wantedX, wantedY);

    // Each colour's alpha is its own fraction times alpha, so alpha 0 makes every part invisible.
    g.setColour (withAlphaFraction (juce::Colours::black, 0.22f * alpha));
    g.fillRoundedRectangle (chip, 6.0f);
    g.setColour (withAlphaFraction (juce::Colour (0xff282a2c), 0.1f * alpha));
    g.drawRoundedRectangle (chip.reduced (0.5f), 6.0f, 1.0f);
    g.setColour (withAlphaFraction (juce::Colour (0xff808285), 0.95f * alpha));
    g.setFont (font);
    // The text box is the chip less 6 px on each side, never of negative width. The final true
    // lets the framework shorten text that does not fit, using an ellipsis.
    g.drawText (text, chip.withTrimmedLeft (6.0f).withWidth (juce::jmax (chip.getWidth() - 12.0f, 0.0f)), juce::Justification::centredLeft, true);
}

void strokeGlowPath (juce::Graphics& g, const juce::Path& path, juce::Colour core, float coreWidth, juce::Colour glow, float glowWidth,
                     float alpha)
{
    // The 0.0005 floor skips a pass that would be almost invisible. The glow, at 12 % of alpha,
    // drops out below an alpha of about 0.0042; the core, at 70 %, drops out below about 0.0007.
    if (alpha * 0.12f > 0.0005f)
    {
        // The glow is drawn first so the narrow core lands on top of it.
        g.setColour (withAlphaFraction (glow, alpha * 0.12f));
        roundstroke::stroke (g, path, glowWidth);
    }
    if (alpha * 0.7f > 0.0005f)
    {
        g.setColour (withAlphaFraction (core, alpha * 0.7f));
        roundstroke::stroke (g, path, coreWidth);
    }
}

// Same two passes and thresholds as strokeGlowPath, but with the framework's plain line drawing in
// place of roundstroke.
void drawGlowLine (juce::Graphics& g, juce::Line<float> line, juce::Colour core, float coreWidth, juce::Colour glow, float glowWidth,
                   float alpha)
{
    if (alpha * 0.12f > 0.0005f)
    {
        g.setColour (withAlphaFraction (glow, alpha * 0.12f));
        g.drawLine (line, glowWidth);
    }
    if (alpha * 0.7f > 0.0005f)
    {
        g.setColour (withAlphaFraction (core, alpha * 0.7f));
        g.drawLine (line, coreWidth);
    }
}
// The path lies wholly inside the reduced clip (its bounds hold its control
// points), and where the old clip's edge cut it that edge still cuts it, so
// the edge table holds the same levels on the rows and columns that show.
void fillWithinBounds (juce::Graphics& g, const juce::Path& path)
{
    juce::Graphics::ScopedSaveState save (g);
    // The bounds are expanded by one pixel so antialiased edge pixels just outside them are kept.
    // When the reduced clip is empty, reduceClipRegion returns false and nothing is filled.
    if (g.reduceClipRegion (path.getBounds().getSmallestIntegerContainer().expanded (1)))
        g.fillPath (path);
}

void strokeWithinBounds (juce::Graphics& g, const juce::Path& path, juce::Path& outline, juce::Colour colour, float width)
{
    roundstroke::makeOutline (path, width, g.getInternalContext().getPhysicalPixelScaleFactor(), outline);
    g.setColour (colour);
    // fillWithinBounds fills with the current colour, so the colour must be set first.
    fillWithinBounds (g, outline);
}
} // namespace scopelayerdraw
