/*
 * Draws the plot's measuring surface. Layers go bottom to top: the harmonics glow, the frequency
 * and dB grid with its rounded outline, and the axis labels, which are cached in one plot-sized
 * image. The spectrum trace is drawn over them. followHarmonics copies the analyzer's harmonics
 * path and level into shownHarmonics, and the glow reads only that copy. drawLabelLayer rebuilds
 * its image only when the plot, source, EQ state, sample rate or image scale differ from the
 * values it last stored. drawScreenGrid likewise keeps its stroked outline until the plot or pixel
 * scale changes.
 */
#include "gui/scope/ScopePanel.h"

#include "gui/foundation/ArtworkCache.h"
#include "gui/foundation/RoundStroke.h"
#include "gui/foundation/ThemeColours.h"
#include "gui/foundation/UiFonts.h"
#include "gui/scope/ScopeColours.h"

#include <cmath>

// The measuring surface: harmonics glow, frequency and dB grid, axis labels
// (rendered once into the label layer) and the analyzer trace.

using scopecolour::withAlphaFraction;

namespace
{
constexpr juce::uint8 minorAlpha = 0x11, majorAlpha = 0x1f, zeroAlpha = 0x2b;
constexpr float minorLines[] { 30, 40, 60, 70, 80, 90, 300, 400, 600, 700, 800, 900, 3000, 4000, 6000, 7000, 8000, 9000 };
constexpr float majorLines[] { 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000 };

// Maps a frequency to a pixel column on a log scale from 20 Hz to fMax, clamping first. For
// example, with fMax 20000 and a 301-px-wide plot, 200 Hz gives t = 1/3, which lands at
// plot.getX() + 100.
int columnOf (float f, juce::Rectangle<int> plot, float fMax)
{
    const auto t = (std::log10 (juce::jlimit (20.0f, fMax, f)) - std::log10 (20.0f)) / (std::log10 (fMax) - std::log10 (20.0f));
    return plot.getX() + (int) std::round (t * (float) (plot.getWidth() - 1));
}

// Maps a dB value, clamped to [lo, hi], to a row measured up from the bottom. For example, -40 dB
// on the -80..0 scale in a 200-px plot is 100 px above the bottom.
int dbRow (float db, float lo, float hi, juce::Rectangle<int> plot)
{
    const auto h = (float) plot.getHeight();
    return (int) std::round ((float) plot.getBottom() - (juce::jlimit (lo, hi, db) - lo) / (hi - lo) * h);
}

// Makes fourteen text passes: a dark shadow one pixel down, eight faint passes two pixels out,
// four stronger passes one pixel out, and then the brightened text on top.
void drawGlowLabel (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> box, juce::Justification justification,
                    juce::Colour colour)
{
    auto pass = [&] (juce::Colour c, int dx, int dy) {
        g.setColour (c);
        g.drawFittedText (text, box.translated (dx, dy), justification, 1);
    };
    pass (juce::Colours::black.withAlpha ((juce::uint8) 0x8c), 0, 1);
    const auto wide = colour.withAlpha ((juce::uint8) 0x1a);
    for (auto [dx, dy] : { std::pair { 2, 0 }, { -2, 0 }, { 0, 2 }, { 0, -2 }, { 2, 2 }, { -2, 2 }, { 2, -2 }, { -2, -2 } })
        pass (wide, dx, dy);
    const auto near = colour.withAlpha ((juce::uint8) 0x2e);
    for (auto [dx, dy] : { std::pair { 1, 0 }, { -1, 0 }, { 0, 1 }, { 0, -1 } })
        pass (near, dx, dy);
    pass (colour.brighter (0.45f).withAlpha ((juce::uint8) 0xf2), 0, 0);
}

// Strokes the path three times, from wide and faint to thin and full. With width 1.65 and
// intensity 0.62, the widths are 6.6, 4.29 and 1.65 and the alphas are about 0.11, 0.17 and 0.62.
void strokePhosphorTrace (juce::Graphics& g, const juce::Path& path, juce::Colour colour, float intensity, float width)
{
    const auto c = juce::jlimit (0.0f, 1.0f, intensity);
    // Width is kept at 0.1 or more, and the halo extras are clamped to 2..6 and 1..3, so thin or
    // thick traces keep a bounded glow.
    width = juce::jmax (width, 0.1f);
    const auto wide = juce::jlimit (2.0f, 6.0f, 3.0f * width);
    const auto mid = juce::jlimit (1.0f, 3.0f, 1.6f * width);
    auto stroke = [&] (float w, float alpha) {
        g.setColour (withAlphaFraction (colour, alpha));
        g.strokePath (path, juce::PathStrokeType (w, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    };
    stroke (width + wide, 0.18f * c);
    stroke (width + mid, 0.28f * c);
    stroke (width, c);
}

// Returns a copy, so the caller's path is left as it was. The copy is extended to the plot's
// bottom-right and bottom-left corners, and closeSubPath joins it back to the start of its last
// sub-path, giving a fill area under the curve.
juce::Path closedAlongBottom (const juce::Path& path, juce::Rectangle<int> plot)
{
    auto closed = path;
    closed.lineTo ((float) plot.getRight(), (float) plot.getBottom());
    closed.lineTo ((float) plot.getX(), (float) plot.getBottom());
    closed.closeSubPath();
    return closed;
}
} // namespace

// The glow follows the analyzer's harmonics on every second step of the
// running timer: a faint layer under the grid, smoothed over several steps
// already, whose underlay (the glow, the grid and the labels) the frame
// then takes from its base on the steps between. A stopped timer moves
// nothing, so every paint takes them.
void ScopePanel::followHarmonics()
{
    constexpr juce::int64 glowSteps = 2;
    auto& shown = shownHarmonics;
    // Returns early on steps where inStepGroupOf reports the shown step in the current group of
    // glowSteps. When it does not return, timerSteps is recorded so the next check measures from
    // this step.
    if (inStepGroupOf (shown.step, glowSteps))
        return;
    shown.step = timerSteps;
    const auto& path = analyzer.getHarmonicsPath();
    const auto level = analyzer.getHarmonicsLevel();
    // version only goes up when the path or the level really changed, so an unchanged glow leaves
    // it as it was.
    if (level == shown.level && path == shown.path)
        return;
    shown.path = path;
    shown.level = level;
    ++shown.version;
}

bool ScopePanel::isHarmonicsGlowShown() const
{
    // Levels of 0.01 or lower count as silent, so a faint leftover path draws nothing.
    return ! shownHarmonics.path.isEmpty() && shownHarmonics.level > 0.01f;
}

// The Mic Pre harmonics glow lies under the grid lines.
void ScopePanel::drawHarmonicsGlow (juce::Graphics& g, juce::Rectangle<int> plot) const
{
    if (plot.getWidth() <= 0 || plot.getHeight() <= 0 || ! isHarmonicsGlowShown())
        return;

    juce::Graphics::ScopedSaveState save (g);
    g.reduceClipRegion (plot);
    const auto& harmonics = shownHarmonics.path;
    // Alpha rises with level but is capped at 0.2. For example, level 1 gives 0.1, and any level
    // of 2 or more gives 0.2.
    const auto a = juce::jmin (0.2f, shownHarmonics.level * 0.1f);
    g.setColour (withAlphaFraction (ThemeColours::orange, a));
    roundstroke::stroke (g, harmonics, 4.0f);
    g.setOpacity (0.6f * a);
    g.fillPath (closedAlongBottom (harmonics, plot));
    g.setOpacity (1.0f);
}

// Order matters: the glow goes first so the grid lines and labels are painted over it.
void ScopePanel::drawGlowUnderlay (juce::Graphics& g)
{
    drawHarmonicsGlow (g, plotArea);
    drawScreenGrid (g, plotArea);
    drawLabelLayer (g);
}

// Only the grid: it changes with the plot, the source, the EQ scale and the
// rate, so paint keeps it in the screen surface (ScopePanelPaint.cpp).
void ScopePanel::drawScreenGrid (juce::Graphics& g, juce::Rectangle<int> plot) const
{
    if (plot.getWidth() <= 0 || plot.getHeight() <= 0)
        return;

    juce::Graphics::ScopedSaveState save (g);
    g.reduceClipRegion (plot);
    const auto accent = accentColour();

    // When sampleRate is zero or less, fMax falls back to 20 kHz. For example, 16 kHz gives fMax
    // 8000, so the 9000, 10000 and 20000 lines are skipped.
    const auto fMax = sampleRate > 0.0 ? (float) juce::jmin (sampleRate / 2.0, 20000.0) : 20000.0f;
    auto frequencyLine = [&] (float f, juce::uint8 alpha) {
        if (f > fMax)
            return;
        g.setColour (accent.withAlpha (alpha));
        g.fillRect (columnOf (f, plot, fMax), plot.getY(), 1, plot.getHeight());
    };
    for (auto f : minorLines)
        frequencyLine (f, minorAlpha);
    for (auto f : majorLines)
        frequencyLine (f, majorAlpha);

    auto dbLine = [&] (int row, juce::uint8 alpha) {
        g.setColour (accent.withAlpha (alpha));
        g.fillRect (plot.getX(), row, plot.getWidth(), 1);
    };
    if (eqState.on)
    {
        for (auto db : { -6.0f, 6.0f })
            dbLine (dbRow (db, -18.0f, 18.0f, plot), minorAlpha);
        for (auto db : { -12.0f, 12.0f })
            dbLine (dbRow (db, -18.0f, 18.0f, plot), majorAlpha);
        // This row is the 0 dB line of the ±18 scale, the same row dbRow(0, -18, 18) gives.
        dbLine ((int) std::round ((float) plot.getBottom() - 0.5f * (float) plot.getHeight()), zeroAlpha);
    }
    else
    {
        for (auto db : { -20.0f, -60.0f })
            dbLine (dbRow (db, -80.0f, 0.0f, plot), minorAlpha);
        dbLine (dbRow (-40.0f, -80.0f, 0.0f, plot), majorAlpha);
        dbLine (dbRow (0.0f, -80.0f, 0.0f, plot), zeroAlpha);
    }

    // The framework's rounded-rectangle stroke, its outline made once.
    const auto pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // The stroked outline is rebuilt only when the plot or the physical pixel scale changes. The
    // 0.5 offsets and the width minus one keep the 1-px stroke on pixel centres inside the plot.
    if (gridOutline.plot != plot || gridOutline.pixelScale != pixelScale)
    {
        juce::Path outline;
        outline.addRoundedRectangle ((float) plot.getX() + 0.5f, (float) plot.getY() + 0.5f, (float) juce::jmax (plot.getWidth() - 1, 0),
                                     (float) juce::jmax (plot.getHeight() - 1, 0), 11.5f);
        juce::PathStrokeType (1.0f).createStrokedPath (gridOutline.stroke, outline, {}, pixelScale);
        gridOutline.plot = plot;
        gridOutline.pixelScale = pixelScale;
    }
    g.setColour (accent.withAlpha (zeroAlpha));
    g.fillPath (gridOutline.stroke);
}

void ScopePanel::renderAxisLabels (juce::Graphics& g) const
{
    g.setFont (makeMonoFont (14.0f, true));
    // Draws in zero-origin coordinates because the target is the plot-sized layer image, not the
    // component.
    const auto plot = plotArea.withZeroOrigin();
    const auto accent = accentColour();
    // Label scale top: half the sample rate, capped at 20 kHz and never below 2 kHz. For example,
    // 8 kHz gives 4000, so only the 50, 200 and 1k labels are drawn.
    const auto fL = (float) juce::jlimit (2000.0, 24000.0, juce::jmin (sampleRate > 0.0 ? sampleRate / 2.0 : 24000.0, 20000.0));

    const std::pair<float, const char*> frequencyLabels[] { { 50.0f, "50" }, { 200.0f, "200" }, { 1000.0f, "1k" },
                                                             { 5000.0f, "5k" }, { 20000.0f, "20k" } };
    for (const auto& [f, text] : frequencyLabels)
    {
        if (f > fL)
            continue;
        const auto t = juce::jlimit (0.0f, 1.0f, (std::log10 (juce::jlimit (20.0f, fL, f)) - std::log10 (20.0f))
                                                     / (std::log10 (fL) - std::log10 (20.0f)));
        auto cx = plot.getX() + (int) std::round ((float) (plot.getWidth() - 1) * t);
        // Keeps each label centre at least 20 px from both side edges. The jmax stops the limits
        // from crossing on plots narrower than 40 px.
        cx = juce::jlimit (plot.getX() + 20, juce::jmax (plot.getX() + 20, plot.getRight() - 20), cx);
        drawGlowLabel (g, text, { cx - 25, plot.getBottom() - 20, 50, 18 }, juce::Justification::centred, accent);
    }

    const auto eqOn = eqState.on;
    const auto lo = eqOn ? -18.0f : -80.0f, hi = eqOn ? 18.0f : 0.0f;
    const auto colour = eqOn ? ThemeColours::orange : accent;
    const std::pair<float, const char*> eqLabels[] { { 12.0f, "+12" }, { 0.0f, "0" }, { -12.0f, "-12" } };
    const std::pair<float, const char*> analyzerLabels[] { { 0.0f, "0" }, { -20.0f, "-20" }, { -40.0f, "-40" }, { -60.0f, "-60" } };

    auto dbLabel = [&] (float db, const char* text) {
        // The -9 centres the 18-px box on the grid row. The clamp keeps the box inside the plot,
        // at least 21 px above the bottom edge.
        auto yL = dbRow (db, lo, hi, plot) - 9;
        yL = juce::jlimit (plot.getY() + 4, juce::jmax (plot.getY() + 4, plot.getBottom() - 21), yL);
        drawGlowLabel (g, text, { plot.getX() + 10, yL, 44, 18 }, juce::Justification::centredLeft, colour);
    };
    if (eqOn)
        for (const auto& [db, text] : eqLabels)
            dbLabel (db, text);
    else
        for (const auto& [db, text] : analyzerLabels)
            dbLabel (db, text);
}

void ScopePanel::drawLabelLayer (juce::Graphics& g)
{
    // The layer is stale when it was never made or when any input of renderAxisLabels differs from
    // what was last stored. Sample rate is compared with a 0.001 tolerance rather than exactly.
    const auto stale = staticLayerImage.isNull() || staticLayerPlot != plotArea || staticLayerSource != analyzerSource
                       || staticLayerEqOn != eqState.on || std::abs (staticLayerSampleRate - sampleRate) > 0.001
                       || staticLayerScale != imageScale;
    if (stale)
    {
        staticLayerImage = devicescale::makeImage (juce::Image::ARGB, plotArea.getWidth(), plotArea.getHeight(), imageScale, true);
        juce::Graphics lg (staticLayerImage);
        devicescale::beginDrawing (lg, imageScale);
        renderAxisLabels (lg);
        staticLayerPlot = plotArea;
        staticLayerSource = analyzerSource;
        staticLayerEqOn = eqState.on;
        staticLayerSampleRate = sampleRate;
        staticLayerScale = imageScale;
    }
    // The labels lie in the left and bottom strips; the rest of the layer is
    // transparent, so only those strips are blitted.
    juce::RectangleList<int> strips;
    // 58 px covers the dB labels, which are drawn from x 10 to 54. The bottom 24 px covers the
    // frequency labels, which start 20 px above the bottom.
    strips.add (plotArea.withZeroOrigin().withWidth (juce::jmin (plotArea.getWidth(), 58)));
    strips.add (plotArea.withZeroOrigin().withTrimmedTop (juce::jmax (0, plotArea.getHeight() - 24)));
    blendPictureOnScreen (g, staticLayerImage, strips, 1.0f);
}

void ScopePanel::drawSpectrumTrace (juce::Graphics& g, juce::Rectangle<int> plot) const
{
    const auto& path = analyzer.getSpectrumPath();
    if (plot.isEmpty() || path.isEmpty())
        return;

    juce::Graphics::ScopedSaveState save (g);
    g.reduceClipRegion (plot);
    // Both gradients run horizontally across the plot at its vertical middle, so colour changes
    // with frequency only.
    const auto m = (float) plot.getY() + (float) plot.getHeight() / 2.0f;
    const auto left = (float) plot.getX(), right = (float) plot.getRight();

    g.setGradientFill (juce::ColourGradient (ThemeColours::teal, left, m, juce::Colour (0xfff06a00), right, m, false));
    g.setOpacity (0.13f);
    roundstroke::stroke (g, path, 6.2f);
    g.setOpacity (1.0f);

    strokePhosphorTrace (g, path, accentColour(), 0.62f, 1.65f);

    {
        // The scoped state limits the small translation to this ghost stroke, so the fill below is
        // not shifted.
        juce::Graphics::ScopedSaveState ghost (g);
        g.setColour (accentColour().withAlpha ((juce::uint8) 0x59));
        g.addTransform (juce::AffineTransform::translation (0.6f, 0.4f));
        roundstroke::stroke (g, path, 3.0f);
    }

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xf200a896), left, m, juce::Colour (0xf2f08530), right, m, false));
    g.setOpacity (0.042f);
    g.fillPath (closedAlongBottom (path, plot));
    g.setOpacity (1.0f);
}
