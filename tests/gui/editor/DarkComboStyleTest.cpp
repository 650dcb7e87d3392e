/*
 * Checks that applying the dark combo style to a component tree reaches combo boxes at any depth.
 * Each box gets the given look-and-feel. Only boxes without the darkCombo property receive the
 * fixed palette checked below, and marked boxes keep their own colours.
 */
#include "gui/editor/DarkComboStyle.h"
#include "gui/foundation/CustomLookAndFeel.h"
#include "gui/foundation/LookAndFeelKeys.h"

#include <gtest/gtest.h>

namespace darkcombostyletest
{
namespace
{
TEST (DarkComboStyle, EveryNestedComboTakesTheLookAndFeelAndOnlyUnmarkedOnesTheColours)
{
    CustomLookAndFeel lookAndFeel;
    juce::Component root, panel, inner;
    juce::ComboBox plain, nested, marked;
    marked.getProperties().set (LookAndFeelKeys::darkCombo, true);
    // Read before the style is applied, so the later check proves the marked box's background
    // lookup did not change.
    const auto markedBackground = marked.findColour (juce::ComboBox::backgroundColourId);

    root.addChildComponent (panel);
    panel.addChildComponent (plain);
    panel.addChildComponent (inner);
    inner.addChildComponent (nested);
    inner.addChildComponent (marked);

    applyDarkComboStyleRecursive (root, lookAndFeel);

    // Compared by address, so all three boxes, the marked one included, must share this exact
    // look-and-feel instance.
    for (auto* box : { &plain, &nested, &marked })
        EXPECT_EQ (&box->getLookAndFeel(), &lookAndFeel);

    for (auto* box : { &plain, &nested })
    {
        EXPECT_EQ (box->findColour (juce::ComboBox::backgroundColourId), juce::Colour (0xa6e2e4e6));
        EXPECT_EQ (box->findColour (juce::ComboBox::outlineColourId), juce::Colour (0x59282a2c));
        EXPECT_EQ (box->findColour (juce::ComboBox::textColourId), juce::Colour (0xe0181a1c));
        EXPECT_EQ (box->findColour (juce::ComboBox::arrowColourId), juce::Colour (0xb2181a1c));
        EXPECT_EQ (box->findColour (juce::PopupMenu::backgroundColourId), juce::Colour (0xff141617));
        EXPECT_EQ (box->findColour (juce::PopupMenu::highlightedBackgroundColourId), juce::Colour (0x3300a896));
    }
    // A false result shows that no colour was written on the marked box itself, beyond its lookup
    // giving the same value.
    EXPECT_FALSE (marked.isColourSpecified (juce::ComboBox::backgroundColourId));
    EXPECT_EQ (marked.findColour (juce::ComboBox::backgroundColourId), markedBackground);

    // Resetting to nullptr leaves no box pointing at the test's look-and-feel when the test ends.
    for (auto* box : { &plain, &nested, &marked })
        box->setLookAndFeel (nullptr);
}
} // namespace
} // namespace darkcombostyletest
