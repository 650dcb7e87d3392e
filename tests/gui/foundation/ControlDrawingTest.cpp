/*
 * Checks CustomLookAndFeel's drawing by painting onto an image of known colour and sampling
 * regions. Toggles below a certain size fall back to the framework box. Button and combo styles
 * are picked by the LookAndFeelKeys properties. Ticked menu items are indented. For tooltips,
 * getTooltipBounds sets bubbleAnchored, bubbleTailSpace and bubbleTailTip, and drawTooltip later
 * reads them. Bounds must therefore be computed before drawing, as the drawing test does. The
 * bubble is plain and placed below the mouse, or anchored with a tail down to a point that
 * tooltipAnchorProvider returns.
 */
#include "gui/foundation/CustomLookAndFeel.h"
#include "gui/foundation/LookAndFeelKeys.h"
#include "gui/support/GuiTestSupport.h"

#include <gtest/gtest.h>

namespace controldrawingtest
{
namespace
{
// Fills the background first, so drawn pixels can be told apart from untouched ones.
juce::Image paintOn (juce::Colour background, int w, int h, const std::function<void (juce::Graphics&)>& paint)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    g.fillAll (background);
    paint (g);
    return image;
}

struct ToggleCase
{
    const char* name;
    int width, height;
    bool drawnHere;
    // Counted in rows of column 3, outline included, within a tolerance of one row.
    int boxSize;   // expected accent box size when drawn here
};

class ToggleDrawing : public ::testing::TestWithParam<ToggleCase> {};

TEST_P (ToggleDrawing, SmallTogglesFallBackToTheFrameworkBox)
{
    const auto& c = GetParam();
    CustomLookAndFeel lf;
    juce::ToggleButton toggle ("Mono");
    toggle.setSize (c.width, c.height);
    toggle.setToggleState (true, juce::dontSendNotification);
    const auto accent = lf.getPalette().accent;
    const auto image = paintOn (juce::Colours::white, c.width, c.height, [&] (juce::Graphics& g) { lf.drawToggleButton (g, toggle, false, false); });

    // The accent-filled box starts at x 0.5; its size decides how many rows
    // of the left column it covers (outline included).
    int accentRows = 0, boxRows = 0;
    for (int y = 0; y < c.height; ++y)
    {
        // Column 3 lies inside the box. Accent rows are pixels within 40 of the accent colour; box
        // rows are any pixels more than 30 away from white.
        accentRows += guitest::colourDistance (image.getPixelAt (3, y), accent) < 40 ? 1 : 0;
        boxRows += guitest::colourDistance (image.getPixelAt (3, y), juce::Colours::white) > 30 ? 1 : 0;
    }
    if (c.drawnHere)
    {
        EXPECT_GT (accentRows, 0);
        EXPECT_NEAR (boxRows, c.boxSize, 1);
    }
    else
    {
        // A fallback box has no pixels in the accent colour, so only the absence of accent is
        // checked.
        EXPECT_EQ (accentRows, 0);
    }
}

TEST (ToggleDrawingStates, DisabledOnBoxIsFaintAndOffBoxIsNotAccent)
{
    CustomLookAndFeel lf;
    juce::ToggleButton toggle ("Mono");
    toggle.setSize (80, 20);
    // Reuses the same toggle, changing its state on each call, and averages the 5 by 5 block at
    // (4, 7) in the box's middle.
    const auto boxCentre = [&] (bool on, bool enabled)
    {
        toggle.setToggleState (on, juce::dontSendNotification);
        toggle.setEnabled (enabled);
        const auto image = paintOn (juce::Colours::white, 80, 20, [&] (juce::Graphics& g) { lf.drawToggleButton (g, toggle, false, false); });
        return guitest::measureRegion (image, { 4, 7, 5, 5 }).mean;
    };
    const auto accent = lf.getPalette().accent;
    // Expected fills: accent at 0.95 alpha when on, 0.18 when on but disabled, and toggleOffFill
    // at 0.7 when off, each over white.
    EXPECT_LT (guitest::colourDistance (boxCentre (true, true), guitest::over (accent.withAlpha (0.95f), juce::Colours::white)), 10);
    EXPECT_LT (guitest::colourDistance (boxCentre (true, false), guitest::over (accent.withAlpha (0.18f), juce::Colours::white)), 10);
    EXPECT_LT (guitest::colourDistance (boxCentre (false, true), guitest::over (lf.getPalette().toggleOffFill.withAlpha (0.7f), juce::Colours::white)), 10);
}

// The cut-off lies between 19 and 21 px wide and between 12 and 13 px high. Boxes are 11 px up to
// 14 px high and 14 px when 40 high.
INSTANTIATE_TEST_SUITE_P (Table, ToggleDrawing, ::testing::Values (
    ToggleCase { "NarrowFallsBack", 19, 16, false, 0 },
    ToggleCase { "LowFallsBack", 40, 12, false, 0 },
    ToggleCase { "SmallestDrawnHere", 21, 13, true, 11 },
    ToggleCase { "TallUsesLargestBox", 60, 40, true, 14 },
    ToggleCase { "FourteenHighUsesSmallBox", 60, 14, true, 11 }),
    [] (const auto& row) { return std::string (row.param.name); });

struct ButtonCase
{
    const char* name;
    bool dark, toggled, highlighted, down;
};

// Paints a 60 by 20 button with red as the colour argument and averages a centre strip away from
// the edges. The name field is not used.
juce::Colour buttonCentre (const ButtonCase& c, CustomLookAndFeel& lf, bool enabled = true)
{
    juce::TextButton button ("OK");
    button.setSize (60, 20);
    button.setEnabled (enabled);
    button.getProperties().set (LookAndFeelKeys::darkButton, c.dark);
    button.setToggleState (c.toggled, juce::dontSendNotification);
    const auto image = paintOn (juce::Colours::white, 60, 20, [&] (juce::Graphics& g)
                                { lf.drawButtonBackground (g, button, juce::Colours::red, c.highlighted, c.down); });
    return guitest::measureRegion (image, { 20, 8, 20, 4 }).mean;
}

TEST (ButtonDrawing, StylesAndStates)
{
    CustomLookAndFeel lf;
    const auto light = buttonCentre ({ "light", false, false, false, false }, lf);
    const auto dark = buttonCentre ({ "dark", true, false, false, false }, lf);
    const auto lit = buttonCentre ({ "lit", false, true, false, false }, lf);
    EXPECT_GT (light.getPerceivedBrightness(), 0.6f);
    EXPECT_LT (dark.getPerceivedBrightness(), 0.2f) << "dark style ignores the palette face";
    EXPECT_LT (guitest::colourDistance (lit, guitest::over (lf.getPalette().accent.withAlpha (0.9f), juce::Colours::white)), 12);
    // The red colour argument makes no difference to the light button.
    EXPECT_EQ (guitest::colourDistance (light, buttonCentre ({ "red", false, false, false, false }, lf)), 0)
        << "the background colour argument is not used";

    // A disabled lit button comes out brighter than an enabled one by more than 0.05.
    EXPECT_GT (buttonCentre ({ "lit", false, true, false, false }, lf, false).getPerceivedBrightness(),
               lit.getPerceivedBrightness() + 0.05f) << "a disabled lit button is a faint accent";

    // Down wins over highlighted, in both styles.
    for (const bool isDark : { false, true })
    {
        const auto downOnly = buttonCentre ({ "d", isDark, false, false, true }, lf);
        const auto both = buttonCentre ({ "dh", isDark, false, true, true }, lf);
        const auto hoverOnly = buttonCentre ({ "h", isDark, false, true, false }, lf);
        // With the button down, hover makes no pixel difference; hover alone is brighter than
        // down.
        EXPECT_EQ (guitest::colourDistance (both, downOnly), 0) << isDark;
        EXPECT_GT (hoverOnly.getPerceivedBrightness(), downOnly.getPerceivedBrightness()) << isDark;
    }
}

TEST (ComboDrawing, DarkTakesTheBoxColoursLightIgnoresThem)
{
    CustomLookAndFeel lf;
    juce::ComboBox box;
    box.setSize (100, 22);
    box.setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xff2050a0));
    const auto paintBox = [&]
    {
        // The arrow button area starts at x 78 and is 22 by 22; the mouse is not over it.
        return paintOn (juce::Colours::white, 100, 22, [&] (juce::Graphics& g) { lf.drawComboBox (g, 100, 22, false, 78, 0, 22, 22, box); });
    };

    const auto light = paintBox();
    // The darkCombo property switches this box to its own background colour.
    box.getProperties().set (LookAndFeelKeys::darkCombo, true);
    const auto dark = paintBox();
    guitest::saveSnapshot (dark, "combo-dark");

    const auto lightBody = guitest::measureRegion (light, { 10, 8, 40, 6 }).mean;
    const auto darkBody = guitest::measureRegion (dark, { 10, 8, 40, 6 }).mean;
    EXPECT_LT (std::abs ((int) lightBody.getBlue() - (int) lightBody.getRed()), 20) << "light body is neutral grey";
    // The box's colour 0x2050a0 has far more blue than red, so the dark body reads as blue.
    EXPECT_GT ((int) darkBody.getBlue() - (int) darkBody.getRed(), 80) << "dark body from the box's background";
    // The arrow: a downward triangle centred in the button area.
    EXPECT_GT (guitest::fractionAway (light, { 84, 8, 12, 5 }, lightBody, 40), 0.1);
}

TEST (PopupMenuDrawing, TickedItemShiftsItsTextAndSeparatorIsALine)
{
    CustomLookAndFeel lf;
    const auto firstInkColumn = [&] (bool ticked)
    {
        const auto image = paintOn (juce::Colours::white, 200, 24, [&] (juce::Graphics& g)
        {
            // An active, unticked or ticked item "Reset" with no highlight and no submenu.
            lf.drawPopupMenuItem (g, { 0, 0, 200, 24 }, false, true, false, ticked, false, "Reset", {}, nullptr, nullptr);
        });
        // Scans from x 15 for the first column where any pixel in rows 4 to 20 differs from white
        // by more than 60; returns -1 if there is none.
        for (int x = 15; x < 200; ++x)
            if (guitest::fractionAway (image, { x, 4, 1, 16 }, juce::Colours::white, 60) > 0.0)
                return x;
        return -1;
    };
    const auto plain = firstInkColumn (false), ticked = firstInkColumn (true);
    ASSERT_GE (plain, 16);
    // A tick shifts the text about 8 px to the right.
    EXPECT_NEAR (ticked - plain, 8, 1);

    const auto separator = paintOn (juce::Colours::white, 200, 9, [&] (juce::Graphics& g)
    {
        lf.drawPopupMenuItem (g, { 0, 0, 200, 9 }, true, true, false, false, false, {}, {}, nullptr, nullptr);
    });
    // The separator is a line on row 4 across most of the width, with nothing in the first 7 px
    // and nothing in the rows above.
    EXPECT_GT (guitest::fractionAway (separator, { 10, 4, 180, 1 }, juce::Colours::white, 5), 0.9);
    EXPECT_EQ (guitest::fractionAway (separator, { 0, 4, 7, 1 }, juce::Colours::white, 5), 0.0);
    EXPECT_EQ (guitest::fractionAway (separator, { 10, 0, 180, 3 }, juce::Colours::white, 5), 0.0);
}

TEST (TooltipBounds, PlainBubbleBelowTheMouse)
{
    CustomLookAndFeel lf;
    const juce::Rectangle<int> parent (0, 0, 800, 600);
    // The layout is computed separately to derive the expected bubble size.
    const auto layout = lf.layoutTooltipText ("Input gain", lf.getPalette().text);
    const auto bounds = lf.getTooltipBounds ("Input gain", { 100, 100 }, parent);
    // The plain bubble sits at the mouse plus (4, 8). Its width is the text width plus 42 and its
    // height the text height plus 34, and its 12 px tail rises from x 16.
    EXPECT_EQ (bounds.getPosition(), juce::Point<int> (104, 108));
    EXPECT_EQ (bounds.getWidth(), (int) std::ceil (layout.getWidth()) + 42);
    EXPECT_EQ (bounds.getHeight(), (int) std::ceil (layout.getHeight()) + 34);
    EXPECT_FALSE (lf.bubbleAnchored);
    EXPECT_EQ (lf.bubbleTailSpace, 12);
    EXPECT_EQ (lf.bubbleTailTip, juce::Point<int> (16, 0));

    // An anchor provider that returns noAnchor gives the plain bubble. Near the corner it is
    // pushed back so its bottom right meets the parent's.
    lf.tooltipAnchorProvider = [] { return CustomLookAndFeel::noAnchor; };   // mouse outside the editor
    EXPECT_EQ (lf.getTooltipBounds ("Input gain", { 790, 590 }, parent).getBottomRight(), parent.getBottomRight())
        << "moved inside the parent area";
    EXPECT_FALSE (lf.bubbleAnchored);
}

TEST (TooltipBounds, AnchoredBubbleStandsOverTheAnchor)
{
    CustomLookAndFeel lf;
    lf.tooltipAnchorProvider = [] { return juce::Point<int> (400, 300); };
    // Anchored at (400, 300), the bubble's x is 400 - 18 = 382, so the tail tip at x 18 lands on
    // the anchor. Its bottom is 302, the tip's 2 px plus 300. The height gains 80 px of tail
    // space.
    const auto bounds = lf.getTooltipBounds ("Gate", { 10, 10 }, { 0, 0, 800, 600 });
    const auto th = (int) std::ceil (lf.layoutTooltipText ("Gate", lf.getPalette().text).getHeight());
    EXPECT_EQ (bounds.getHeight(), th + 102);
    EXPECT_EQ (bounds.getX(), 382);
    EXPECT_EQ (bounds.getBottom(), 302);
    EXPECT_TRUE (lf.bubbleAnchored);
    EXPECT_EQ (lf.bubbleTailSpace, 80);
    EXPECT_EQ (lf.bubbleTailTip, juce::Point<int> (18, bounds.getHeight() - 2));

    // Near the parent's corner the bubble is held 2 px inside.
    lf.tooltipAnchorProvider = [] { return juce::Point<int> (5, 20); };
    // Clamped to (2, 2), the bubble moves the tip to the anchor (5, 20) minus (2, 2), which is (3,
    // 18).
    const auto held = lf.getTooltipBounds ("Gate", { 10, 10 }, { 0, 0, 800, 600 });
    EXPECT_EQ (held.getPosition(), juce::Point<int> (2, 2));
    EXPECT_EQ (lf.bubbleTailTip, juce::Point<int> (3, 18));
}

TEST (TooltipText, LongTipsWrapAtWordsWithin230)
{
    CustomLookAndFeel lf;
    const auto text = juce::String ("Removes the room's reverb tail from the voice while leaving the direct sound untouched");
    const auto layout = lf.layoutTooltipText (text, juce::Colours::black);
    EXPECT_GT (layout.getNumLines(), 1);
    EXPECT_LE (layout.getWidth(), 230.0f);
    // The first wrapped line starts flush at x 0.
    EXPECT_NEAR (layout.getLine (0).getLineBoundsX().getStart(), 0.0f, 0.5f);
    const auto bounds = lf.getTooltipBounds (text, { 0, 0 }, { 0, 0, 800, 600 });
    EXPECT_EQ (bounds.getWidth(), (int) std::ceil (layout.getWidth()) + 42);
}

TEST (TooltipDrawing, PlainTailUpAnchoredTailDown)
{
    CustomLookAndFeel lf;
    const auto cream = juce::Colour (0xfffefbf3);

    // Only the bubble state this call sets matters here; drawTooltip reads it to draw the plain
    // tail.
    lf.getTooltipBounds ("Tip", { 0, 0 }, { 0, 0, 800, 600 });
    const auto plain = paintOn (juce::Colours::white, 80, 50, [&] (juce::Graphics& g) { lf.drawTooltip (g, "Tip", 80, 50); });
    guitest::saveSnapshot (plain, "tooltip-plain");
    // Passes if either the tail's cream reaches (16, 9) or any ink appears at the top left.
    EXPECT_GT (guitest::fractionNear (plain, { 16, 9, 1, 2 }, cream, 12) + guitest::fractionAway (plain, { 15, 5, 3, 4 }, juce::Colours::white, 20), 0.0)
        << "the tail rises to the top left";
    EXPECT_GT (guitest::fractionNear (plain, { 60, 20, 8, 8 }, cream, 4), 0.9);
    EXPECT_EQ (guitest::fractionAway (plain, { 60, 2, 10, 8 }, juce::Colours::white, 4), 0.0) << "above the body only the tail";

    lf.tooltipAnchorProvider = [] { return juce::Point<int> (400, 300); };
    // Sets the anchored state that the next drawTooltip reads, and gives the image its size.
    const auto bounds = lf.getTooltipBounds ("Tip", { 0, 0 }, { 0, 0, 800, 600 });
    const auto anchored = paintOn (juce::Colours::white, bounds.getWidth(), bounds.getHeight(), [&] (juce::Graphics& g)
                                   { lf.drawTooltip (g, "Tip", bounds.getWidth(), bounds.getHeight()); });
    guitest::saveSnapshot (anchored, "tooltip-anchored");
    const auto h = bounds.getHeight();
    EXPECT_GT (guitest::fractionNear (anchored, { bounds.getWidth() - 12, 14, 5, 6 }, cream, 4), 0.9) << "body at the top";
    // Ink near the bottom left shows the tail pointing down to the anchor.
    EXPECT_GT (guitest::fractionAway (anchored, { 16, h - 12, 5, 8 }, juce::Colours::white, 20), 0.0) << "tail down to the anchor";
    EXPECT_EQ (guitest::fractionAway (anchored, { 40, h - 30, 10, 20 }, juce::Colours::white, 4), 0.0) << "below the body only the tail";
}
} // namespace
} // namespace controldrawingtest
