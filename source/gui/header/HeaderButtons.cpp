/*
 * Draws the header's two small buttons and tracks the gear button's mouse state. Both buttons
 * paint the same rounded body through paintButtonBody, whose face colour is a light grey darkened
 * slightly, then lightened on hover and darkened when pressed. GearButton sets its hover and press
 * flags from its own mouse callbacks and calls onClick on a release without a drag. FxButton gets
 * its highlight and down states from juce::Button and draws a teal underline and its label.
 */
#include "gui/foundation/UiFonts.h"
#include "gui/header/HeaderBar.h"

#include <cmath>

namespace
{
// Divides the channel by 1 + amount, truncating: 230 with 0.035 gives 222.
juce::uint8 darkenChannel (juce::uint8 c, float amount) { return (juce::uint8) (c / (1.0f + amount)); }
// Shrinks the distance to 255 by 1 + amount, the mirror of darkenChannel: 222 with 0.035 gives 255
// - 33 / 1.035 ≈ 223.1, so 223.
juce::uint8 brightenChannel (juce::uint8 c, float amount) { return (juce::uint8) (255.0f - (255.0f - c) / (1.0f + amount)); }

// The light face of the header's small buttons, lighter on hover, darker when pressed.
juce::Colour buttonFace (bool hovering, bool pressed)
{
    const juce::Colour base (0xffe2e4e6);
    auto r = darkenChannel (base.getRed(), 0.035f), g = darkenChannel (base.getGreen(), 0.035f), b = darkenChannel (base.getBlue(), 0.035f);
    if (hovering)
        r = brightenChannel (r, 0.035f), g = brightenChannel (g, 0.035f), b = brightenChannel (b, 0.035f);
    if (pressed)
        r = darkenChannel (r, 0.055f), g = darkenChannel (g, 0.055f), b = darkenChannel (b, 0.055f);
    // An alpha of 230 leaves the face slightly translucent.
    return juce::Colour (r, g, b, (juce::uint8) 230);
}

void paintButtonBody (juce::Graphics& g, float w, float h, bool hovering, bool pressed)
{
    // The corner radius is a quarter of the height, kept within 2..6 px; h = 19 gives 4.75.
    const auto corner = juce::jlimit (2.0f, 6.0f, h * 0.25f);
    // Offset by half a pixel, with w and h one less than the component, so the 1 px border lies on
    // pixel centres inside the bounds.
    const juce::Rectangle<float> body (0.5f, 0.5f, w, h);
    g.setColour (buttonFace (hovering, pressed));
    g.fillRoundedRectangle (body, corner);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 46));
    g.drawRoundedRectangle (body, corner, 1.0f);
}

// Eight teeth form one closed outline. Each tooth adds two points on the outer radius, delta
// either side of its angle, then two on the inner radius (0.74 of the outer) half a tooth step
// further round.
juce::Path makeGearGlyph (juce::Point<float> centre, float radius)
{
    constexpr float delta = 0.1335177f;
    const auto pi = juce::MathConstants<float>::pi;
    const auto innerRadius = 0.74f * radius;
    juce::Path gear;
    for (int i = 0; i < 8; ++i)
    {
        const auto a = (float) i * 2.0f * pi / 8.0f;
        auto onCircle = [centre] (float r, float angle) { return centre + juce::Point<float> (r * std::cos (angle), r * std::sin (angle)); };
        const juce::Point<float> points[] = { onCircle (radius, a - delta), onCircle (radius, a + delta),
                                              onCircle (innerRadius, a + pi / 8.0f - delta), onCircle (innerRadius, a + pi / 8.0f + delta) };
        for (int k = 0; k < 4; ++k)
        {
            if (i == 0 && k == 0)
                gear.startNewSubPath (points[k]);
            else
                gear.lineTo (points[k]);
        }
    }
    gear.closeSubPath();
    // A centre circle of 0.34 of the radius; even-odd filling turns it into a hole.
    gear.addEllipse (centre.x - 0.34f * radius, centre.y - 0.34f * radius, 0.68f * radius, 0.68f * radius);
    gear.setUsingNonZeroWinding (false);
    return gear;
}
} // namespace

void HeaderBar::GearButton::mouseEnter (const juce::MouseEvent&) { isHovering = true; repaint(); }
void HeaderBar::GearButton::mouseExit (const juce::MouseEvent&) { isHovering = false; repaint(); }
void HeaderBar::GearButton::mouseDown (const juce::MouseEvent&) { isPressed = true; repaint(); }

void HeaderBar::GearButton::mouseUp (const juce::MouseEvent& event)
{
    isPressed = false;
    repaint();
    // A click fires only when the mouse was not dragged after the press and a handler is set.
    if (! event.mouseWasDraggedSinceMouseDown() && onClick)
        onClick();
}

void HeaderBar::GearButton::paint (juce::Graphics& g)
{
    // Width and height are one less than the component and never negative; below 6 px either way
    // nothing is drawn.
    const auto w = (float) juce::jmax (0, getWidth() - 1), h = (float) juce::jmax (0, getHeight() - 1);
    if (w < 6.0f || h < 6.0f)
        return;
    paintButtonBody (g, w, h, isHovering, isPressed);
    g.setColour (juce::Colour (0xff181a1c).withAlpha (isHovering ? 0.94f : 0.78f));
    // The gear sits at the body's centre with an outer radius of 0.34 of the height.
    g.fillPath (makeGearGlyph ({ w * 0.5f + 0.5f, h * 0.5f + 0.5f }, 0.34f * h));
}

HeaderBar::FxButton::FxButton() : juce::Button ("FX")
{
    setButtonText ("FX");
    setWantsKeyboardFocus (false);
}

void HeaderBar::FxButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto w = (float) juce::jmax (0, getWidth() - 1), h = (float) juce::jmax (0, getHeight() - 1);
    // Needs at least 12 px each way to paint.
    if (w < 12.0f || h < 12.0f)
        return;
    paintButtonBody (g, w, h, highlighted, down);
    const auto lit = highlighted || down;
    g.setColour (juce::Colour (0xff00a896).withAlpha (lit ? 0.78f : 0.48f));
    // A 1 px teal bar about 5 px in from each side of the body, 2.3 px above its bottom edge;
    // brighter when hovered or held.
    g.fillRoundedRectangle (5.5f, h + 0.5f - 2.3f, juce::jmax (0.0f, w - 10.0f), 1.0f, 0.8f);
    auto font = makeUiFont (9.2f, juce::Font::bold);
    font.setExtraKerningFactor (0.02f);
    g.setFont (font);
    g.setColour (juce::Colour (0xff181a1c).withAlpha (lit ? 0.96f : 0.78f));
    // The label box has a 2 px margin on each side and leaves out the last pixel row.
    g.drawFittedText ("FX", juce::Rectangle<int> (2, 0, juce::jmax (0, getWidth() - 4), juce::jmax (0, getHeight() - 1)),
                      juce::Justification::centred, 1);
}
