/*
 * Gives combo boxes the editor's look-and-feel and a fixed set of box and popup-menu colours,
 * either for one box or for a whole component tree.
 */
#include "gui/editor/DarkComboStyle.h"

#include "gui/foundation/LookAndFeelKeys.h"

void applyDarkComboStyle (juce::ComboBox& box, juce::LookAndFeel& lookAndFeel)
{
    // The look-and-feel is set only when it differs from the current one.
    if (&box.getLookAndFeel() != &lookAndFeel)
        box.setLookAndFeel (&lookAndFeel);

    // Boxes flagged with the darkCombo property keep their own colours but still receive the
    // look-and-feel.
    if ((bool) box.getProperties().getWithDefault (LookAndFeelKeys::darkCombo, false))
        return;

    // alpha is a byte from 0 to 255 that replaces the colour's own alpha.
    auto withAlpha = [] (juce::uint32 argb, juce::uint8 alpha) { return juce::Colour (argb).withAlpha (alpha); };
    box.setColour (juce::ComboBox::backgroundColourId, withAlpha (0xffe2e4e6, 0xa6));
    box.setColour (juce::ComboBox::outlineColourId, withAlpha (0xff282a2c, 0x59));
    box.setColour (juce::ComboBox::textColourId, withAlpha (0xff181a1c, 0xe0));
    box.setColour (juce::ComboBox::arrowColourId, withAlpha (0xff181a1c, 0xb2));
    box.setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff141617));
    box.setColour (juce::PopupMenu::textColourId, juce::Colour (0xff808285));
    box.setColour (juce::PopupMenu::highlightedBackgroundColourId, withAlpha (0xff00a896, 0x33));
    box.setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (0xff808285));
}

void applyDarkComboStyleRecursive (juce::Component& component, juce::LookAndFeel& lookAndFeel)
{
    if (auto* box = dynamic_cast<juce::ComboBox*> (&component))
        applyDarkComboStyle (*box, lookAndFeel);

    // Recursion reaches combo boxes nested at any depth.
    for (auto* child : component.getChildren())
        applyDarkComboStyleRecursive (*child, lookAndFeel);
}
