/*
 * Checks ChipButton's click behaviour, its clock-driven progress sweep and how it paints when lit,
 * sweeping, plain or disabled. The face tests paint onto an image and sample the columns beside
 * the text. The file also checks that measureChipWidth has a 26 px minimum and that
 * SectionDropdown ignores the mouse wheel, refuses keyboard focus and uses fixed colours.
 */
#include "gui/foundation/ChipButton.h"
#include "gui/foundation/SectionDropdown.h"
#include "gui/foundation/UiFonts.h"
#include "gui/support/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace chipbuttontest
{
namespace
{
// The light grey painted under the chip. Its red and blue differ by only 4, so it never passes the
// orange test.
const juce::Colour face { 0xffe2e4e6 };

TEST (ChipButton, ClickTogglesUnlessTheOwnerMadeItMomentary)
{
    ChipButton toggling ("DELTA"), momentary ("AUTO");
    // With click toggling off, the button is not toggleable, but onClick still fires.
    momentary.setClickingTogglesState (false);
    EXPECT_TRUE (toggling.isToggleable());
    EXPECT_FALSE (momentary.isToggleable());
    EXPECT_EQ (toggling.getButtonText(), "DELTA");
    EXPECT_EQ (toggling.getName(), "DELTA");

    int clicks = 0;
    momentary.onClick = [&clicks] { ++clicks; };
    toggling.triggerClick();
    momentary.triggerClick();
    // triggerClick works through the message queue, so messages are pumped before the states are
    // read.
    guitest::pumpMessages (30);
    EXPECT_TRUE (toggling.getToggleState());
    EXPECT_FALSE (momentary.getToggleState());
    EXPECT_EQ (clicks, 1);
}

TEST (ChipButton, ProgressSweepFollowsTheClockAndStopsAtOne)
{
    // The sweep is timed from this clock, so advanceMs sets its progress exactly.
    guitest::ManualClock clock;
    ChipButton chip ("AUTO");
    chip.startProgress (1000);
    EXPECT_EQ (chip.getProgress(), 0.0f);

    // 500 ms of a 1000 ms sweep gives 0.5 at the next tick.
    clock.advanceMs (500.0);
    guitest::pumpUntil ([&chip] { return chip.getProgress() > 0.0f; }); // the next tick
    EXPECT_FLOAT_EQ (chip.getProgress(), 0.5f);

    // After 1200 ms in total the sweep is past its duration; progress holds at 1 and the sweep
    // stops.
    clock.advanceMs (700.0);
    ASSERT_TRUE (guitest::pumpUntil ([&chip] { return ! chip.isSweeping(); })) << "the sweep ends";
    EXPECT_FLOAT_EQ (chip.getProgress(), 1.0f) << "a full sweep stays at 1";

    chip.stopProgress();
    EXPECT_EQ (chip.getProgress(), 0.0f);
    // setProgress clamps to the range 0 to 1.
    chip.setProgress (1.7f);
    EXPECT_EQ (chip.getProgress(), 1.0f);
    chip.setProgress (-0.2f);
    EXPECT_EQ (chip.getProgress(), 0.0f);

    // A zero duration stops the sweep on its first tick and leaves progress at 0.
    chip.startProgress (0);   // no duration: stops at its first tick, progress 0
    clock.advanceMs (100.0);
    ASSERT_TRUE (guitest::pumpUntil ([&chip] { return ! chip.isSweeping(); })) << "the first tick stops it";
    EXPECT_EQ (chip.getProgress(), 0.0f);
}

struct ChipFaceCase
{
    const char* name;
    bool toggled, enabled;
    float progress;
    bool leftOrange, rightOrange;
};

class ChipFace : public ::testing::TestWithParam<ChipFaceCase> {};

TEST_P (ChipFace, LitSweepingOrPlain)
{
    const auto& c = GetParam();
    guitest::GuiFixture fixture;
    ChipButton chip ("AUTO");
    chip.setLookAndFeel (&fixture.lookAndFeel);
    chip.setBounds (0, 0, 80, 19);
    chip.setToggleState (c.toggled, juce::dontSendNotification);
    chip.setEnabled (c.enabled);
    // Progress is set directly, without a sweep, so the face shows only the given fraction.
    chip.setProgress (c.progress);

    juce::Image image (juce::Image::ARGB, 80, 19, true);
    {
        juce::Graphics g (image);
        g.fillAll (face);
        chip.paintButton (g, false, false);
    }
    guitest::saveSnapshot (image, juce::String ("chip-") + c.name);
    chip.setLookAndFeel (nullptr);

    // Beside the text (columns 6..10 and 70..74, rows 4..13) the face is
    // orange (lit, or the sweep's translucent orange) or the light grey.
    const auto warm = [&image] (int x)
    {
        // Mean colour of a 5 by 10 block at rows 4 to 13, beside the text.
        const auto mean = guitest::measureRegion (image, { x, 4, 5, 10 }).mean;
        // Orange has far more red than blue; a gap over 80 separates it from the grey face.
        return (int) mean.getRed() - (int) mean.getBlue() > 80;
    };
    EXPECT_EQ (warm (6), c.leftOrange);
    EXPECT_EQ (warm (70), c.rightOrange);
}

// A 0.5 sweep lights only the left side. At 0.9995 the face is drawn as if there were no sweep,
// plain or lit. A disabled chip shows no orange even when lit and half swept.
INSTANTIATE_TEST_SUITE_P (Table, ChipFace, ::testing::Values (
    ChipFaceCase { "Lit", true, true, 0.0f, true, true },
    ChipFaceCase { "Unlit", false, true, 0.0f, false, false },
    ChipFaceCase { "HalfSweep", false, true, 0.5f, true, false },
    ChipFaceCase { "AlmostDoneIsNoSweep", false, true, 0.9995f, false, false },
    ChipFaceCase { "LitAlmostDoneIsPlainLit", true, true, 0.9995f, true, true },
    ChipFaceCase { "DisabledNeverGlows", true, false, 0.5f, false, false }),
    [] (const auto& row) { return std::string (row.param.name); });

TEST (ChipButton, UnlitTextUsesTheAccentColour)
{
    guitest::GuiFixture fixture;
    ChipButton chip ("MMMM");
    chip.setLookAndFeel (&fixture.lookAndFeel);
    chip.setBounds (0, 0, 80, 19);
    chip.setAccentColour (juce::Colour (0xffff0000));
    juce::Image image (juce::Image::ARGB, 80, 19, true);
    {
        juce::Graphics g (image);
        chip.paintButton (g, false, false);
    }
    chip.setLookAndFeel (nullptr);
    const auto ink = guitest::measureRegion (image, { 20, 5, 40, 8 });
    // The darkest pixel in the text area comes from the red accent: its red exceeds its green by
    // more than 100.
    EXPECT_GT ((int) ink.darkest.getRed() - (int) ink.darkest.getGreen(), 100) << "red text on the light face";
}

TEST (MeasureChipWidth, TextWidthPlusTenAtLeast26)
{
    // Narrow text and empty text both get the 26 px minimum.
    EXPECT_EQ (measureChipWidth ("I"), 26);
    EXPECT_EQ (measureChipWidth ({}), 26);
    const auto wide = measureChipWidth ("AUTO GAIN");
    // Otherwise the width is the badge font's text width, rounded up, plus 10.
    EXPECT_EQ (wide, (int) std::ceil (makeBadgeFont().getStringWidthFloat ("AUTO GAIN")) + 10);
    EXPECT_GT (wide, 40);
}

TEST (SectionDropdown, QuietLightComboBox)
{
    SectionDropdown box ("voiceRange");
    EXPECT_EQ (box.getName(), "voiceRange");
    EXPECT_EQ (box.getJustificationType(), juce::Justification::centredLeft);
    EXPECT_TRUE (box.getTextWhenNothingSelected().isEmpty());
    box.addItemList ({ "Low", "Mid", "High" }, 1);
    box.setSelectedId (2, juce::dontSendNotification);
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = -1.0f;
    // One wheel step down on the box; the selection must stay at 2.
    box.mouseWheelMove (guitest::mouseEventAt (box, { 5, 5 }), wheel);
    EXPECT_EQ (box.getSelectedId(), 2) << "the wheel changes nothing";
    EXPECT_FALSE (box.getWantsKeyboardFocus());
    // These colours are fixed, whatever look-and-feel is in use.
    EXPECT_EQ (box.findColour (juce::ComboBox::textColourId), juce::Colour (0xe0181a1c));
    EXPECT_EQ (box.findColour (juce::ComboBox::backgroundColourId), juce::Colour (0xa6e2e4e6));
    EXPECT_EQ (box.findColour (juce::ComboBox::outlineColourId), juce::Colour (0x59282a2c));
    EXPECT_EQ (box.findColour (juce::ComboBox::arrowColourId), juce::Colour (0xb2181a1c));
}
} // namespace
} // namespace chipbuttontest
