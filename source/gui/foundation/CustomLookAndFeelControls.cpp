// Toggle buttons, text-button backgrounds, combo boxes and popup menus of
// CustomLookAndFeel.

#include "gui/foundation/CustomLookAndFeel.h"

#include "gui/foundation/LookAndFeelKeys.h"
#include "gui/foundation/UiFonts.h"

#include <algorithm>

namespace
{

// Fills body with a gradient that varies along y only and runs from fromY to toY, independent of
// the body's own bounds.
void fillVertical (juce::Graphics& g, juce::Rectangle<float> body, float corner, juce::Colour top, juce::Colour bottom,
                   float fromY, float toY)
{
    g.setGradientFill ({ top, 0.0f, fromY, bottom, 0.0f, toY, false });
    g.fillRoundedRectangle (body, corner);
}

// Widths and heights are floored at 0, so small controls never produce a negative rectangle.
juce::Rectangle<float> insetBox (float x, float y, float w, float h)
{
    return { x, y, std::max (0.0f, w), std::max (0.0f, h) };
}
} // namespace

void CustomLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    // One pixel is kept back so 1 px strokes on half-pixel edges stay inside the bounds.
    const auto w = (float) std::max (0, button.getWidth() - 1);
    const auto h = (float) std::max (0, button.getHeight() - 1);
    // Below 20 by 12 the stock toggle drawing is used instead.
    if (w < 20.0f || h < 12.0f)
    {
        juce::LookAndFeel_V4::drawToggleButton (g, button, false, false);
        return;
    }

    const bool enabled = button.isEnabled();
    const bool on = button.getToggleState();
    // Box side: h - 4 limited to 11..14, so h 24 gives 14 and h 14 gives 11. The corner is 28% of
    // the side capped at 4, so 14 gives 3.92.
    const auto s = juce::jlimit (11.0f, 14.0f, h - 4.0f);
    // Centres the box vertically, plus half a pixel for crisp edges.
    const auto by = (h - s) * 0.5f + 0.5f;
    const auto c = std::min (s * 0.28f, 4.0f);

    // The halo reaches 1.4 px beyond the box on every side and is painted before the box.
    if (on && enabled)
    {
        g.setColour (palette.accent.withAlpha ((juce::uint8) 0x1a));
        g.fillRoundedRectangle ({ -0.9f, by - 1.4f, s + 2.8f, s + 2.8f }, c + 1.4f);
    }
    // A disabled box keeps its on or off colour, only fainter.
    g.setColour (on ? palette.accent.withAlpha (enabled ? 0.95f : 0.18f)
                    : palette.toggleOffFill.withAlpha (enabled ? 0.7f : 0.25f));
    g.fillRoundedRectangle ({ 0.5f, by, s, s }, c);
    g.setColour (juce::Colours::black.withAlpha (enabled ? 0.22f : 0.1f));
    // A dark edge half a pixel inside the box.
    g.drawRoundedRectangle (insetBox (1.0f, by + 0.5f, s - 1.0f, s - 1.0f), c, 1.0f);
    if (on && enabled)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x29));
        // The inner highlight appears only when on and enabled.
        g.drawRoundedRectangle (insetBox (2.1f, by + 1.6f, s - 3.2f, s - 3.2f), c - 1.0f, 1.0f);
    }

    // Text starts 6 px right of the box and runs to the right edge.
    const auto tx = s + 0.5f + 6.0f;
    const auto tw = std::max (0.0f, w + 0.5f - tx);
    g.setFont (makeUiFont (palette.buttonFontSize, juce::Font::bold));
    g.setColour (on ? palette.text.withAlpha (enabled ? 0.96f : 0.22f) : palette.textDim.withAlpha (enabled ? 0.92f : 0.22f));
    g.drawFittedText (button.getButtonText(),
                      { juce::roundToInt (tx), 0, juce::roundToInt (tw), juce::roundToInt (h) },
                      juce::Justification::centredLeft, 1, 0.0f);
}

void CustomLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                              bool highlighted, bool down)
{
    // The body is offset half a pixel. Its corner is half the height, capped at the palette's
    // radius.
    const auto h = (float) std::max (0, button.getHeight() - 1);
    const auto w = (float) std::max (0, button.getWidth() - 1);
    const auto c = std::min (h * 0.5f, palette.buttonCornerRadius);
    const juce::Rectangle<float> body (0.5f, 0.5f, w, h);
    const bool enabled = button.isEnabled();
    const bool dark = button.getProperties()[LookAndFeelKeys::darkButton];

    // A toggled-on button always gets the lit body. The dark property then picks only the unlit
    // body and the outline colour.
    if (button.getToggleState())
        drawLitButtonBody (g, body, c, dark, enabled, highlighted, down);
    else if (dark)
        drawDarkButtonBody (g, body, c, highlighted, down);
    else
        drawLightButtonBody (g, body, c, highlighted, down);

    // The outline is drawn over whichever body was chosen.
    g.setColour (dark ? juce::Colours::black.withAlpha (enabled ? 0.45f : 0.2f) : palette.outline.withAlpha (enabled ? 0.35f : 0.15f));
    g.drawRoundedRectangle (body, c, 1.0f);
}

void CustomLookAndFeel::drawLightButtonBody (juce::Graphics& g, juce::Rectangle<float> body, float c, bool highlighted, bool down)
{
    auto top = palette.controlFace.brighter (0.06f);
    auto bottom = palette.controlFace.darker (0.1f);
    // Pressing darkens both gradient ends; hovering brightens only the top.
    if (down)
    {
        top = top.darker (0.1f);
        bottom = bottom.darker (0.1f);
    }
    else if (highlighted)
        top = top.brighter (0.06f);

    // The gradient spans the body's own half-pixel-offset height.
    fillVertical (g, body, c, top, bottom, 0.5f, body.getHeight() + 0.5f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x2e));
    g.drawRoundedRectangle (insetBox (1.5f, 1.5f, body.getWidth() - 2.0f, body.getHeight() - 2.0f), c - 0.6f, 1.0f);
}

void CustomLookAndFeel::drawDarkButtonBody (juce::Graphics& g, juce::Rectangle<float> body, float c, bool highlighted, bool down)
{
    // Fixed colours: the dark button ignores the palette.
    juce::Colour top (0xff2a323c), bottom (0xff1b212a);
    if (down)
    {
        top = juce::Colour (0xff252c35);
        bottom = juce::Colour (0xff181d25);
    }
    else if (highlighted)
    {
        top = juce::Colour (0xff3d444d);
        bottom = juce::Colour (0xff272d36);
    }
    fillVertical (g, body, c, top, bottom, 0.5f, body.getHeight() + 0.5f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x12));
    // A faint top highlight drawn between the two corners.
    g.drawLine (c + 0.5f, 1.5f, body.getWidth() + 0.5f - c, 1.5f, 0.8f);
}

void CustomLookAndFeel::drawLitButtonBody (juce::Graphics& g, juce::Rectangle<float> body, float c, bool dark, bool enabled,
                                           bool highlighted, bool down)
{
    // Fill alpha: 0.88 for dark, 0.9 for light, 0.3 when disabled in either case.
    auto fill = palette.accent.withAlpha (enabled ? (dark ? 0.88f : 0.9f) : 0.3f);
    if (down)
        fill = fill.darker (0.15f);
    else if (highlighted)
        fill = fill.brighter (0.08f);
    g.setColour (fill);
    g.fillRoundedRectangle (body, c);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x2e));
    g.drawRoundedRectangle (insetBox (1.5f, 1.5f, body.getWidth() - 2.0f, body.getHeight() - 2.0f), c - 0.6f, 1.0f);
}

void CustomLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int buttonX, int buttonY,
                                      int buttonW, int buttonH, juce::ComboBox& box)
{
    // Width and height one less, matching the half-pixel body.
    const auto w = (float) (width - 1), h = (float) (height - 1);
    juce::Colour arrow;

    // The dark variant reads the combo's own colour ids; the light one reads the palette.
    if (box.getProperties()[LookAndFeelKeys::darkCombo])
    {
        const auto bg = box.findColour (juce::ComboBox::backgroundColourId);
        const juce::Rectangle<float> body (0.5f, 0.5f, w, h);
        fillVertical (g, body, 4.0f, bg.brighter (0.08f), bg.darker (0.12f), 0.0f, (float) height);
        g.setColour (box.findColour (juce::ComboBox::outlineColourId));
        g.drawRoundedRectangle (body, 4.0f, 1.0f);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x0f));
        g.drawRoundedRectangle (insetBox (1.3f, 1.3f, w - 1.6f, h - 1.6f), 3.4f, 1.0f);
        arrow = box.findColour (juce::ComboBox::arrowColourId);
    }
    else
    {
        // The light body is one pixel shorter, with a shadow copy beneath it shifted 1 px down.
        const auto hh = std::max (0.0f, h - 1.0f);
        const juce::Rectangle<float> body (0.5f, 0.5f, w, hh);
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x24));
        g.fillRoundedRectangle ({ 0.5f, 1.5f, w, hh }, 4.0f);
        fillVertical (g, body, 4.0f, palette.controlFace.brighter (0.1f), palette.controlFace.darker (0.08f), 0.0f, (float) height);
        g.setColour (palette.outline.withAlpha ((juce::uint8) 0x2e));
        g.drawRoundedRectangle (body, 4.0f, 1.0f);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x3d));
        g.drawLine (4.5f, 1.5f, w + 0.5f - 4.0f, 1.5f, 0.8f);
        arrow = palette.textDim.withAlpha ((juce::uint8) 0xd9);
    }

    // Example: buttonH 20 gives ih 14 and a = min(6.3, 6) = 6. For a button area at least 4 wide
    // and 6 tall, x and y land on its centre.
    const auto ih = (float) std::max (0, buttonH - 6);
    const auto a = std::min (ih * 0.45f, 6.0f);
    const auto x = (float) buttonX + 2.0f + (float) std::max (0, buttonW - 4) * 0.5f;
    const auto y = (float) buttonY + 3.0f + ih * 0.5f;
    juce::Path triangle;
    // A downward triangle 1.2a wide, running from 0.2a above the centre to 0.6a below it.
    triangle.addTriangle (x - 0.6f * a, y - 0.2f * a, x + 0.6f * a, y - 0.2f * a, x, y + 0.6f * a);
    g.setColour (arrow);
    g.fillPath (triangle);
}

void CustomLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x26));
    // The shadow reaches 1 px past each side and 2 px below the menu.
    g.fillRoundedRectangle (insetBox (-1.0f, 0.0f, (float) width + 2.0f, (float) height + 2.0f), 7.0f);
    const auto body = insetBox (0.5f, 0.5f, (float) width - 1.0f, (float) height - 1.0f);
    fillVertical (g, body, 6.0f, palette.menuTop, palette.menuBottom, 0.0f, (float) height);
    g.setColour (palette.outline.withAlpha ((juce::uint8) 0x40));
    g.drawRoundedRectangle (body, 6.0f, 1.0f);
}

void CustomLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                           bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                           const juce::String& text, const juce::String& shortcutKeyText,
                                           const juce::Drawable*, const juce::Colour* textColour)
{
    if (isSeparator)
    {
        // A separator is a single line across the middle, inset 8 px from both ends.
        const auto y = (float) (area.getY() + area.getHeight() / 2);
        g.setColour (palette.outline.withAlpha ((juce::uint8) 0x59));
        g.drawLine ((float) area.getX() + 8.0f, y, (float) area.getRight() - 8.0f, y, 1.0f);
        return;
    }

    // The item box is inset 6 px horizontally and 2 px vertically; its height is also used to
    // centre the tick dot.
    const juce::Rectangle<int> item (area.getX() + 6, area.getY() + 2, std::max (0, area.getWidth() - 12), std::max (0, area.getHeight() - 4));
    if (isHighlighted)
    {
        g.setColour (palette.accent.withAlpha ((juce::uint8) 0x40));
        g.fillRoundedRectangle (item.toFloat(), 4.0f);
    }

    // A colour passed by the caller wins over the palette text.
    auto tc = textColour != nullptr ? *textColour : palette.text;
    if (! isActive)
        tc = tc.withAlpha ((juce::uint8) 0x73);

    // Text starts 16 px in, or 24 px when a tick dot is drawn.
    auto textStart = area.getX() + 16;
    if (isTicked)
    {
        g.setColour (palette.accent.withAlpha ((juce::uint8) 0xd9));
        g.fillEllipse ((float) item.getX() + 3.5f, (float) item.getY() + (float) item.getHeight() / 2.0f - 2.5f, 5.0f, 5.0f);
        textStart = area.getX() + 24;
    }

    g.setColour (tc);
    g.setFont (getPopupMenuFont());
    g.drawText (text, juce::Rectangle<int> (textStart, item.getY(), item.getWidth() - 12, item.getHeight()),
                juce::Justification::centredLeft, true);

    if (shortcutKeyText.isNotEmpty())
    {
        g.setFont (makeUiFont (10.4f, juce::Font::bold).withExtraKerningFactor (0.04f));
        g.setColour (tc.withAlpha ((juce::uint8) 0xb2));
        // Shortcut text is right-aligned 6 px short of the item's right edge.
        g.drawText (shortcutKeyText, item.withWidth (item.getWidth() - 6), juce::Justification::centredRight, true);
    }

    if (hasSubMenu)
    {
        // A right-pointing chevron 5 px wide and 8 px tall, centred vertically near the item's
        // right edge.
        const auto xr = (float) (item.getX() + item.getWidth() - 8);
        const auto yc = (float) item.getY() + (float) item.getHeight() / 2.0f;
        juce::Path chevron;
        chevron.startNewSubPath (xr - 3.0f, yc - 4.0f);
        chevron.lineTo (xr + 2.0f, yc);
        chevron.lineTo (xr - 3.0f, yc + 4.0f);
        g.setColour (palette.text.withAlpha (isActive ? 0.85f : 0.45f));
        g.strokePath (chevron, juce::PathStrokeType (1.2f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }
}
