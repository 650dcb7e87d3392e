/*
 * Paints the chip and runs its progress sweep. startProgress records a GuiClock start time and
 * starts a 33 ms timer. timerCallback turns elapsed time into progress and repaints until it
 * reaches 1. paintButton picks a plain, lit or sweeping face from the toggle state, the enabled
 * flag and progress. setProgress sets the value without touching the timer, while stopProgress
 * stops the timer and zeroes progress.
 */
#include "gui/foundation/ChipButton.h"

#include "gui/foundation/GuiClock.h"
#include "gui/foundation/ThemeColours.h"
#include "gui/foundation/UiFonts.h"

#include <cmath>

namespace
{
// The unlit face colour and the outline's base colour; paintButton varies only their alpha and
// shading.
const juce::Colour chipFace { 0xffe2e4e6 };
const juce::Colour outlineInk { 0xff282a2c };

void fillFace (juce::Graphics& g, juce::Rectangle<float> body, float corner, juce::Colour top, juce::Colour bottom)
{
    // The gradient runs from y 0 to the body's height in the component's own coordinates.
    g.setGradientFill ({ top, 0.0f, 0.0f, bottom, 0.0f, body.getHeight(), false });
    g.fillRoundedRectangle (body, corner);
}
} // namespace

ChipButton::ChipButton (const juce::String& buttonText)
    : juce::Button (buttonText)
{
    setButtonText (buttonText);
    setClickingTogglesState (true);
}

ChipButton::~ChipButton()
{
    stopTimer();
}

void ChipButton::setProgress (float newProgress)
{
    // Values outside 0..1 are limited, so paintButton's sweep test and clip width stay in range.
    progress = juce::jlimit (0.0f, 1.0f, newProgress);
    repaint();
}

void ChipButton::startProgress (int durationMs)
{
    // With a duration of 0 or less, timerCallback skips the update and stops at its first tick,
    // leaving progress at 0.
    progress = 0.0f;
    progressDurationMs = durationMs;
    progressStartMs = GuiClock::nowMs();
    startTimer (33);
}

void ChipButton::stopProgress()
{
    stopTimer();
    progress = 0.0f;
    repaint();
}

void ChipButton::setAccentColour (juce::Colour colour)
{
    accentColour = colour;
    repaint();
}

void ChipButton::timerCallback()
{
    if (progressDurationMs > 0)
    {
        const auto elapsed = GuiClock::nowMs() - progressStartMs;
        // Example: duration 3000 and 1500 ms elapsed gives 0.5. After 3600 ms the value is limited
        // to 1.0, it repaints once more and the timer stops.
        progress = (float) juce::jlimit (0.0, 1.0, elapsed / (double) progressDurationMs);
        repaint();
        if (progress < 1.0f)
            return;
    }
    stopTimer();
}

void ChipButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto w = (float) getWidth();
    // One pixel of height is kept back for the shadow drawn at y 1. The corner is half the height
    // capped at 6: height 20 gives 6, and height 9 gives 4.5.
    const auto h = (float) std::max (getHeight() - 1, 0);
    const auto r = std::min (h * 0.5f, 6.0f);
    // A toggleable chip is lit by its state. A momentary one is lit only while pressed.
    const bool lit = isToggleable() ? getToggleState() : down;
    const bool enabled = isEnabled();
    // Only progress strictly inside the small margins counts as sweeping, so a finished or reset
    // sweep draws as an ordinary chip.
    const bool sweeping = enabled && progress > 0.001f && progress < 0.999f;
    const bool glow = enabled && (lit || sweeping);

    const auto textInk = ThemeColours::ink.withAlpha (enabled ? 0.95f : 0.44f);
    // A fully transparent accent means none was set, so the default ink is used.
    auto accent = accentColour.getAlpha() == 0 ? ThemeColours::ink.withAlpha ((juce::uint8) 168) : accentColour;
    if (! enabled)
        accent = accent.withMultipliedAlpha (0.56f);
    const auto outline = outlineInk.withAlpha ((juce::uint8) (highlighted ? 0x3d : 0x1f));
    const juce::Rectangle<float> body (0.0f, 0.0f, w, h);

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x13));
    g.fillRoundedRectangle ({ 0.0f, 1.0f, w, h }, r);

    // Four stacked orange rings. n = 4 grows 6 px at alpha 0.16, down to n = 1 growing 1.5 px at
    // alpha 0.04.
    if (glow)
        for (int n = 4; n >= 1; --n)
        {
            const auto grow = 1.5f * (float) n;
            g.setColour (ThemeColours::orange.withAlpha (0.04f * (float) n));
            g.fillRoundedRectangle ({ -grow, -grow, w + 2.0f * grow, h + 2.0f * grow }, r + grow);
        }

    // While sweeping, the grey face stays underneath so the orange fill stands out as it grows.
    if (glow && ! sweeping)
        fillFace (g, body, r, ThemeColours::orange.brighter (0.035f), ThemeColours::orange.darker (0.055f));
    else
        fillFace (g, body, r, chipFace.brighter (0.035f), chipFace.darker (0.035f));

    if (sweeping)
    {
        juce::Graphics::ScopedSaveState saved (g);
        // The clip width follows progress: w 60 and progress 0.25 show 15 px of orange.
        g.reduceClipRegion (0, 0, juce::roundToInt (w * progress), juce::roundToInt (h));
        g.setColour (ThemeColours::orange.withAlpha ((juce::uint8) 0x9e));
        g.fillRoundedRectangle (body, r);
    }

    if (glow && ! sweeping)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x13));
        // The sheen covers the top 45% of the face, inset 1.5 px.
        g.fillRoundedRectangle ({ 1.5f, 1.5f, std::max (w - 3.0f, 0.0f), std::max (0.45f * h, 0.0f) }, r - 1.0f);
    }

    g.setColour (juce::Colours::white.withAlpha (glow ? 0.13f : 0.2f));
    g.drawLine (r, 1.0f, w - r, 1.0f, 0.8f);
    g.setColour (outline);
    g.drawRoundedRectangle ({ 0.5f, 0.5f, std::max (w - 1.0f, 0.0f), std::max (h - 1.0f, 0.0f) }, r, 1.0f);

    // Lit chips take the text ink; unlit chips take the accent colour.
    g.setColour (glow ? textInk : accent);
    drawChipText (g, getButtonText(), w, h);
}

void ChipButton::drawChipText (juce::Graphics& g, const juce::String& text, float w, float h)
{
    // The badge face has no play sign, so a leading one is drawn as a triangle
    // of the text's cap height in front of the rest of the text.
    static const juce::String playSign = juce::String::fromUTF8 ("\xe2\x96\xb6");
    const auto font = makeBadgeFont();
    g.setFont (font);
    // Text without a leading play sign is fitted, centred, on a single line.
    if (! text.startsWith (playSign))
    {
        g.drawFittedText (text, { 0, 0, juce::roundToInt (w), juce::roundToInt (h) }, juce::Justification::centred, 1);
        return;
    }

    const auto rest = text.substring (playSign.length());
    // The triangle's side is 72% of the ascent, and its width is 0.87 of the side. The triangle
    // and the rest of the text are centred together, with left floored at 0 when they are wider
    // than the chip.
    const float side = font.getAscent() * 0.72f;
    const float restWidth = font.getStringWidthFloat (rest);
    const float left = std::max (0.0f, (w - side - restWidth) * 0.5f);
    juce::Path triangle;
    triangle.addTriangle (left, h * 0.5f - side * 0.5f, left, h * 0.5f + side * 0.5f, left + side * 0.87f, h * 0.5f);
    g.fillPath (triangle);
    g.drawText (rest, juce::Rectangle<float> (left + side, 0.0f, std::max (0.0f, w - left - side), h), juce::Justification::centredLeft, false);
}

int measureChipWidth (const juce::String& text)
{
    // Example: text 31.2 px wide gives ceil 32 + 10 = 42; a very short text still gets 26.
    return std::max ((int) std::ceil (makeBadgeFont().getStringWidthFloat (text)) + 10, 26);
}
