/*
 * Checks the theme's colour data and how the custom look-and-feel applies it. A table of
 * pointers-to-member drives one loop over every palette colour. That loop compares the factory
 * defaults against fixed ARGB values and a default-constructed palette against zero. The shared
 * named colour constants are checked the same way. The look-and-feel is then given a palette with
 * a changed text colour to see which colour ids follow it, and the tooltip bubble's starting state
 * is checked last.
 */
#include "gui/foundation/CustomLookAndFeel.h"
#include "gui/foundation/ThemeColours.h"
#include "gui/foundation/ThemePalette.h"

#include <gtest/gtest.h>

namespace themetest
{
namespace
{
// One row per palette colour: the pointer-to-member lets a single loop read that field from any
// ThemePalette, and the name labels failures.
struct PaletteEntry
{
    const char* field;
    juce::Colour ThemePalette::*member;
    juce::uint32 argb;
};

const PaletteEntry paletteTable[] {
    { "controlFace", &ThemePalette::controlFace, 0xffe2e4e6 },
    { "toggleOffFill", &ThemePalette::toggleOffFill, 0xffc0c2c5 },
    { "outline", &ThemePalette::outline, 0xff282a2c },
    { "text", &ThemePalette::text, 0xff181a1c },
    { "textDim", &ThemePalette::textDim, 0xff505255 },
    { "accent", &ThemePalette::accent, 0xff00a896 },
    { "accentWarm", &ThemePalette::accentWarm, 0xfff08530 },
    { "knobFaceLight", &ThemePalette::knobFaceLight, 0xfff5f6f8 },
    { "knobFaceShade", &ThemePalette::knobFaceShade, 0xffaeb3ba },
    { "knobFaceLightDisabled", &ThemePalette::knobFaceLightDisabled, 0xffe6e8eb },
    { "knobFaceShadeDisabled", &ThemePalette::knobFaceShadeDisabled, 0xffbec2c8 },
    { "knobRimLight", &ThemePalette::knobRimLight, 0xff9ca1a9 },
    { "knobRimDark", &ThemePalette::knobRimDark, 0xff6a6f77 },
    { "knobEdge", &ThemePalette::knobEdge, 0xff7a7f87 },
    { "knobPointer", &ThemePalette::knobPointer, 0xff1b1d20 },
    { "menuTop", &ThemePalette::menuTop, 0xffe6e8ea },
    { "menuBottom", &ThemePalette::menuBottom, 0xffe3e5e7 },
};

TEST (ThemePalette, DefaultsAndDefaultConstructedRecord)
{
    const auto defaults = makeDefaultThemePalette();
    const ThemePalette blank;
    for (const auto& entry : paletteTable)
    {
        // The loop body alone cannot tell rows apart, so each failing expectation inside it is
        // reported under the field name.
        SCOPED_TRACE (entry.field);
        EXPECT_EQ ((defaults.*entry.member).getARGB(), entry.argb);
        // A palette built without the factory has every colour at zero ARGB, so only
        // makeDefaultThemePalette supplies real colours.
        EXPECT_EQ ((blank.*entry.member).getARGB(), 0x00000000u);
    }

    // Both records hold the same two size values, so these come from the type itself rather than
    // from the factory.
    for (const auto* p : { &defaults, &blank })
    {
        EXPECT_FLOAT_EQ (p->buttonFontSize, 12.0f);
        EXPECT_FLOAT_EQ (p->buttonCornerRadius, 6.0f);
    }
}

TEST (ThemeColours, SharedConstants)
{
    const std::pair<juce::Colour, juce::uint32> table[] {
        { ThemeColours::nearBlack, 0xff121416 }, { ThemeColours::midGrey, 0xff787a7e },
        { ThemeColours::orange, 0xfff08530 },    { ThemeColours::darkGrey, 0xff505255 },
        { ThemeColours::lightGrey, 0xffc0c2c5 }, { ThemeColours::offWhite, 0xfff0f1f2 },
        { ThemeColours::ink, 0xff181a1c },       { ThemeColours::charcoal, 0xff1c1e20 },
        { ThemeColours::teal, 0xff00a896 },      { ThemeColours::grey, 0xff808285 },
        { ThemeColours::panel, 0xffe2e4e6 },     { ThemeColours::graphite, 0xff282a2c },
    };
    // The pair carries no name, so the index in the message is what identifies a failing row.
    for (size_t i = 0; i < std::size (table); ++i)
        EXPECT_EQ (table[i].first.getARGB(), table[i].second) << "constant " << i;
}

TEST (CustomLookAndFeel, SetPaletteDerivesTextColourIds)
{
    CustomLookAndFeel lookAndFeel;
    EXPECT_EQ (lookAndFeel.getPalette().accent.getARGB(), 0xff00a896u);

    auto palette = makeDefaultThemePalette();
    palette.text = juce::Colour (0xff336699);
    lookAndFeel.setPalette (palette);

    // Label, popup menu and the button's on state take the text colour as set. The button's off
    // state and the combo box keep the same RGB but get alpha 0xe0, which is 224 of 255 or about
    // 88 percent.
    const std::pair<int, juce::uint32> expected[] {
        { juce::Label::textColourId, 0xff336699 },
        { juce::PopupMenu::textColourId, 0xff336699 },
        { juce::TextButton::textColourOffId, 0xe0336699 },
        { juce::TextButton::textColourOnId, 0xff336699 },
        { juce::ComboBox::textColourId, 0xe0336699 },
    };
    for (const auto& [id, argb] : expected)
        EXPECT_EQ (lookAndFeel.findColour (id).getARGB(), argb) << std::hex << "colour id 0x" << id;

    // setPalette also stores the palette it was given, so getPalette reflects the change.
    EXPECT_EQ (lookAndFeel.getPalette().text.getARGB(), 0xff336699u);
}

TEST (CustomLookAndFeel, TooltipBubbleStartsUnanchored)
{
    CustomLookAndFeel lookAndFeel;
    // These are the values a freshly built look-and-feel holds before any tooltip is shown; an
    // empty provider function tests false.
    EXPECT_FALSE (lookAndFeel.bubbleAnchored);
    EXPECT_EQ (lookAndFeel.bubbleTailTip, juce::Point<int> (16, 0));
    EXPECT_EQ (lookAndFeel.bubbleTailSpace, 12);
    EXPECT_FALSE (lookAndFeel.tooltipAnchorProvider);
}
} // namespace
} // namespace themetest
