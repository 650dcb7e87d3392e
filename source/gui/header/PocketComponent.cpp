/*
 * Lays out and paints the header pocket: a channel-mode rocker, a processing-mode rocker and a
 * small screen stacked in a recessed bay, with user actions forwarded through the pocket's own
 * callbacks. resized computes nested areas in layoutRows, which shrinks the gaps, padding, screen
 * and rockers when the bay is short. It stores the results that paint and paintDebug reuse.
 * setChannelMode and setScreenLines push state into the screen and repaint only on change, adding
 * a timed overlay when the channel mode flips. A layout with any negative area is painted only as
 * an outline.
 */
#include "gui/header/PocketComponent.h"

#include "gui/foundation/EnvironmentSettings.h"
#include "gui/foundation/GuiClock.h"
#include "gui/foundation/ThemeColours.h"

namespace
{
juce::Colour withSaturationAndBrightness (juce::Colour c, float saturation, float brightness)
{
    return c.withSaturation (saturation).withBrightness (brightness);
}

// Draws the recessed well behind one row, skipped under 8×6 px. The corner is 35% of the height
// kept within 4..8; a 20 px height gives 7.
void drawPocketWell (juce::Graphics& g, juce::Rectangle<float> r)
{
    if (r.getWidth() < 8.0f || r.getHeight() < 6.0f)
        return;
    const auto corner = juce::jlimit (4.0f, 8.0f, r.getHeight() * 0.35f);
    g.setColour (juce::Colour (0xb891969a));
    g.fillRoundedRectangle (r, corner);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 36));
    g.drawRoundedRectangle (r, corner, 1.0f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 13));
    g.drawRoundedRectangle (r.reduced (0.8f), corner - 0.8f, 0.8f);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 26));
    g.drawLine (r.getX() + 2.0f, r.getY() + 1.0f, r.getRight() - 2.0f, r.getY() + 1.0f, 1.0f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 10));
    g.drawLine (r.getX() + 2.0f, r.getBottom() - 1.0f, r.getRight() - 2.0f, r.getBottom() - 1.0f, 1.0f);
}

// Used by layoutRows to mark the layout invalid when any area came out with a negative width or
// height.
bool hasNegativeSize (std::initializer_list<juce::Rectangle<int>> rects)
{
    for (const auto& r : rects)
        if (r.getWidth() < 0 || r.getHeight() < 0)
            return true;
    return false;
}
} // namespace

PocketComponent::PocketComponent()
{
    channelRocker.leftLabel = "MONO";
    channelRocker.rightLabel = "STEREO";
    // Both sides of the channel rocker share one colour, while the mode rocker colours LIVE and
    // POST differently.
    channelRocker.leftColour = channelRocker.rightColour = withSaturationAndBrightness (ThemeColours::teal, 0.62f, 0.88f);
    modeRocker.leftLabel = "LIVE";
    modeRocker.rightLabel = "POST";
    modeRocker.indicatorStyle = 1;
    modeRocker.leftColour = withSaturationAndBrightness (ThemeColours::teal, 0.62f, 0.90f);
    modeRocker.rightColour = withSaturationAndBrightness (ThemeColours::orange, 0.70f, 0.92f);
    channelRocker.setTooltip ("Channel mode - Mono sums the input to center; Stereo preserves left/right information.");
    modeRocker.setTooltip ("Processing mode - LIVE is zero-latency tracking; POST enables analysis, lookahead, Harmony, Character, and final-quality processing.");

    // Child events go out only when the matching pocket callback is set, so the pocket works with
    // none installed.
    channelRocker.onChange = [this] (bool mono) { if (onChannelModeChanged) onChannelModeChanged (mono); };
    modeRocker.onChange = [this] (bool live) { if (onProcessingModeChanged) onProcessingModeChanged (live); };
    screen.onClick = [this] { if (onScreenClicked) onScreenClicked(); };

    addAndMakeVisible (channelRocker);
    addAndMakeVisible (modeRocker);
    addAndMakeVisible (screen);
}

void PocketComponent::setChannelMode (bool mono)
{
    // previous lets the overlay run only when the mode actually changes.
    const auto previous = channelModeShown;
    channelModeShown = mono;
    channelRocker.setState (mono);
    const juce::String modeText (mono ? "MONO" : "STEREO");
    // The screen repaints for the mode text only when that text differs.
    if (screen.modeText != modeText)
    {
        screen.modeText = modeText;
        screen.repaint();
    }
    // The overlay is skipped when the mode is unchanged or KD_UI_ANIM is 0; the rocker and screen
    // text above are updated either way.
    if (mono == previous || envInt ("KD_UI_ANIM", 1) == 0)
        return;
    screen.overlayText = mono ? "MODE: MONO" : "MODE: STEREO";
    // Overlay duration comes from KD_MODE_OVERLAY_MS, kept within 300..1400 ms.
    screen.overlayDurationMs = juce::jlimit (300, 1400, envInt ("KD_MODE_OVERLAY_MS", 800));
    screen.overlayStartMs = GuiClock::nowMs();
    screen.startAnimationTimer();
    screen.repaint();
}

void PocketComponent::setScreenLines (const juce::String& first, const juce::String& second)
{
    // Repeated calls with the same two lines cause no repaint.
    if (screen.line1 == first && screen.line2 == second)
        return;
    screen.line1 = first;
    screen.line2 = second;
    screen.repaint();
}

void PocketComponent::resized()
{
    // Rows must be computed before the children are positioned from them.
    layoutRows();
    channelRocker.setBounds (channelRow);
    modeRocker.setBounds (modeRow);
    screen.setBounds (screenRow);
}

void PocketComponent::layoutRows()
{
    boundsArea = getLocalBounds();
    // Areas nest: 6 px in for the frame, 14 more for the bay, then the padding for the inner area.
    frameArea = boundsArea.reduced (6);
    bayArea = frameArea.reduced (14);

    int rocker = 30, screenH = 44, gap = 8, pad = 10;
    // deficit is how far the bay, less 20 px, falls short of 120 px. give() takes from gap, pad,
    // screen and rocker in that order, each up to its limit, until the deficit is covered.
    auto deficit = 120 - juce::jmax (0, bayArea.getHeight() - 20);
    // A halved value appears twice in the stack (two gaps, padding top and bottom, two rockers),
    // so cutting it by n recovers 2n.
    auto give = [&deficit] (int& value, int most, bool halved)
    {
        if (deficit <= 0)
            return;
        const auto taken = juce::jmin (most, halved ? (deficit + 1) / 2 : deficit);
        value -= taken;
        deficit -= halved ? 2 * taken : taken;
    };
    // For a 130 px bay: deficit = 120 - 110 = 10. Gap takes min(4, 5) = 4, leaving 2; pad takes 1,
    // leaving 0; screen and rockers keep 44 and 30.
    give (gap, 4, true);
    give (pad, 4, true);
    give (screenH, 6, false);
    give (rocker, 2, true);

    innerArea = bayArea.reduced (pad);
    auto remaining = innerArea.getHeight();
    // take() deals heights from the top and never more than remains, so a short area ends in
    // zero-height rows rather than overlapping ones.
    auto take = [&remaining] (int wanted) { const auto h = juce::jmin (wanted, remaining); remaining -= h; return h; };
    channelRow = { innerArea.getX(), innerArea.getY(), innerArea.getWidth(), take (rocker) };
    const auto g1 = take (gap);
    modeRow = { innerArea.getX(), channelRow.getBottom() + g1, innerArea.getWidth(), take (rocker) };
    const auto g2 = take (gap);
    screenRow = { innerArea.getX(), modeRow.getBottom() + g2, innerArea.getWidth(), take (screenH) };

    // These stored sizes feed the debug read-out in paintDebug.
    innerHeight = innerArea.getHeight();
    rockerHeight = rocker;
    screenHeight = screenH;
    rowGap = gap;
    innerPad = pad;
    // Any negative area among the nested rectangles and rows flags the layout invalid.
    layoutInvalid = hasNegativeSize ({ boundsArea, frameArea, bayArea, innerArea, channelRow, modeRow, screenRow });
}

void PocketComponent::paint (juce::Graphics& g)
{
    // Nothing is drawn under 10 px in either direction.
    if (getWidth() < 10 || getHeight() < 10)
        return;
    if (layoutInvalid)
    {
        // An invalid layout gets only an outline, with no bezel or wells.
        g.setColour (juce::Colour (0xffff00ff).withAlpha ((juce::uint8) 166));
        g.drawRect (getLocalBounds().reduced (2), 1);
        return;
    }
    paintBezel (g);

    // The inner floor sits 2 px inside the inner area, with a 6 px shade down from its top edge.
    const auto inner = innerArea.reduced (2).toFloat();
    g.setColour (juce::Colour (0x94afb2b6));
    g.fillRoundedRectangle (inner, 8.5f);
    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha ((juce::uint8) 27), 0.0f, inner.getY(),
                                             juce::Colours::transparentBlack, 0.0f, inner.getY() + 6.0f, false));
    g.fillRoundedRectangle (inner, 8.5f);

    // Well insets come from the environment, clamped to 6..12 px across and 5..10 px down.
    const auto px = envIntClamped ("KD_POCKET_BAY_PX", 8, 6, 12);
    const auto py = envIntClamped ("KD_POCKET_BAY_PY", 7, 5, 10);
    for (auto row : { channelRow, modeRow, screenRow })
    {
        drawPocketWell (g, row.reduced (px, py).toFloat());
    }
    paintDebug (g);
}

void PocketComponent::paintBezel (juce::Graphics& g) const
{
    // The bezel reaches 13 px beyond the inner area, cut to the component's bounds, and all its
    // layers are clipped to its rounded shape.
    const auto bezel = innerArea.expanded (13).toFloat().getIntersection (getLocalBounds().toFloat());
    if (bezel.isEmpty())
        return;
    juce::Graphics::ScopedSaveState saved (g);
    juce::Path clip;
    clip.addRoundedRectangle (bezel, 10.0f);
    g.reduceClipRegion (clip);
    g.setColour (juce::Colour (0xffb9bcc0));
    g.fillRoundedRectangle (bezel, 10.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffc4c7ca).withAlpha ((juce::uint8) 71), 0.0f, bezel.getY(),
                                             juce::Colour (0xffacb0b4).withAlpha ((juce::uint8) 71), 0.0f, bezel.getBottom(), false));
    g.fillRoundedRectangle (bezel, 10.0f);
    const auto b = bezel.reduced (1.0f);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 24));
    g.drawLine (b.getX() + 10.0f, b.getY() + 1.0f, b.getRight() - 10.0f, b.getY() + 1.0f, 1.0f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 17));
    g.drawLine (b.getX() + 10.0f, b.getBottom() - 1.0f, b.getRight() - 10.0f, b.getBottom() - 1.0f, 1.0f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 14));
    g.drawRoundedRectangle (b, 9.0f, 1.0f);
}

void PocketComponent::paintDebug (juce::Graphics& g) const
{
    // Shown only with the exact flag set: outlines of the bounds and the three rows, plus the
    // layout sizes written in the screen row.
    if (envFlagExact ("KD_DEBUG_POCKET"))
    {
        g.setColour (juce::Colour (0xff00ffff).withAlpha ((juce::uint8) 115));
        g.drawRect (boundsArea, 1);
        g.setColour (juce::Colour (0xffff00ff).withAlpha ((juce::uint8) 140));
        for (const auto& row : { channelRow, modeRow, screenRow })
            g.drawRect (row, 1);
        g.setColour (juce::Colour (0xffffff00).withAlpha ((juce::uint8) 217));
        g.setFont (juce::Font (10.0f, juce::Font::bold));
        g.drawFittedText ("H=" + juce::String (headerWorkHeight) + " P=" + juce::String (getHeight()) + " inner=" + juce::String (innerHeight)
                              + " rockerH=" + juce::String (rockerHeight) + " screenH=" + juce::String (screenHeight)
                              + " gap=" + juce::String (rowGap) + " inset=" + juce::String (innerPad),
                          screenRow.reduced (2), juce::Justification::centred, 2);
    }
    // The SCREEN OK marker also needs a screen row taller than 37 px.
    if (envFlagExact ("KD_DEBUG_SCREEN_OK") && screenRow.getHeight() > 37)
    {
        g.setColour (juce::Colour (0xff00ff00).withAlpha ((juce::uint8) 204));
        g.setFont (juce::Font (11.0f, juce::Font::bold));
        g.drawFittedText ("SCREEN OK", screenRow.reduced (2), juce::Justification::centred, 1);
    }
}
