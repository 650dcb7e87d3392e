/*
 * Paints a Button as a rounded tile in three passes: the body, the title and subtitle, and a
 * status dot. The owner sets selected and on, and the accent colour comes from the title text. The
 * body and the dot share that accent, and the texts and the dot share a title height that is
 * clamped to the tile's height.
 */
#include "gui/tools/CreativeToolTile.h"

#include "gui/foundation/UiFonts.h"

#include <algorithm>

CreativeToolTile::CreativeToolTile (const juce::String& tileTitle, const juce::String& tileSubtitle)
    : juce::Button (tileTitle),
      title (tileTitle),
      subtitle (tileSubtitle)
{
    // Clicks never take keyboard focus away from other components.
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
}

juce::Colour CreativeToolTile::getAccent() const
{
    // Only an exact match on "Delay" or "Reverb" picks those accents; any other title gets the
    // default accent.
    if (title == "Delay")
        return juce::Colour (0xfff08530).withAlpha ((juce::uint8) 219);
    if (title == "Reverb")
        return juce::Colour (0xe68fb4ffu);
    return juce::Colour (0xff00a896).withAlpha ((juce::uint8) 230);
}

void CreativeToolTile::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // The box starts at (0.5, 1), so shrinking it by 1 and 2 pixels keeps the outline stroke
    // inside the component.
    const float w = (float) std::max (0, getWidth() - 1);
    const float h = (float) std::max (0, getHeight() - 2);
    paintBody (g, highlighted, down, w, h);
    // Title height is min(18, height - 16): 18 for a 48-pixel tile, and 8 for a 24-pixel one.
    paintTexts (g, std::min (18, std::max (0, getHeight() - 16)));
    paintDot (g);
}

void CreativeToolTile::paintBody (juce::Graphics& g, bool highlighted, bool down, float w, float h) const
{
    const juce::Rectangle<float> box (0.5f, 1.0f, w, h);
    const auto accent = getAccent();
    // The shadow is drawn only when the tile is selected or hovered, and it is larger and darker
    // when selected.
    if (selected || highlighted)
    {
        const juce::DropShadow shadow (juce::Colours::black.withAlpha (selected ? 0.22f : 0.12f), selected ? 8 : 5, { 0, selected ? 2 : 1 });
        juce::Path shape;
        shape.addRoundedRectangle (box, 6.0f);
        shadow.drawForPath (g, shape);
    }

    // Selected tiles use a lighter gradient; hovering brightens the top colour and pressing
    // darkens the bottom colour.
    auto top = juce::Colour (selected ? 0xff2a3037 : 0xff20262d);
    auto bottom = juce::Colour (selected ? 0xff20262d : 0xff1a2027);
    if (highlighted)
        top = top.brighter (0.035f);
    if (down)
        bottom = bottom.darker (0.035f);
    g.setGradientFill ({ top, 0.0f, 1.0f, bottom, 0.0f, h + 1.0f, false });
    g.fillRoundedRectangle (box, 6.0f);

    if (selected)
    {
        g.setColour (accent.withAlpha (on ? 0.72f : 0.34f));
        // The underline is inset 10.5 pixels from the left and is w - 20 wide, so it collapses to
        // zero width on very narrow tiles.
        g.fillRoundedRectangle ({ 10.5f, h - 2.0f, std::max (0.0f, w - 20.0f), 1.5f }, 0.75f);
    }
    g.setColour (juce::Colours::white.withAlpha (selected ? 0.07f : 0.045f));
    g.drawLine (7.5f, 2.0f, w - 6.5f, 2.0f, 0.8f);

    if (selected)
    {
        g.setColour (accent.withAlpha (on ? 0.7f : 0.5f));
        g.drawRoundedRectangle (box, 6.0f, 1.1f);
    }
    else
    {
        // Unselected tiles get a faint white outline that brightens on hover.
        g.setColour (juce::Colours::white.withAlpha (highlighted ? 0.14f : 0.075f));
        g.drawRoundedRectangle (box, 6.0f, 1.0f);
    }
}

void CreativeToolTile::paintTexts (juce::Graphics& g, int titleHeight) const
{
    const int inner = std::max (0, getWidth() - 24);
    const int dotColumn = std::min (18, inner);
    // The text avoids the dot column at the right and a gap of up to 8 pixels; for a 160-pixel
    // tile, inner is 136 and the text width is 136 - 18 - 8 = 110.
    const int textWidth = inner - dotColumn - std::min (8, inner - dotColumn);

    g.setFont (juce::Font (12.6f, juce::Font::bold));
    g.setColour (selected ? juce::Colours::white.withAlpha ((juce::uint8) 245) : juce::Colour (0xffd8e0e6));
    g.drawText (title, 12, 8, textWidth, titleHeight, juce::Justification::centredLeft, true);

    g.setFont (makeUiFont (10.4f, juce::Font::bold).withExtraKerningFactor (0.04f));
    g.setColour (juce::Colour (selected ? 0xffa6b4be : 0xff778590));
    // The subtitle fills the height left below the title line.
    g.drawText (subtitle, 12, titleHeight + 8, textWidth, std::max (0, getHeight() - 16) - titleHeight, juce::Justification::centredLeft, true);
}

juce::Rectangle<int> CreativeToolTile::getDotBounds() const
{
    const int inner = std::max (0, getWidth() - 24);
    const int e = std::min (18, inner);
    const int titleHeight = std::min (18, std::max (0, getHeight() - 16));
    // The dot is centred in the 18-pixel column at the right of the inner area and vertically on
    // the title line; a 160 by 48 tile puts its 6 by 6 square at (136, 14).
    return { inner - e + (e - 6) / 2 + 12, (titleHeight - 6) / 2 + 8, 6, 6 };
}

void CreativeToolTile::paintDot (juce::Graphics& g) const
{
    const auto dot = getDotBounds().toFloat();
    const auto accent = getAccent();
    // An on module shows a near-opaque accent dot, with a faint halo when selected; an off module
    // shows a dim accent when selected and grey otherwise.
    if (on)
    {
        if (selected)
        {
            g.setColour (accent.withAlpha ((juce::uint8) 41));
            g.fillEllipse (dot.expanded (4.0f));
        }
        g.setColour (accent.withAlpha ((juce::uint8) 242));
    }
    else
    {
        g.setColour (selected ? accent.withAlpha ((juce::uint8) 115) : juce::Colour (0xff46515b));
    }
    g.fillEllipse (dot);
}
