/*
 * Tests the free layout helpers used inside section cards. layoutChipRow fills a row with left
 * items from the left and right items from the right, narrowing right items to 56 px and hiding
 * what no longer fits. makeKnobCells splits a body into equal cells centred horizontally.
 * placeKnobWithCaption stacks a caption over a knob and sets up its value box. styleCaptionLabel
 * gives a label the caption look. Every expectation is an exact rectangle or flag traced from the
 * arguments.
 */
#include "gui/foundation/DetentRotarySlider.h"
#include "gui/foundation/LookAndFeelKeys.h"
#include "gui/foundation/SectionLayout.h"

#include <gtest/gtest.h>

namespace sectionlayouttest
{
namespace
{
// Four right items at the 56 px minimum need 4 x 56 + 3 x 6 = 242 px, more than 200. So only the
// first shows, at 56 px against the right edge: 10 + 200 - 56 = 154.
TEST (LayoutChipRow, RightItemsNarrowToMinimumThenOnlyTheFirstShows)
{
    juce::Component a, b, c, d;
    layoutChipRow ({ 10, 5, 200, 20 }, {}, { { &a, 60 }, { &b, 60 }, { &c, 60 }, { &d, 60 } }, 6);
    EXPECT_TRUE (a.isVisible());
    EXPECT_EQ (a.getBounds(), juce::Rectangle<int> (154, 5, 56, 20));
    EXPECT_FALSE (b.isVisible());
    EXPECT_FALSE (c.isVisible());
    EXPECT_FALSE (d.isVisible());
}

TEST (LayoutChipRow, LeftItemsStopBeforeTheReservedRightSpace)
{
    juce::Component l1, l2, l3, r1, r2;
    // Row 300 wide, right items keep 2 x (6 + 56) = 124: left items may end at 176.
    layoutChipRow ({ 0, 0, 300, 18 }, { { &l1, 80 }, { &l2, 91 }, { &l3, -5 } }, { { &r1, 100 }, { &r2, 40 } }, 6);
    EXPECT_EQ (l1.getBounds(), juce::Rectangle<int> (0, 0, 80, 18));
    EXPECT_FALSE (l2.isVisible()) << "86 + 91 runs into the reserved space";
    // The zero-width item starts at 86, which is 80 plus the gap of 6.
    EXPECT_TRUE (l3.isVisible()) << "a negative width counts as 0 and still fits";
    EXPECT_EQ (l3.getBounds(), juce::Rectangle<int> (86, 0, 0, 18));
    // Space left: 300 - 92 = 208; 100 + 6 + 56 fits, placed from the right in list order.
    EXPECT_EQ (r1.getBounds(), juce::Rectangle<int> (200, 0, 100, 18));
    // r2 asked for 40 but gets 56, the minimum. It sits left of r1 at 200 - 6 - 56 = 138.
    EXPECT_EQ (r2.getBounds(), juce::Rectangle<int> (138, 0, 56, 18));
}

// When right items overflow, the widest one shrinks while the others keep their width.
TEST (LayoutChipRow, WidestRightItemShrinksFirst)
{
    juce::Component r1, r2;
    // Space 200: 120 + 6 + 90 = 216 needs 16 px; the widest loses them.
    layoutChipRow ({ 0, 0, 200, 18 }, {}, { { &r1, 130 }, { &r2, 90 } }, 6);
    EXPECT_EQ (r1.getWidth() + r2.getWidth(), 194);
    // 130 + 6 + 90 = 226 is 26 over 200, so r1 becomes 130 - 26 = 104 and the pair fills 200 - 6 =
    // 194.
    EXPECT_EQ (r1.getWidth(), 104);
    // r2 is placed to the left of r1 and ends up flush at x 0.
    EXPECT_EQ (r2.getX(), 0);
}

// A body, a cell count, a gap, and a width cap (0 means no cap), with the rectangles expected.
struct CellsCase
{
    const char* name;
    juce::Rectangle<int> body;
    int count, gap, maxWidth;
    std::vector<juce::Rectangle<int>> expected;
};

class KnobCells : public ::testing::TestWithParam<CellsCase> {};

TEST_P (KnobCells, EqualCellsCentredInTheBody)
{
    const auto& c = GetParam();
    EXPECT_EQ (makeKnobCells (c.body, c.count, c.gap, c.maxWidth), c.expected);
}

// In the capped case two 50 px cells plus the 10 px gap take 110 of 216, so the first starts at 10
// + (216 - 110) / 2 = 63. Each cell's top is the body top + 4 and its height is the body height -
// 14. With no cells the result is empty.
INSTANTIATE_TEST_SUITE_P (Table, KnobCells, ::testing::Values (
    CellsCase { "ThreeIn200", { 0, 0, 200, 100 }, 3, 18, 0, { { 8, 4, 49, 86 }, { 75, 4, 49, 86 }, { 142, 4, 49, 86 } } },
    CellsCase { "CappedWidthIsCentred", { 10, 20, 216, 60 }, 2, 10, 50, { { 63, 24, 50, 46 }, { 123, 24, 50, 46 } } },
    // Empty cells; the gap still spreads them from a negative offset.
    CellsCase { "TooSmall", { 0, 0, 10, 10 }, 2, 18, 0, { { -1, 4, 0, 0 }, { 17, 4, 0, 0 } } },
    CellsCase { "NoCells", { 0, 0, 200, 100 }, 0, 18, 0, {} }),
    [] (const auto& row) { return std::string (row.param.name); });

TEST (PlaceKnobWithCaption, TransientStackHidesTheValueBox)
{
    juce::Label caption;
    DetentRotarySlider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);
    // With the default layout the value box is transient, so it adds nothing to the stacked
    // height.
    placeKnobWithCaption ({ 0, 0, 100, 120 }, caption, knob, 50, 60);

    // Stack 50 + 18 + 5 = 73, top (120 - 73) / 2 = 23; caption 74 wide.
    EXPECT_EQ (caption.getBounds(), juce::Rectangle<int> (13, 23, 74, 18));
    EXPECT_EQ (knob.getBounds(), juce::Rectangle<int> (16, 46, 68, 76));
    // The flag is stored in the knob's properties, where the look-and-feel key is read.
    EXPECT_TRUE ((bool) knob.getProperties()[LookAndFeelKeys::transientValueText]);
    EXPECT_EQ (knob.getTextBoxWidth(), 60);
    EXPECT_EQ (knob.getTextBoxHeight(), 18);
    EXPECT_TRUE (knob.isTextBoxEditable());
    // The value box label stays a child and stays editable, but is hidden by alpha 0.
    for (auto* child : knob.getChildren())
    {
        if (dynamic_cast<juce::Label*> (child) != nullptr)
        {
            EXPECT_EQ (child->getAlpha(), 0.0f);
        }
    }
}

TEST (PlaceKnobWithCaption, ShownValueBoxAddsItsHeightAndNarrowCellLimitsCaption)
{
    juce::Label caption;
    DetentRotarySlider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);
    KnobCaptionLayout layout;
    // With the transient flag off, the value box adds 8 + 18 px to the stack, and the flag is
    // stored as false on the knob.
    layout.transientValueText = false;
    placeKnobWithCaption ({ 10, 10, 60, 200 }, caption, knob, 40, 50, layout);

    // Stack 40 + 18 + 5 + 8 + 18 = 89, top 10 + 55; caption min (max (64, 68), 60).
    EXPECT_EQ (caption.getBounds(), juce::Rectangle<int> (10, 65, 60, 18));
    EXPECT_EQ (knob.getBounds(), juce::Rectangle<int> (11, 88, 58, 66));
    EXPECT_FALSE ((bool) knob.getProperties()[LookAndFeelKeys::transientValueText]);
}

// Beyond text, centring, colour and a bold kerned font, the caption must ignore clicks for itself
// and its children, so a press on it never stops at the label.
TEST (StyleCaptionLabel, CentredInkIgnoringTheMouse)
{
    juce::Label label;
    styleCaptionLabel (label, "GAIN");
    EXPECT_EQ (label.getText(), "GAIN");
    EXPECT_EQ (label.getJustificationType(), juce::Justification::centred);
    EXPECT_EQ (label.findColour (juce::Label::textColourId), juce::Colour (0xf2181a1c));
    EXPECT_EQ (label.findColour (juce::Label::backgroundColourId).getAlpha(), 0);
    EXPECT_TRUE (label.getFont().isBold());
    EXPECT_FLOAT_EQ (label.getFont().getExtraKerningFactor(), 0.08f);
    bool self = true, children = true;
    label.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);
}
} // namespace
} // namespace sectionlayouttest
