/*
 * Tests CustomLookAndFeel's fonts and how it draws slider and label text. The font tests read the
 * returned fonts directly and compare their heights with a named size times heightPerSize. The
 * drawing tests attach the fixture's look-and-feel to real components, render them with
 * guitest::snapshot and inspect pixels inside the value text's bounds. Each drawing test detaches
 * the look-and-feel with setLookAndFeel (nullptr) at its end.
 */
#include "gui/foundation/CustomLookAndFeel.h"
#include "gui/foundation/EmbeddedTypefaces.h"
#include "gui/foundation/LookAndFeelKeys.h"
#include "gui/support/GuiTestSupport.h"

#include <gtest/gtest.h>

namespace customlookandfeeltest
{
namespace
{
// Ratio of a returned font's height to the size each case names; every height check multiplies by
// it, so 11.6 becomes about 13.1.
constexpr float heightPerSize = 1.13f;

TEST (CustomLookAndFeelFonts, ControlFonts)
{
    CustomLookAndFeel lookAndFeel;
    juce::TextButton button;
    juce::ComboBox combo;
    juce::Label label;
    label.setFont (juce::Font (30.0f));

    // One row: the font under test, the size expected before the ratio is applied, and whether it
    // is bold.
    struct Case { const char* what; juce::Font font; float size; bool bold; };
    // Worked row: a 15 px button gets 0.6 × 15 = 9, below the cap of 12, so its expected height is
    // 9 × 1.13 = 10.17.
    const Case table[] {
        { "button 30 px: capped at the palette's 12", lookAndFeel.getTextButtonFont (button, 30), 12.0f, true },
        { "button 15 px: 0.6 of its height", lookAndFeel.getTextButtonFont (button, 15), 9.0f, true },
        { "combo box", lookAndFeel.getComboBoxFont (combo), 11.0f, false },
        { "popup menu", lookAndFeel.getPopupMenuFont(), 11.0f, false },
        { "label, whatever its own font", lookAndFeel.getLabelFont (label), 11.6f, true },
    };
    for (const auto& c : table)
    {
        SCOPED_TRACE (c.what);
        EXPECT_NEAR (c.font.getHeight(), c.size * heightPerSize, 1.0e-4f);
        EXPECT_EQ (c.font.isBold(), c.bold);
    }
    // The label's own 30 px font is ignored; the typeface pointer must be the embedded Space Mono
    // Bold.
    EXPECT_EQ (lookAndFeel.getLabelFont (label).getTypefacePtr(), EmbeddedTypefaces::spaceMonoBold());
    EXPECT_EQ (table[0].font.getTypefaceName(), "Segoe UI");
}

TEST (CustomLookAndFeelFonts, ButtonFontFollowsPaletteCap)
{
    CustomLookAndFeel lookAndFeel;
    // Starts from the default palette so that only the button cap differs; with a cap of 8, a 30
    // px button gets 8 × 1.13 = 9.04.
    auto palette = makeDefaultThemePalette();
    palette.buttonFontSize = 8.0f;
    lookAndFeel.setPalette (palette);
    juce::TextButton button;
    EXPECT_NEAR (lookAndFeel.getTextButtonFont (button, 30).getHeight(), 8.0f * heightPerSize, 1.0e-4f);
}

// First Label child, which for a slider with a text box is its value box; null when there is none.
juce::Label* valueLabelOf (juce::Slider& slider)
{
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label;
    return nullptr;
}

TEST (CustomLookAndFeelSliderBox, TransparentBoxInMonoFont)
{
    guitest::GuiFixture fixture;
    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);
    // Strong colours are set deliberately, so a look-and-feel that carried them into the box would
    // fail the zero-ARGB checks below.
    slider.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::red);
    slider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::blue);
    slider.setLookAndFeel (&fixture.lookAndFeel);

    auto* box = valueLabelOf (slider);
    ASSERT_NE (box, nullptr);
    // ARGB 0 means fully transparent.
    EXPECT_EQ (box->findColour (juce::Label::backgroundColourId).getARGB(), 0u);
    EXPECT_EQ (box->findColour (juce::Label::outlineColourId).getARGB(), 0u);
    EXPECT_EQ (box->getFont().getTypefacePtr(), EmbeddedTypefaces::spaceMonoBold());
    EXPECT_NEAR (box->getFont().getHeight(), 11.6f * heightPerSize, 1.0e-4f);
    slider.setLookAndFeel (nullptr);
}

// A slider's value text drawn on an opaque background: its strongest ink
// pixel is the text colour composited over that background.
struct ValueTextCase
{
    // Also used as the test name and the snapshot file name.
    const char* label;
    bool dark;          // "kdDarkValueText" on the slider
    bool parentEnabled; // the slider's own flag stays set
    juce::uint32 background;
    juce::Colour expectedText;
};

void PrintTo (const ValueTextCase& c, std::ostream* os) { *os << c.label; }

class SliderValueText : public ::testing::TestWithParam<ValueTextCase> {};

TEST_P (SliderValueText, ColourByStateAndStyle)
{
    const auto& c = GetParam();
    guitest::GuiFixture fixture;

    // Paints the opaque background that the value text is composited over.
    struct Backdrop : juce::Component
    {
        juce::Colour colour;
        void paint (juce::Graphics& g) override { g.fillAll (colour); }
    } parent;
    parent.colour = juce::Colour (c.background);
    parent.setLookAndFeel (&fixture.lookAndFeel);
    parent.setSize (120, 120);

    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, true, 100, 24);
    slider.setRange (0.0, 100.0);
    slider.setValue (88.0);
    if (c.dark)
        slider.getProperties().set (LookAndFeelKeys::darkValueText, true);
    parent.addAndMakeVisible (slider);
    slider.setBounds (parent.getLocalBounds());
    // Disabled only after the slider is added, so only the ancestor's state changes and the
    // slider's own enabled flag stays set.
    parent.setEnabled (c.parentEnabled);

    auto* box = valueLabelOf (slider);
    ASSERT_NE (box, nullptr);
    const auto image = guitest::snapshot (parent);
    guitest::saveSnapshot (image, juce::String ("slider-value-text-") + c.label);

    const auto region = box->getBoundsInParent();
    const auto background = juce::Colour (c.background);
    // fractionAway with threshold 8 must cover over 2% of the box, or there is no ink to measure
    // below.
    ASSERT_GT (guitest::fractionAway (image, region, background, 8), 0.02) << "no text drawn";
    // No fill or outline: the box's corners keep the background.
    EXPECT_LE (guitest::colourDistance (image.getPixelAt (region.getX() + 1, region.getY() + 1), background), 2);

    const auto stats = guitest::measureRegion (image, region);
    // On a light background the text is the darkest pixel; on a dark one it is the lightest.
    const auto ink = background.getPerceivedBrightness() > 0.5f ? stats.darkest : stats.lightest;
    // The expectation is the translucent text colour composited over the background, allowing a
    // distance of 6.
    EXPECT_LE (guitest::colourDistance (ink, guitest::over (c.expectedText, background)), 6)
        << "ink " << ink.toDisplayString (true) << ", expected " << guitest::over (c.expectedText, background).toDisplayString (true);
    parent.setLookAndFeel (nullptr);
}

// White rows exercise the normal style and black rows the dark-value-text style, each with and
// without a disabled ancestor.
INSTANTIATE_TEST_SUITE_P (Table, SliderValueText, ::testing::Values (
    ValueTextCase { "idle", false, true, 0xffffffff, juce::Colour (0xff181a1c).withAlpha ((juce::uint8) 0xed) },
    ValueTextCase { "disabledByAncestor", false, false, 0xffffffff, juce::Colour (0xff505255).withAlpha ((juce::uint8) 0x8c) },
    ValueTextCase { "darkIdle", true, true, 0xff000000, juce::Colour (0xffd8e3eb).withAlpha (0.82f) },
    ValueTextCase { "darkDisabled", true, false, 0xff000000, juce::Colour (0xff8a96a1).withAlpha ((juce::uint8) 0x75) }),
    [] (const auto& row) { return std::string (row.param.label); });

// The rows of the image that hold ink other than the background.
int inkRows (const juce::Image& image, juce::Colour background)
{
    // Counts one-pixel-high strips across the image holding any pixel far (threshold 40) from the
    // background.
    int rows = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        rows += guitest::fractionAway (image, { 0, y, image.getWidth(), 1 }, background, 40) > 0.0 ? 1 : 0;
    return rows;
}

TEST (CustomLookAndFeelLabel, PlainLabelDrawsInMonoFontWhateverItsOwnFont)
{
    guitest::GuiFixture fixture;
    juce::Label label ("plain", "Agj 123");
    label.setFont (juce::Font (40.0f));
    label.setColour (juce::Label::backgroundColourId, juce::Colours::white);
    label.setLookAndFeel (&fixture.lookAndFeel);
    label.setSize (200, 60);

    const auto image = guitest::snapshot (label);
    guitest::saveSnapshot (image, "plain-label");
    const auto rows = inkRows (image, juce::Colours::white);
    // Space Mono at 13.1 px spans about 13 rows from ascender to descender;
    // the label's own 40 px font would span over 30.
    EXPECT_GE (rows, 8);
    // 8 to 17 rows brackets the roughly 13 expected, and rules out the 30-plus a 40 px font would
    // give.
    EXPECT_LE (rows, 17);
    label.setLookAndFeel (nullptr);
}
} // namespace
} // namespace customlookandfeeltest
