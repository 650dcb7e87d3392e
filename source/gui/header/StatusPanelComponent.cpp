/*
 * Turns per-tick peak levels into a headroom readout, a latched CLIP state and a colour, and
 * paints them on a retro screen. pushLevel updates the shared state (smoothedDb, clipLatched,
 * clipHoldRemaining) and repaints only the text rectangles, and only when what is shown has
 * changed. paint takes one of two routes. When a backdrop is installed, the device scale is whole,
 * boot is over and the screen is big enough, it reuses kept layers and redraws only the text
 * reach. Otherwise it draws every layer. A 30 Hz timer repaints during the 0.55 s boot static.
 */
#include "gui/header/StatusPanelComponent.h"

#include "dsp/core/Decibels.h"
#include "gui/foundation/ArtworkCache.h"
#include "gui/foundation/EnvironmentSettings.h"
#include "gui/foundation/GuiClock.h"
#include "gui/foundation/RetroScreenPainter.h"
#include "gui/foundation/ThemeColours.h"

#include <cmath>

namespace
{
const juce::Colour clipRed (0xffff503c);
const juce::Colour warm (0xfff08530);

// Holds 0.18 for the first 0.18 s, then falls linearly to zero at 0.55 s; at t = 0.365 the factor
// is 1 - 0.185 / 0.37 = 0.5, giving 0.09.
float bootOpacity (double t) { return t < 0.18 ? 0.18f : 0.18f * juce::jlimit (0.0f, 1.0f, (float) (1.0 - (t - 0.18) / 0.37)); }
} // namespace

// Read once from the environment at construction; the defaults are an over above -0.1 dBFS and a
// hold of 1500 ms.
StatusPanelComponent::StatusPanelComponent()
    : clipThresholdDb (envFloat ("KD_STATUS_CLIP_DB", -0.1f)),
      clipHoldMs (envFloat ("KD_STATUS_CLIP_HOLD_MS", 1500.0f))
{
    // Stays non-opaque until setBackdropPainter installs a painter, because the parent must show
    // through otherwise.
    setOpaque (false);
    bootStartSeconds = GuiClock::nowSeconds();
    // The boot runs only when KD_SCREEN_BOOT is not 0 and safe mode is off; 1000 / 30 gives a 33
    // ms tick.
    booting = envInt ("KD_SCREEN_BOOT", 1) != 0 && envInt ("KD_SAFE_MODE", 0) == 0;
    if (booting)
        startTimer (1000 / 30);
}

StatusPanelComponent::~StatusPanelComponent() { stopTimer(); }

void StatusPanelComponent::pushLevel (float peak, float dt)
{
    // The shown state is captured before the update so that the repaint below fires only when
    // CLIP, the figure or its colour actually changes.
    const auto clipBefore = showsClip();
    const auto figureBefore = shownFigure();
    const auto colourBefore = getDisplayColour();
    // Silence at or below 1e-10 maps to -100 dB, the same floor smoothedDb starts from.
    const auto db = peak > 1e-10f ? dspcore::gainToDecibels (peak, -200.0f) : -100.0f;
    // One-pole smoothing with a fast rise and a slow fall, applied per push regardless of dt. From
    // -20 dB, a -6 dB push gives 0.08 x -6 + 0.92 x -20 = -18.88.
    const auto a = db > smoothedDb ? 0.92f : 0.985f;
    smoothedDb = (1.0f - a) * db + a * smoothedDb;
    // Overs are judged on the raw peak, not the smoothed one, and each over restarts the full
    // hold.
    if (db > clipThresholdDb)
    {
        clipLatched = true;
        clipHoldRemaining = clipHoldMs / 1000.0;
    }
    // The hold counts down in seconds of dt, including on the push that set it, so with the
    // default and dt 0.02 it starts at 1.48 s.
    if (clipLatched && clipHoldRemaining > 0.0)
    {
        clipHoldRemaining -= dt;
        if (clipHoldRemaining <= 0.0)
            clipLatched = false;
    }
    // The figure (or CLIP) and its colour are all the screen shows of the
    // level, inside their rectangles.
    if (showsClip() != clipBefore || shownFigure() != figureBefore || getDisplayColour() != colourBefore)
        for (const auto& r : textReach (textLayout (screenArea())))
            repaint (r);
}

void StatusPanelComponent::mouseDown (const juce::MouseEvent&)
{
    // Clears only the latch; CLIP still shows while smoothedDb is at or above 0 dB.
    clipLatched = false;
    clipHoldRemaining = 0.0;
    repaint();
}

void StatusPanelComponent::timerCallback()
{
    // paintContent may already have ended the boot, so the timer just stops here.
    if (! booting)
    {
        stopTimer();
        return;
    }
    // After 0.55 s the boot ends, and one more repaint draws the screen without static.
    if (GuiClock::nowSeconds() - bootStartSeconds >= 0.55)
    {
        booting = false;
        stopTimer();
    }
    repaint();
}

juce::String StatusPanelComponent::getDisplayText() const
{
    if (showsClip())
        return "CLIP";
    const auto figure = shownFigure();
    // Not in CLIP, -smoothedDb is positive, so the figure always gets a plus sign. The -100 dB
    // floor shows as "+99.9 dB" because of the cap.
    return "+" + juce::String (figure.chars.data(), figure.length) + " dB";
}

// The headroom to a tenth of a dB, as the figure shows it; empty while the
// screen shows CLIP.
dspcore::FixedText StatusPanelComponent::shownFigure() const
{
    // The 99.9 cap keeps the figure to at most two integer digits.
    return showsClip() ? dspcore::FixedText {} : dspcore::writeFixedText ((double) juce::jmin (-smoothedDb, 99.9f), 1);
}

juce::Colour StatusPanelComponent::getDisplayColour() const
{
    // Colour bands: CLIP is red; under 3 dB of headroom is warm; 3 to 6 dB (for example 4.5) is
    // teal mixed 30% toward warm; anything else is the phosphor colour.
    if (showsClip())
        return clipRed;
    const auto headroom = -smoothedDb;
    if (headroom < 3.0f)
        return warm;
    if (headroom < 6.0f)
        return ThemeColours::teal.interpolatedWith (warm, 0.3f);
    return ScreenStyle().phosphor;
}

void StatusPanelComponent::setBackdropPainter (std::function<void (juce::Graphics&)> painter)
{
    backdropPainter = std::move (painter);
    // Installing or removing a painter flips opacity and drops the kept pictures, since they
    // contain the backdrop.
    setOpaque (backdropPainter != nullptr);
    backdropChanged();
    repaint();
}

// Kept layers may hold colours from the old look and feel, so they are discarded.
void StatusPanelComponent::lookAndFeelChanged() { backdropChanged(); }

juce::Rectangle<float> StatusPanelComponent::screenArea() const
{
    // Insets 6 px left and right and 4 px top and bottom, clamped to zero for tiny components.
    return { 6.0f, 4.0f, (float) juce::jmax (0, getWidth() - 12), (float) juce::jmax (0, getHeight() - 8) };
}

StatusPanelComponent::TextLayout StatusPanelComponent::textLayout (juce::Rectangle<float> area)
{
    const auto c = screenFrameFor (area, ScreenStyle()).content;
    TextLayout layout;
    // Inner height o = content height - 10. With content 50 px high, o = 40: valueSize 19.2,
    // captionSize 10 clamped to 12, gap 2.4.
    const auto o = juce::jmax (0.0f, c.getHeight() - 10.0f);
    layout.valueSize = juce::jlimit (16.0f, 27.0f, o * 0.48f);
    layout.captionSize = juce::jlimit (12.0f, 18.0f, o * 0.25f);
    const auto gap = juce::jlimit (2.0f, 4.0f, o * 0.06f);
    const auto width = juce::jmax (0.0f, c.getWidth() - 10.0f);
    layout.box = { c.getX() + 5.0f, c.getY() + 5.0f, width, o };
    layout.boxCorner = juce::jlimit (2.0f, 5.0f, o * 0.08f);
    // The +4 covers the 2 px padding on each line, so the block is centred in the box. In the
    // example, (40 - 37.6) / 2 puts it 1.2 px below the box top.
    const auto top = c.getY() + 5.0f + (o - (layout.valueSize + layout.captionSize + gap + 4.0f)) / 2.0f;
    layout.value = { c.getX() + 5.0f, top, width, layout.valueSize + 2.0f };
    layout.caption = { c.getX() + 5.0f, top + layout.valueSize + 2.0f + gap, width, layout.captionSize + 2.0f };
    return layout;
}

// What the figure and its caption can touch: each is drawn clipped to its
// rectangle rounded to whole pixels.
juce::RectangleList<int> StatusPanelComponent::textReach (const TextLayout& layout)
{
    juce::RectangleList<int> reach;
    for (const auto& r : { layout.value, layout.caption })
        reach.add ({ juce::roundToInt (r.getX()), juce::roundToInt (r.getY()), juce::roundToInt (r.getWidth()), juce::roundToInt (r.getHeight()) });
    return reach;
}

bool StatusPanelComponent::drawsScreen (juce::Rectangle<float> area) const
{
    // Mirrors the size checks in paint and paintContent, so the cached route is used only when the
    // full screen would be drawn.
    return getWidth() >= 20 && getHeight() >= 20 && area.getWidth() >= 30.0f && area.getHeight() >= 20.0f;
}

// Only the figure and its caption change while the editor is open, inside
// their rectangles. With the backdrop known (the screen is then opaque) the
// rest is kept at a whole-number device scale (ReachArtwork): under the
// text lie the backdrop, the frame and the box; over it the scanlines and
// the glass. The boot animation draws everything.
void StatusPanelComponent::paint (juce::Graphics& g)
{
    const auto area = screenArea();
    const auto scale = ArtworkCache::wholeDeviceScale (g);
    // A scale of zero means the device scale is not whole, so the kept pixels could not line up
    // and everything is drawn instead.
    if (scale != 0 && backdropPainter != nullptr && ! booting && drawsScreen (area))
    {
        paintOverFixedLayers (g, area, scale);
        return;
    }
    if (backdropPainter != nullptr)
        paintBackdrop (g);
    // Below 20 px only the backdrop, if any, is drawn.
    if (getWidth() < 20 || getHeight() < 20)
        return;
    paintContent (g, area);
    paintGlass (g, area);
}

void StatusPanelComponent::paintBackdrop (juce::Graphics& g) const
{
    // The saved state keeps the painter's clip, transform and colour from leaking into the layers
    // drawn after it.
    juce::Graphics::ScopedSaveState saved (g);
    backdropPainter (g);
}

void StatusPanelComponent::paintOverFixedLayers (juce::Graphics& g, juce::Rectangle<float> area, int scale)
{
    const auto layout = textLayout (area);
    const auto glass = screenFrameFor (area, ScreenStyle()).glass;
    // The first painter builds what lies under the text (backdrop, frame, box) and the second
    // builds what lies over it (scanlines, glass).
    fixedLayers.refresh (getBounds(), scale, [this, &area, &layout] (juce::Graphics& lg) {
        paintBackdrop (lg);
        paintFrameAndBox (lg, area, layout);
    }, [this, &area, &glass] (juce::Graphics& lg) {
        drawScanlinesAndNoise (lg, glass, ScreenStyle());
        paintGlass (lg, area);
    });
    // Within the text reach the text is drawn and then the scanlines and glass are drawn over it
    // again, so it matches the kept overlay around it.
    fixedLayers.paint (g, textReach (layout), [&] (juce::Graphics& rg) {
        paintTexts (rg, layout);
        drawScanlinesAndNoise (rg, glass, ScreenStyle());
        paintGlass (rg, area);
    });
}

void StatusPanelComponent::paintFrameAndBox (juce::Graphics& g, juce::Rectangle<float> area, const TextLayout& layout) const
{
    drawScreenFrame (g, area, ScreenStyle());
    // A faint box, about 8% black, sits behind the text.
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 20));
    g.fillRoundedRectangle (layout.box, layout.boxCorner);
}

void StatusPanelComponent::paintTexts (juce::Graphics& g, const TextLayout& layout) const
{
    const auto colour = getDisplayColour();
    drawScreenText (g, layout.value, getDisplayText(), layout.valueSize, colour);
    drawScreenLabel (g, layout.caption, "HEADROOM", layout.captionSize, juce::Justification::centred, colour.withAlpha ((juce::uint8) 191));
}

void StatusPanelComponent::paintContent (juce::Graphics& g, juce::Rectangle<float> area)
{
    const ScreenStyle style;
    // Too small for a frame, so the area gets only a flat rounded fill.
    if (area.getWidth() < 30.0f || area.getHeight() < 20.0f)
    {
        g.setColour (style.screenBottom);
        g.fillRoundedRectangle (area, 2.0f);
        return;
    }
    const auto layout = textLayout (area);
    paintFrameAndBox (g, area, layout);
    paintTexts (g, layout);
    const auto glass = screenFrameFor (area, style).glass;
    drawScanlinesAndNoise (g, glass, style);

    if (booting)
    {
        const auto now = GuiClock::nowSeconds();
        const auto t = now - bootStartSeconds;
        // Ending the boot here lets a late paint stop the static even before the timer sees the
        // deadline.
        if (t >= 0.55)
            booting = false;
        else
            drawScreenStatic (g, glass, bootOpacity (t), now);
    }
}

void StatusPanelComponent::paintGlass (juce::Graphics& g, juce::Rectangle<float> a) const
{
    juce::Graphics::ScopedSaveState saved (g);
    juce::Path clip;
    clip.addRoundedRectangle (a, 2.5f);
    g.reduceClipRegion (clip);

    // The glass strengths are read from the environment on every paint and clamped to fixed
    // ranges.
    const auto topA = juce::jlimit (0.035f, 0.14f, envFloat ("KD_STATUS_GLASS_TOP_A", 0.075f));
    const auto topH = juce::jlimit (0.14f, 0.26f, envFloat ("KD_STATUS_GLASS_TOP_H", 0.2f));
    const auto diagA = juce::jlimit (0.015f, 0.08f, envFloat ("KD_STATUS_GLASS_DIAG_A", 0.04f));
    // Depth of the top sheen: with height 40 and topH 0.2, u = 2.56 px.
    const auto u = topH * a.getHeight() * 0.32f;
    const auto x = a.getX(), y = a.getY(), w = a.getWidth(), h = a.getHeight();

    juce::Path sheen;
    sheen.startNewSubPath (x + 0.08f * w, y);
    sheen.cubicTo (x + 0.3f * w, y + 0.1f * u, x + 0.7f * w, y + 0.06f * u, a.getRight() - 0.08f * w, y);
    sheen.lineTo (a.getRight() - 0.14f * w, y + 0.78f * u);
    sheen.cubicTo (x + 0.65f * w, y + 0.98f * u, x + 0.28f * w, y + 0.92f * u, x + 0.12f * w, y + 0.68f * u);
    sheen.closeSubPath();
    juce::ColourGradient sheenFill (juce::Colours::white.withAlpha (topA * 0.34f), a.getCentreX(), y, juce::Colour (0x00ffffff),
                                    a.getCentreX(), y + u, false);
    sheenFill.addColour (0.55, juce::Colours::white.withAlpha (topA * 0.06f));
    g.setGradientFill (sheenFill);
    g.fillPath (sheen);

    // A soft elliptical highlight covers 70% of the width and 25% of the height near the upper
    // left, fading radially.
    const juce::Rectangle<float> d (x + 0.07f * w, y + 0.08f * h, 0.7f * w, 0.25f * h);
    juce::ColourGradient diag (juce::Colours::white.withAlpha (diagA * 0.16f), d.getX() + 0.22f * d.getWidth(), d.getY() + 0.44f * d.getHeight(),
                               juce::Colour (0x00ffffff), d.getRight(), d.getBottom(), true);
    diag.addColour (0.42, juce::Colours::white.withAlpha (diagA * 0.035f));
    g.setGradientFill (diag);
    g.fillEllipse (d);

    // The rim: a dark outline, a faint inner white line, a 2.5 px shadow along the top and a faint
    // highlight along the bottom.
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 28));
    g.drawRoundedRectangle (a, 2.5f, 1.0f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 8));
    g.drawRoundedRectangle (x + 1.2f, y + 1.2f, juce::jmax (0.0f, w - 2.4f), juce::jmax (0.0f, h - 2.4f), 2.0f, 0.7f);
    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha ((juce::uint8) 14), 0.0f, y, juce::Colours::transparentBlack, 0.0f,
                                             y + 2.5f, false));
    g.fillRoundedRectangle (x, y - 0.5f, w, 3.5f, 2.5f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 5));
    g.drawLine (x + 3.5f, a.getBottom() - 1.0f, a.getRight() - 3.5f, a.getBottom() - 1.0f, 0.9f);
}
