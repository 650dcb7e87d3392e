/*
 * Tests RockerSwitch, a two-sided switch whose active side is chosen by where the mouse is
 * released. A table of release positions checks which side ends up active and how often onChange
 * fires. Other tests cover the defaults, how the width is split into halves, and that setState
 * stays silent. The painting tests render the switch into a transparent ARGB image and compare the
 * mean colours of small probe regions using the guitest helpers. The last test checks that an
 * environment variable switches on debug outlines.
 */
#include "gui/foundation/RockerSwitch.h"
#include "gui/support/GuiTestSupport.h"

#include <gtest/gtest.h>

namespace rockerswitchtest
{
namespace
{
// One row of the release table: the state before the release, the x of the release, the expected
// final side, and how many onChange calls are expected (0 or 1).
struct ReleaseCase
{
    const char* name;
    bool startLeft;
    float releaseX;   // in an 80 px wide switch
    bool endLeft;
    int changes;
};

class RockerRelease : public ::testing::TestWithParam<ReleaseCase> {};

TEST_P (RockerRelease, OnlyTheReleasePositionCounts)
{
    const auto& c = GetParam();
    RockerSwitch rocker;
    rocker.setSize (80, 30);
    rocker.setState (c.startLeft);
    std::vector<bool> reported;
    rocker.onChange = [&reported] (bool left) { reported.push_back (left); };

    // Only mouseUp is sent, with no mouseDown first, so the release position alone must decide the
    // side.
    rocker.mouseUp (guitest::mouseEventAt (rocker, { c.releaseX, 15.0f }));
    EXPECT_EQ (rocker.leftActive, c.endLeft);
    ASSERT_EQ ((int) reported.size(), c.changes);
    if (c.changes == 1)
    {
        EXPECT_EQ (reported[0], c.endLeft);
    }
}

// In an 80 px switch the centre line at 40.0 already counts as the right side, while 39.9 is still
// left. Releasing on the side that is already active reports nothing.
INSTANTIATE_TEST_SUITE_P (Table, RockerRelease, ::testing::Values (
    ReleaseCase { "RightSelectsRight", true, 60.0f, false, 1 },
    ReleaseCase { "LeftSelectsLeft", false, 10.0f, true, 1 },
    ReleaseCase { "CentreLineIsRight", true, 40.0f, false, 1 },
    ReleaseCase { "JustLeftOfCentre", false, 39.9f, true, 1 },
    ReleaseCase { "SameSideChangesNothing", true, 5.0f, true, 0 }),
    [] (const auto& row) { return std::string (row.param.name); });

// Checks the defaults, then that setState changes leftActive without calling onChange. It also
// checks how an odd width is split.
TEST (RockerSwitch, DefaultsSetStateAndHalves)
{
    RockerSwitch rocker;
    EXPECT_EQ (rocker.leftLabel, "L");
    EXPECT_EQ (rocker.rightLabel, "R");
    EXPECT_TRUE (rocker.leftActive);
    EXPECT_EQ (rocker.indicatorStyle, 0);
    EXPECT_EQ (rocker.leftColour, juce::Colour (0xff14cdc0));
    EXPECT_EQ (rocker.rightColour, juce::Colour (0xffff961e));
    EXPECT_FALSE (rocker.getWantsKeyboardFocus());

    int changes = 0;
    rocker.onChange = [&changes] (bool) { ++changes; };
    rocker.setState (false);
    EXPECT_FALSE (rocker.leftActive);
    EXPECT_EQ (changes, 0) << "setState never reports";

    // An 81 px width gives the left half 40 px and the right half 41, so the spare pixel goes to
    // the right.
    rocker.setSize (81, 30);
    EXPECT_EQ (rocker.leftHalf, juce::Rectangle<int> (0, 0, 40, 30));
    EXPECT_EQ (rocker.rightHalf, juce::Rectangle<int> (40, 0, 41, 30));
}

// Sizes the switch and paints it into a fresh image, so each call shows the current state at the
// requested size.
struct RockerPaint
{
    juce::Image paint (int w, int h)
    {
        rocker.setSize (w, h);
        // The true argument clears the image, so anything not drawn keeps alpha 0.
        // TooSmallDrawsNothing relies on this.
        juce::Image image (juce::Image::ARGB, w, h, true);
        juce::Graphics g (image);
        rocker.paint (g);
        return image;
    }

    static bool tinted (const juce::Image& image, juce::Rectangle<int> r)
    {
        const auto mean = guitest::measureRegion (image, r).mean;
        // A saturation above 0.3 marks a face lit in its side's colour; an unlit face stays near
        // grey.
        return mean.getSaturation() > 0.3f;
    }

    RockerSwitch rocker;
};

TEST (RockerPainting, ActiveHalfLitInItsColour)
{
    RockerPaint p;
    p.rocker.leftLabel = "LIVE";
    p.rocker.rightLabel = "POST";
    const juce::Rectangle<int> leftFace (6, 5, 8, 6), rightFace (66, 5, 8, 6);

    auto image = p.paint (80, 30);
    guitest::saveSnapshot (image, "rocker-left");
    EXPECT_TRUE (RockerPaint::tinted (image, leftFace));
    EXPECT_FALSE (RockerPaint::tinted (image, rightFace));
    const auto leftMean = guitest::measureRegion (image, leftFace).mean;
    EXPECT_NEAR (leftMean.getHue(), juce::Colour (0xff14cdc0).getHue(), 0.05f);

    p.rocker.setState (false);
    image = p.paint (80, 30);
    EXPECT_FALSE (RockerPaint::tinted (image, leftFace));
    EXPECT_TRUE (RockerPaint::tinted (image, rightFace));
    EXPECT_NEAR (guitest::measureRegion (image, rightFace).mean.getHue(), juce::Colour (0xffff961e).getHue(), 0.05f);
    // The label counts as drawn when more than 5% of the label area is over 80 colour-distance
    // units away from the face's mean colour.
    EXPECT_GT (guitest::fractionAway (image, { 50, 8, 20, 14 }, guitest::measureRegion (image, rightFace).mean, 80), 0.05)
        << "the label is drawn";
}

// The dot is compared between indicatorStyle 1 and 0 at the same spot. It must differ clearly with
// the right side on, and by at most 1 with the left side on.
TEST (RockerPainting, StatusDotOnlyForIndicatorStyleWithTheRightSideOn)
{
    // 80 x 34: bay (2, 2, 77, 31), halves 38 wide; the dot at (40 + 38 - 6, 27).
    const juce::Rectangle<int> dot (72, 27, 3, 3);
    const auto dotBrightness = [&dot] (int style, bool left)
    {
        RockerPaint p;
        p.rocker.indicatorStyle = style;
        p.rocker.setState (left);
        p.rocker.rightColour = juce::Colour (0xff2040ff);   // a dot far from the lit face's look
        const auto image = p.paint (80, 34);
        return guitest::measureRegion (image, dot).mean;
    };
    const auto withDot = dotBrightness (1, false), plain = dotBrightness (0, false);
    EXPECT_GT (guitest::colourDistance (withDot, plain), 20);
    EXPECT_LE (guitest::colourDistance (dotBrightness (1, true), dotBrightness (0, true)), 1);
}

// Either dimension at 7 px is enough for the whole image to stay transparent.
TEST (RockerPainting, TooSmallDrawsNothing)
{
    for (const auto& size : { juce::Point<int> (7, 30), juce::Point<int> (30, 7) })
    {
        RockerPaint p;
        const auto image = p.paint (size.x, size.y);
        EXPECT_EQ (guitest::measureRegion (image, image.getBounds()).mean.getAlpha(), 0);
    }
}

// Only the exact string "1" turns the outlines on. "01" does not, so the value is compared as text
// rather than parsed as a number.
TEST (RockerPainting, DebugOutlinesOnlyForExactlyOne)
{
    const auto yellowAtCorner = [] (const char* value)
    {
        guitest::ScopedEnvironmentVariable env ("KD_DEBUG_ROCKER", juce::String (value));
        RockerPaint p;
        const auto image = p.paint (80, 30);
        // The probe pixel sits on the left edge halfway down, where an outline would be drawn. It
        // counts as yellow when red and green are above 200 and blue is below 150.
        const auto c = image.getPixelAt (1, 15);
        return c.getRed() > 200 && c.getGreen() > 200 && c.getBlue() < 150;
    };
    EXPECT_TRUE (yellowAtCorner ("1"));
    EXPECT_FALSE (yellowAtCorner ("01"));
    EXPECT_FALSE (yellowAtCorner ("0"));
}
} // namespace
} // namespace rockerswitchtest
