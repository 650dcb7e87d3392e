// The knob's value pill: a small rounded label with the current value that
// fades in over the knob while it is hovered (0.82) or pressed (1.0).

#include "gui/foundation/DetentRotarySlider.h"

#include "gui/foundation/LookAndFeelKeys.h"
#include "gui/foundation/UiFonts.h"

#include <cmath>

namespace
{
const juce::Colour pillLight { 0xffe2e4e6 };
const juce::Colour pillShade { 0xffc0c2c5 };
const juce::Colour pillOutline { 0xff282a2c };
const juce::Colour pillInk { 0xff181a1c };

// Returns the slider's first Label child, its value box, or null when it has none.
juce::Label* findValueBox (juce::Component& knob)
{
    for (auto* child : knob.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label;
    return nullptr;
}
} // namespace

float DetentRotarySlider::pillTarget (bool transient, bool active, bool pressed) noexcept
{
    if (! transient || ! active)
        return 0.0f;
    return pressed ? 1.0f : 0.82f;
}

bool DetentRotarySlider::isPillActive() const
{
    // isMouseOver (true) counts the children too, so hovering the value box keeps the pill active.
    return isEnabled() && (isMouseButtonDown() || isMouseOver (true) || hasKeyboardFocus (false));
}

void DetentRotarySlider::updateValuePill()
{
    const bool transient = getProperties()[LookAndFeelKeys::transientValueText];
    const bool active = isPillActive();
    const auto target = pillTarget (transient, active, isMouseButtonDown());
    // Each step covers 38% of the remaining gap. From 0 toward 0.82 the steps go 0.312, 0.505,
    // 0.625, and so on.
    auto next = pillOpacity + (target - pillOpacity) * 0.38f;

    // A transient knob hides its value box, since the pill shows the value instead. Other knobs
    // show it fully when active and at 0.93 when idle. setAlpha runs only on a change of more than
    // 0.01.
    const auto boxAlpha = transient ? 0.0f : (active ? 1.0f : 0.93f);
    for (auto* child : getChildren())
        if (dynamic_cast<juce::Label*> (child) != nullptr && std::abs (child->getAlpha() - boxAlpha) > 0.01f)
            child->setAlpha (boxAlpha);

    // Once a step would move 0.01 or less, the opacity jumps to the target. Repaint happens only
    // while it is still moving.
    if (std::abs (pillOpacity - next) <= 0.01f)
        next = target;
    const auto settled = std::abs (pillOpacity - target) <= 0.001f;
    if (! settled)
    {
        pillOpacity = next;
        repaint();
    }

    // The next step comes from the timer while the knob is active (a pointer
    // leaving through a child sends the knob nothing) or the fade unfinished.
    if (active || std::abs (pillOpacity - target) > 0.001f)
    {
        // The running check stops repeated calls from resetting the 50 ms countdown.
        if (! isTimerRunning())
            startTimer (50);
    }
    else
    {
        stopTimer();
    }
}

void DetentRotarySlider::paintValuePill (juce::Graphics& g)
{
    // The pill is drawn only on transient knobs with visible opacity, a non-empty value text and a
    // component larger than 8 pixels each way.
    if (! (bool) getProperties()[LookAndFeelKeys::transientValueText] || pillOpacity <= 0.01f)
        return;

    const auto text = getTextFromValue (getValue());
    const auto w = (float) getWidth(), h = (float) getHeight();
    if (text.isEmpty() || w <= 8.0f || h <= 8.0f)
        return;

    const auto font = makeUiFont (10.9f, juce::Font::bold);
    const auto tw = font.getStringWidthFloat (text);
    auto pw = tw + 18.0f;
    // The width is the text plus 18 pixels of padding, at least 44 and at most w - 8 (but never
    // below 44). The pill is centred horizontally.
    pw = pw < 44.0f ? 44.0f : std::min (pw, std::max (w - 8.0f, 44.0f));
    const auto px = (w - pw) * 0.5f;

    const auto base = h - 18.0f;
    auto* box = findValueBox (*this);
    // The pill sits 14 pixels above the value box, or at h - 21 when there is no box, and is then
    // kept between 2 and h - 20. For example, h = 80 with the box at y = 62 gives py = min(48, 60)
    // = 48.
    const auto y0 = box != nullptr ? (float) box->getY() - 14.0f : base - 3.0f;
    const auto py = y0 < 2.0f ? 2.0f : std::min (y0, base - 2.0f);
    const auto a = juce::jlimit (0.0f, 1.0f, pillOpacity);

    g.setColour (juce::Colours::black.withAlpha (0.13f * a));
    g.fillRoundedRectangle ({ px - 0.6f, py + 0.8f, std::max (pw + 1.2f, 0.0f), 19.2f }, 9.24f);

    juce::ColourGradient body (pillLight.brighter (0.18f).withAlpha (0.94f * a), 0.0f, py,
                               pillShade.darker (0.1f).withAlpha (0.94f * a), 0.0f, py + 18.0f, false);
    body.addColour (0.52, pillLight.withAlpha (0.92f * a));
    g.setGradientFill (body);
    g.fillRoundedRectangle ({ px, py, pw, 18.0f }, 8.64f);

    g.setColour (juce::Colours::white.withAlpha (0.24f * a));
    g.drawRoundedRectangle ({ px + 0.8f, py + 0.8f, pw - 1.6f, 16.4f }, 7.94f, 0.8f);
    g.setColour (pillOutline.withAlpha (0.32f * a));
    g.drawRoundedRectangle ({ px, py, pw, 18.0f }, 8.64f, 1.0f);

    g.setColour (pillInk.withAlpha (a * (isMouseButtonDown() ? 0.95f : 0.84f)));
    g.setFont (font);
    // Text is inset 6 pixels on each side and may be squeezed to 0.84 of its width on a single
    // line.
    g.drawFittedText (text, { juce::roundToInt (px) + 6, juce::roundToInt (py) + 1, std::max (juce::roundToInt (pw) - 12, 0), 16 },
                      juce::Justification::centred, 1, 0.84f);
}
