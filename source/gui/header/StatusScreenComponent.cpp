/*
 * Draws the pocket's status screen: two text lines inside a CRT frame, with hover and press
 * feedback when clickable. One timer drives three timed effects: a CRT boot that fades the text
 * in, power-on static for 0.55 s, and an overlay flash that replaces the first line. The overlay
 * is started by setting overlayText, overlayStartMs and overlayDurationMs, then calling
 * startAnimationTimer. timerCallback keeps repainting while any effect is active and stops once
 * none is. paint reads the clock itself, so each frame reflects elapsed time.
 */
#include "gui/header/StatusScreenComponent.h"

#include "gui/foundation/EnvironmentSettings.h"
#include "gui/foundation/GuiClock.h"
#include "gui/foundation/RetroScreenPainter.h"
#include "gui/foundation/ThemeColours.h"
#include "gui/foundation/UiFonts.h"

namespace
{
// The boot length comes from the environment, clamped to 180 to 260 ms, with a default of 220.
float bootDurationMs() { return juce::jlimit (180.0f, 260.0f, envFloat ("KD_CRT_BOOT_MS", 220.0f)); }

// Holds 0.18 until 0.18 s, then reaches zero at 0.55 s.
float bootStaticOpacity (double t)
{
    return t < 0.18 ? 0.18f : 0.18f * juce::jlimit (0.0f, 1.0f, (float) (1.0 - (t - 0.18) / 0.37));
}
} // namespace

StatusScreenComponent::StatusScreenComponent()
{
    createdSec = GuiClock::nowSeconds();
    powerOnActive = envInt ("KD_SCREEN_BOOT", 1) != 0 && envInt ("KD_SAFE_MODE", 0) == 0;
    if (powerOnActive)
        startTimer (33);
    if (crtBootEnabled())
    {
        crtBooting = true;
        crtBootStartMs = GuiClock::nowMs();
        // Restarting the same 33 ms timer is harmless when the power-on has already started it.
        startTimer (33);
    }
}

StatusScreenComponent::~StatusScreenComponent() { stopTimer(); }

bool StatusScreenComponent::crtBootEnabled()
{
    // Re-evaluated on every call, so changing these environment values mid-boot cuts the boot
    // short.
    return envInt ("KD_UI_ANIM", 1) != 0 && ! envFlagExact ("KESTRELDUNE_SAFE_UI") && envInt ("KD_SAFE_MODE", 0) == 0
           && envInt ("KD_CRT_BOOT", 1) != 0;
}

// Safe mode halves the rate: 66 ms instead of 33.
void StatusScreenComponent::startAnimationTimer() { startTimer (envInt ("KD_SAFE_MODE", 0) != 0 ? 1000 / 15 : 1000 / 30); }

void StatusScreenComponent::mouseEnter (const juce::MouseEvent&)
{
    isHovering = true;
    repaint();
}

void StatusScreenComponent::mouseExit (const juce::MouseEvent&)
{
    isHovering = false;
    isPressed = false;
    repaint();
}

void StatusScreenComponent::mouseDown (const juce::MouseEvent&)
{
    if (clickable)
        isPressed = true;
    repaint();
}

void StatusScreenComponent::mouseUp (const juce::MouseEvent& event)
{
    const auto x = event.x, y = event.y;
    // A click counts only when the release lands inside the bounds after a press; mouseExit clears
    // isPressed, so dragging out cancels it.
    const auto completed = clickable && isPressed && x >= 0 && x < getWidth() && y >= 0 && y < getHeight();
    isPressed = false;
    repaint();
    if (completed && onClick)
        onClick();
}

void StatusScreenComponent::timerCallback()
{
    const auto now = GuiClock::nowMs();
    // The timer stops only when none of the three effects is still running.
    const auto booting = crtBooting && crtBootEnabled() && now - crtBootStartMs < bootDurationMs();
    const auto flashing = overlayText.isNotEmpty() && overlayDurationMs > now - overlayStartMs;
    // nowMs is in milliseconds and createdSec in seconds, hence the 0.001 factor.
    const auto poweringOn = powerOnActive && now * 0.001 - createdSec < 0.55;
    if (! booting && ! flashing && ! poweringOn)
    {
        powerOnActive = false;
        stopTimer();
    }
    repaint();
}

void StatusScreenComponent::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    // This debug flag replaces all drawing with a marker.
    if (envFlagExact ("KD_DEBUG_SCREEN_OK"))
    {
        g.setColour (juce::Colour (0xffff00ff).withAlpha ((juce::uint8) 230));
        g.setFont (makeUiFont (14.0f, juce::Font::bold));
        g.drawText ("SCREEN_OK", juce::Rectangle<int> (6, 6, juce::jmax (0, w - 12), juce::jmax (0, h - 12)), juce::Justification::centred, true);
        return;
    }
    // Below 20 x 16 nothing is drawn; below 30 x 20 the screen gets only a flat fill.
    if (w < 20 || h < 16)
        return;
    const ScreenStyle style;
    if (w < 30 || h < 20)
    {
        g.setColour (style.screenBottom);
        g.fillRoundedRectangle (getLocalBounds().toFloat(), 2.0f);
        return;
    }
    const auto now = GuiClock::nowMs();
    const auto frame = drawScreenFrame (g, getLocalBounds().toFloat(), style);
    paintLines (g, frame.content, now);
    drawScanlinesAndNoise (g, frame.glass, style);
    paintHoverAndStatic (g, frame.glass, now);
}

void StatusScreenComponent::paintLines (juce::Graphics& g, juce::Rectangle<float> text, double now)
{
    const ScreenStyle style;
    const auto bootMs = bootDurationMs();
    const auto flickerAmount = juce::jlimit (0.0f, 0.08f, envFloat ("KD_SCREEN_FLICKER_A", 0.03f));
    auto progress = 1.0f;
    if (crtBooting && crtBootEnabled())
        progress = juce::jlimit (0.0f, 1.0f, (float) ((now - crtBootStartMs) / bootMs));
    const auto booting = progress < 1.0f;

    const auto elapsed = now - overlayStartMs;
    const auto showing = envInt ("KD_UI_ANIM", 1) != 0 && overlayText.isNotEmpty() && overlayDurationMs > elapsed;
    auto flashAlpha = 1.0f;
    // The overlay fades over its last 200 ms: with a 1000 ms duration, at 900 ms the alpha is 0.5.
    if (overlayDurationMs > 200 && elapsed > overlayDurationMs - 200)
        flashAlpha = juce::jlimit (0.0f, 1.0f, (float) (1.0 - (elapsed - (overlayDurationMs - 200)) / 200.0));

    // The text stays invisible for the first 40% of the boot, then ramps up linearly; at progress
    // 0.7 it is 0.5.
    const auto fade = booting ? juce::jlimit (0.0f, 1.0f, (progress - 0.4f) / 0.6f) : 1.0f;
    // 0.6 sin + 0.4 lies between -0.2 and 1, so with the default 0.03 the factor stays between
    // 0.97 and 1.006.
    const auto flicker = booting ? 1.0f - (float) (0.6 * std::sin (0.04 * now) + 0.4) * flickerAmount : 1.0f;
    const auto base = fade * 0.9f * flicker;

    const auto h = text.getHeight();
    // With h = 40: size1 16.8, size2 clamped to 10, gap 2.4, and the lines start 3.4 px down.
    const auto size1 = juce::jlimit (14.0f, 22.0f, h * 0.42f);
    const auto size2 = juce::jlimit (10.0f, 14.0f, h * 0.18f);
    const auto gap = juce::jlimit (2.0f, 4.0f, h * 0.06f);
    const auto y1 = text.getY() + (h - (size2 + size1 + gap + 4.0f)) * 0.5f;
    const juce::Rectangle<float> box1 (text.getX(), y1, text.getWidth(), size1 + 2.0f);
    const juce::Rectangle<float> box2 (text.getX(), y1 + size1 + 2.0f + gap, text.getWidth(), size2 + 2.0f);

    // The painter sets its own colours, so each line is faded as a whole layer.
    auto faded = [&g] (float opacity, const std::function<void()>& draw)
    {
        if (opacity <= 0.0f)
            return;
        g.beginTransparencyLayer (juce::jmin (opacity, 1.0f));
        draw();
        g.endTransparencyLayer();
    };
    faded (base * (showing ? flashAlpha : 1.0f), [&] { drawScreenText (g, box1, showing ? overlayText : line1, size1, style.phosphor); });
    // The second line dims to 60% while the overlay shows.
    faded (base * (showing ? 0.6f : 1.0f), [&] { drawScreenLabel (g, box2, line2, size2, juce::Justification::centred, style.phosphorDim); });

    if (envFlagExact ("KD_DEBUG_SCREEN"))
    {
        g.setColour (juce::Colour (0xff008000).withAlpha ((juce::uint8) 140));
        g.drawRect (box1, 1.0f);
        g.drawRect (box2, 1.0f);
    }
}

void StatusScreenComponent::paintHoverAndStatic (juce::Graphics& g, juce::Rectangle<float> glass, double now)
{
    if (clickable && isHovering)
    {
        // The hover fill is about 18% teal, rising to 30% while pressed.
        g.setColour (ThemeColours::teal.withAlpha ((juce::uint8) (isPressed ? 76 : 46)));
        g.fillRoundedRectangle (glass, 3.0f);
        g.setColour (ThemeColours::teal.withAlpha ((juce::uint8) 184));
        g.drawRoundedRectangle (glass.getX() + 0.5f, glass.getY() + 0.5f, juce::jmax (0.0f, glass.getWidth() - 1.0f),
                                juce::jmax (0.0f, glass.getHeight() - 1.0f), 3.0f, 1.0f);
    }
    if (powerOnActive)
    {
        const auto t = now * 0.001 - createdSec;
        if (t >= 0.55)
            powerOnActive = false;
        else
            drawScreenStatic (g, glass, bootStaticOpacity (t), now * 0.001);
    }
}
