/*
 * A two-position switch whose halves each have a label and a colour; the active half is drawn lit.
 * A click selects the side where the mouse is released, updates leftActive, repaints and calls
 * onChange. setState changes the same flag without calling onChange. paint draws the shadowed
 * shell, then clips to its rounded outline to draw the recessed bay, both halves and a centre
 * divider. It then draws the labels, an optional dot, the outer stroke and a top highlight, with
 * debug outlines shown under environment flags.
 */
#include "gui/foundation/RockerSwitch.h"

#include "gui/foundation/CardPainters.h"
#include "gui/foundation/EnvironmentSettings.h"
#include "gui/foundation/ThemeColours.h"

#include <algorithm>

namespace
{

// A negative size becomes 0, so insets on a tiny component give an empty rectangle.
juce::Rectangle<float> sizedRect (float x, float y, float w, float h) { return { x, y, std::max (0.0f, w), std::max (0.0f, h) }; }
} // namespace

RockerSwitch::RockerSwitch()
{
    // The component is not opaque because its rounded corners and shadow leave the background
    // showing. It never takes keyboard focus, even when clicked.
    setOpaque (false);
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
}

RockerSwitch::~RockerSwitch() = default;

// Repaints only on a real change and never calls onChange, so setting the state from outside
// raises no callback.
void RockerSwitch::setState (bool left)
{
    if (left == leftActive)
        return;
    leftActive = left;
    repaint();
}

void RockerSwitch::resized()
{
    // An odd width gives the spare pixel to the right half. A width of 41 gives a left half 20
    // wide and a right half 21 wide, starting at x 20.
    const auto half = getWidth() / 2;
    leftHalf = { 0, 0, std::max (0, half), getHeight() };
    rightHalf = { half, 0, std::max (0, getWidth() - half), getHeight() };
}

void RockerSwitch::mouseUp (const juce::MouseEvent& e)
{
    // Acts on release, not on press. A release exactly at the centre counts as right, and a
    // release on the already active side changes nothing.
    const bool left = (float) getWidth() * 0.5f > e.position.x;
    if (left == leftActive)
        return;
    leftActive = left;
    repaint();
    if (onChange)
        onChange (left);
}

void RockerSwitch::paint (juce::Graphics& g)
{
    const auto W = (float) getWidth(), H = (float) getHeight();
    // A component under 8 pixels either way paints nothing.
    if (W < 8.0f || H < 8.0f)
        return;

    // s scales the shadow offsets with height relative to 34 pixels, held to 0.7..1. r is the
    // corner radius, at most 7 and at most half the shorter side less 1. A height of 24 gives s of
    // about 0.706 and r of 7 when the width allows.
    const auto s = juce::jlimit (0.7f, 1.0f, H / 34.0f);
    const auto r = std::min (std::min (W, H) * 0.5f - 1.0f, 7.0f);
    const auto body = sizedRect (1.0f, 1.0f, W - 2.0f, H - 2.0f);
    juce::Path outline;
    outline.addRoundedRectangle (body, r);

    paintShell (g, body, r, s);
    // The bay sits half a pixel inside the body. Its integer form is split into two halves of hw
    // pixels with one spare column between them for the divider: a 57-wide bay gives halves 28
    // wide at offsets 0 and 29.
    const auto bay = sizedRect (1.5f, 1.5f, W - 3.0f, H - 3.0f);
    const auto bayInt = bay.toNearestInt();
    const auto hw = std::max (0, (bayInt.getWidth() - 1) / 2);
    const juce::Rectangle<int> left (bayInt.getX(), bayInt.getY(), hw, bayInt.getHeight());
    const juce::Rectangle<int> right (bayInt.getX() + hw + 1, bayInt.getY(), hw, bayInt.getHeight());
    {
        juce::Graphics::ScopedSaveState saved (g);
        // The clip to the body outline keeps everything in this block inside the body's rounded
        // corners.
        g.reduceClipRegion (outline);
        paintBay (g, bay);
        paintHalf (g, left, leftActive, leftColour);
        paintHalf (g, right, ! leftActive, rightColour);
        // The divider is a dark line in the spare column and a light line beside it, both stopping
        // 3 pixels short of the bay's top and bottom.
        const auto dx = (float) (bayInt.getX() + hw);
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x2e));
        g.drawLine (dx, bay.getY() + 3.0f, dx, bay.getBottom() - 3.0f, 1.0f);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x1a));
        g.drawLine (dx + 1.0f, bay.getY() + 3.0f, dx + 1.0f, bay.getBottom() - 3.0f, 1.0f);
    }

    const auto bh = std::max (0.0f, H - 2.0f);
    // The label size follows the body height: 44% clamped to 11..13, or 46% clamped to 12..14 when
    // indicatorStyle is 1.
    const auto size = indicatorStyle == 1 ? juce::jlimit (12.0f, 14.0f, bh * 0.46f) : juce::jlimit (11.0f, 13.0f, bh * 0.44f);
    g.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), size, juce::Font::bold));
    paintLabel (g, leftLabel, left, leftActive);
    paintLabel (g, rightLabel, right, ! leftActive);

    // With indicatorStyle 1, a small dot near the right half's lower right corner marks the right
    // side as active.
    if (indicatorStyle == 1 && ! leftActive)
    {
        g.setColour (rightColour.brighter (0.12f).withAlpha ((juce::uint8) 0xb2));
        g.fillEllipse ((float) (right.getX() + hw - 6), (float) (bayInt.getY() + bayInt.getHeight() - 6), 3.2f, 3.2f);
    }

    // The outer stroke and the top highlight are drawn after the clip is restored, so they are not
    // cut by the outline.
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x59));
    g.strokePath (outline, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x2e));
    g.drawLine (3.0f, 2.0f, W - 3.0f, 2.0f, 1.0f);

    if (envFlagExact ("KD_DEBUG_ROCKER"))
        paintDebugOutlines (g, left, right);
}

// Draws a shadow 0.4 s wider on each side and 0.8 s lower, the body with a vertical fill, a light
// ring 1 pixel in and a dark rim.
void RockerSwitch::paintShell (juce::Graphics& g, juce::Rectangle<float> body, float r, float s) const
{
    const auto W = (float) getWidth(), H = (float) getHeight();
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x29));
    g.fillRoundedRectangle (sizedRect (1.0f - 0.4f * s, 1.0f + 0.8f * s, W - 2.0f + 0.8f * s, H - 2.0f + 0.8f * s), r + 0.6f);
    fillVertical (g, body, r, ThemeColours::panel.brighter (0.06f), ThemeColours::lightGrey.darker (0.06f));
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x33));
    g.drawRoundedRectangle (sizedRect (2.0f, 2.0f, W - 4.0f, H - 4.0f), r - 1.0f, 1.0f);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x38));
    g.drawRoundedRectangle (body, r, 1.0f);
}

void RockerSwitch::paintBay (juce::Graphics& g, juce::Rectangle<float> bay) const
{
    fillVertical (g, bay, std::min (10.0f, 0.22f * bay.getHeight()),
                  ThemeColours::panel.brighter (0.04f), ThemeColours::lightGrey.darker (0.08f));
    const auto xEnd = bay.getX() + std::max (0.0f, bay.getWidth() - 4.0f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x33));
    g.drawLine (bay.getX() + 4.0f, bay.getY() + 3.0f, xEnd, bay.getY() + 3.0f, 1.0f);
    const auto yShadow = bay.getY() + 1.0f + std::max (0.0f, bay.getHeight() - 4.0f);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x38));
    g.drawLine (bay.getX() + 4.0f, yShadow, xEnd, yShadow, 1.0f);
}

void RockerSwitch::paintHalf (juce::Graphics& g, juce::Rectangle<int> half, bool active, juce::Colour c) const
{
    // The face is the half inset by 2 pixels, with a radius of 22% of its height up to 10, and all
    // drawing here is clipped to it.
    const auto f = sizedRect ((float) half.getX() + 2.0f, (float) half.getY() + 2.0f, (float) half.getWidth() - 4.0f, (float) half.getHeight() - 4.0f);
    const auto fr = std::min (0.22f * f.getHeight(), 10.0f);
    juce::Graphics::ScopedSaveState saved (g);
    juce::Path face;
    face.addRoundedRectangle (f, fr);
    g.reduceClipRegion (face);

    // An active half uses its colour at saturation 0.6 and brightness 0.9, lighter at the top,
    // with a white sheen over its upper 55%. An inactive half is light grey, darker at the top,
    // with a shadow fading out over its upper 55%.
    if (active)
    {
        const auto lit = c.withSaturation (0.6f).withBrightness (0.9f);
        fillVertical (g, f, fr, lit.brighter (0.1f), lit.darker (0.14f));
        g.setGradientFill ({ juce::Colours::white.withAlpha ((juce::uint8) 0x2e), 0.0f, f.getY(), juce::Colour (0x00ffffff), 0.0f, f.getBottom(), false });
        g.fillRoundedRectangle (sizedRect (f.getX(), f.getY(), f.getWidth(), 0.55f * f.getHeight()), fr);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x38));
        g.drawLine (f.getX() + 2.0f, f.getY() + 1.0f, f.getRight() - 2.0f, f.getY() + 1.0f, 1.0f);
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x29));
        g.drawLine (f.getX() + 2.0f, f.getBottom() - 1.0f, f.getRight() - 2.0f, f.getBottom() - 1.0f, 1.0f);
    }
    else
    {
        fillVertical (g, f, fr, ThemeColours::lightGrey.darker (0.02f), ThemeColours::lightGrey.brighter (0.1f));
        g.setGradientFill ({ juce::Colours::black.withAlpha ((juce::uint8) 0x2e), 0.0f, f.getY(),
                             juce::Colours::transparentBlack, 0.0f, f.getY() + 0.55f * f.getHeight(), false });
        g.fillRoundedRectangle (f, fr);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x24));
        g.drawLine (f.getX() + 2.0f, f.getBottom() - 1.0f, f.getRight() - 2.0f, f.getBottom() - 1.0f, 1.0f);
    }

    // Both states share a dark outline and a faint light inner ring whose radius never goes below
    // 2.
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x1f));
    g.drawRoundedRectangle (f, fr, 0.9f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x0f));
    g.drawRoundedRectangle (sizedRect (f.getX() + 0.8f, f.getY() + 0.8f, f.getWidth() - 1.6f, f.getHeight() - 1.6f),
                            std::max (2.0f, fr - 0.8f), 0.8f);
}

// Uses the font that paint set before calling it, and clips the text to its half. Unless
// KD_DEBUG_TEXT_ONCE is set, a faint white copy 1 pixel up and a dark copy 1 pixel down are drawn
// first. The main text comes last, brighter and more opaque when the half is active.
void RockerSwitch::paintLabel (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> half, bool active) const
{
    {
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (half);
        auto base = ThemeColours::ink.interpolatedWith (ThemeColours::charcoal, 0.18f);
        if (active)
            base = base.brighter (0.08f);

        if (! envFlagExact ("KD_DEBUG_TEXT_ONCE"))
        {
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x1f));
            g.drawText (text, half.translated (0, -1), juce::Justification::centred, false);
            g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x2e));
            g.drawText (text, half.translated (0, 1), juce::Justification::centred, false);
        }
        g.setColour (base.withAlpha (active ? 0.92f : 0.86f));
        g.drawText (text, half, juce::Justification::centred, false);
    }
    // With KD_DEBUG_POCKET set, each half's rectangle is outlined in green.
    if (envFlagExact ("KD_DEBUG_POCKET"))
    {
        g.setColour (juce::Colour (0xff008000).withAlpha ((juce::uint8) 0x8c));
        g.drawRect (half, 1);
    }
}

// Yellow marks the body inset by 1, cyan marks each half, and magenta marks each half inset by 2,
// which is the face that paintHalf fills.
void RockerSwitch::paintDebugOutlines (juce::Graphics& g, juce::Rectangle<int> left, juce::Rectangle<int> right) const
{
    g.setColour (juce::Colour (0xffffff00).withAlpha ((juce::uint8) 0xa6));
    g.drawRect (1, 1, getWidth() - 2, getHeight() - 2, 1);
    for (const auto& half : { left, right })
    {
        g.setColour (juce::Colour (0xff00ffff).withAlpha ((juce::uint8) 0xa6));
        g.drawRect (half, 1);
        g.setColour (juce::Colour (0xffff00ff).withAlpha ((juce::uint8) 0xa6));
        g.drawRect (half.getX() + 2, half.getY() + 2, std::max (0, half.getWidth() - 4), std::max (0, half.getHeight() - 4), 1);
    }
}
