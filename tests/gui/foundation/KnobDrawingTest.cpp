/*
 * Paints CustomLookAndFeel's rotary knob into a white image through the KnobPaint helper and
 * checks pixels in small probe rectangles. The tests cover the value arc's colour and extent for
 * plain, bipolar, inverted and disabled knobs, and that 0 and 1 px areas draw nothing. They also
 * cover when scale marks show in the gap between track and face, and that a disabled face is
 * lighter. Each test sets slider properties under LookAndFeelKeys before painting, then reads the
 * image through the guitest measures: share of a region near or away from a colour, or its mean
 * colour.
 */
#include "gui/foundation/CustomLookAndFeel.h"
#include "gui/foundation/LookAndFeelKeys.h"
#include "gui/support/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace knobdrawingtest
{
namespace
{
// Reference arc colours for the arc table: orange is expected when the ringColour key is 2, teal
// when the key is left unset.
const juce::Colour orange { 0xfff08530 };
const juce::Colour teal { 0xff00a896 };
constexpr float pi = juce::MathConstants<float>::pi;

// An 80 x 80 knob area at (20, 20) of a 120 x 120 white image: centre (60,
// 60), face radius 35, track radius 41.3, so the ring stays inside.
struct KnobPaint
{
    // Each call starts from a fresh white image, so paints never accumulate. The knob area is size
    // x size at (20, 20), and sliderPos goes straight in as the proportional position.
    juce::Image paint (float sliderPos, bool enabled = true, int size = 80)
    {
        juce::Image image (juce::Image::ARGB, 120, 120, true);
        juce::Graphics g (image);
        g.fillAll (juce::Colours::white);
        // Enabled state is set on the slider before drawing because the look and feel reads it
        // from there; the disabled rows expect no arc and no marks.
        slider.setEnabled (enabled);
        lookAndFeel.drawRotarySlider (g, 20, 20, size, size, sliderPos, 0.0f, 1.0f, slider);
        return image;
    }

    // A 3 x 3 patch on the track at the angle (plain radians, y down).
    static juce::Rectangle<int> trackPatch (float angle)
    {
        // With y pointing down, 1.5 pi is straight up: x = 60 + 41.3 * 0 = 60, y = 60 - 41.3 =
        // 18.7, rounded to 19, giving the patch (59, 18, 3, 3).
        const auto x = 60.0f + 41.3f * std::cos (angle), y = 60.0f + 41.3f * std::sin (angle);
        return { juce::roundToInt (x) - 1, juce::roundToInt (y) - 1, 3, 3 };
    }

    CustomLookAndFeel lookAndFeel;
    juce::Slider slider { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox };
};

struct ArcCase
{
    const char* name;
    int ringColour;            // 0: no key
    // bipolar, inverted and enabled are written to the slider before painting; arcThere chooses
    // between requiring some of the patch near the colour and requiring none of it.
    bool bipolar, inverted, enabled;
    float sliderPos;
    float probeAngle;
    juce::Colour colour;
    bool arcThere;
};

class KnobValueArc : public ::testing::TestWithParam<ArcCase> {};

TEST_P (KnobValueArc, ArcSpansFromItsStartToTheValue)
{
    const auto& c = GetParam();
    KnobPaint k;
    // Only non-zero colours set the key, so the teal row exercises the look and feel's own choice
    // when the property is absent.
    if (c.ringColour != 0)
        k.slider.getProperties().set (LookAndFeelKeys::ringColour, c.ringColour);
    k.slider.getProperties().set (LookAndFeelKeys::isBipolar, c.bipolar);
    k.slider.getProperties().set (LookAndFeelKeys::isInverted, c.inverted);
    const auto image = k.paint (c.sliderPos, c.enabled);
    guitest::saveSnapshot (image, juce::String ("knob-arc-") + c.name);

    // With an arc, more than 0.3 of the 3 x 3 patch must be within distance 50 of the colour.
    // Without one, the share must be exactly 0, so not even an antialiased arc edge may reach the
    // probe.
    const auto near = guitest::fractionNear (image, KnobPaint::trackPatch (c.probeAngle), c.colour, 50);
    if (c.arcThere)
        EXPECT_GT (near, 0.3);
    else
        EXPECT_EQ (near, 0.0);
}

// In trackPatch's y-down radians, top is 12 o'clock, left is 9 o'clock and right (2 pi) is 3
// o'clock.
const float top = 1.5f * pi, left = pi, right = 2.0f * pi;

// Position 0.25 reaches the left but not the top, while 0.75 reaches the top. Bipolar rows probe
// just past the top, where the bipolar arc starts: nothing at the centre value 0.5, an arc at
// 0.75, never at the left. Inverted rows find no arc at the right end for value 1 and an arc at
// the left for value 0.
INSTANTIATE_TEST_SUITE_P (Table, KnobValueArc, ::testing::Values (
    ArcCase { "WarmRingIsOrange", 2, false, false, true, 0.75f, top, orange, true },
    ArcCase { "PlainRingIsTeal", 0, false, false, true, 0.75f, top, teal, true },
    ArcCase { "ArcStopsAtTheValue", 2, false, false, true, 0.25f, top, orange, false },
    ArcCase { "ArcFromTheStart", 2, false, false, true, 0.25f, left, orange, true },
    ArcCase { "DisabledHasNoArc", 2, false, false, false, 0.75f, top, orange, false },
    ArcCase { "BipolarCentreHasNoArc", 2, true, false, true, 0.5f, top + 0.2f, orange, false },
    ArcCase { "BipolarArcFromTheTop", 2, true, false, true, 0.75f, top + 0.3f, orange, true },
    ArcCase { "BipolarArcNotBeforeTop", 2, true, false, true, 0.75f, left, orange, false },
    ArcCase { "InvertedAtEndHasNoArc", 2, false, true, true, 1.0f, right, orange, false },
    ArcCase { "InvertedAtStartCoversAll", 2, false, true, true, 0.0f, left, orange, true }),
    [] (const auto& row) { return std::string (row.param.name); });

// Sizes 0 and 1 must leave every pixel exactly white. Size 3 must change some pixel in the 8 x 8
// square around its area; its face radius is 1.5 - min(0.45, 5) = 1.05.
TEST (KnobDrawing, TooSmallAreasDrawNothing)
{
    for (const int size : { 0, 1 })
    {
        KnobPaint k;
        const auto image = k.paint (0.5f, true, size);
        EXPECT_EQ (guitest::fractionAway (image, image.getBounds(), juce::Colours::white, 0), 0.0) << size;
    }
    KnobPaint k;
    const auto small = k.paint (0.5f, true, 3);
    EXPECT_GT (guitest::fractionAway (small, { 18, 18, 8, 8 }, juce::Colours::white, 0), 0.0) << "r = 1.05 draws";
}

// Marks sit between the track and the face: a bipolar knob's large centre
// mark at the top; none there for a knob whose default is at an end; no
// marks at all on small or disabled knobs.
TEST (KnobDrawing, ScaleMarks)
{
    // For size 80 the face radius is 40 - min(12, 5) = 35, so the face top is at y 25 and the
    // track at y 18.7. Rows 21 and 22 of this patch lie in the gap between them, at the top.
    const juce::Rectangle<int> topGap (59, 21, 3, 2);
    // Darkness is 1 minus the perceived brightness of the gap's mean colour. Every variant is
    // compared with a plain knob whose default is 0, so only the mark being tested can darken the
    // gap.
    const auto markDarkness = [&] (bool bipolar, double defaultNorm, bool enabled, int size)
    {
        KnobPaint k;
        k.slider.getProperties().set (LookAndFeelKeys::isBipolar, bipolar);
        k.slider.getProperties().set (LookAndFeelKeys::defaultNorm, defaultNorm);
        const auto image = k.paint (0.0f, enabled, size);
        return 1.0f - guitest::measureRegion (image, topGap).mean.getPerceivedBrightness();
    };

    const auto plain = markDarkness (false, 0.0, true, 80);
    EXPECT_GT (markDarkness (true, 0.0, true, 80), plain + 0.2f) << "bipolar centre mark";
    EXPECT_GT (markDarkness (false, 0.5, true, 80), plain + 0.2f) << "mid default mark";
    // A default of 0.995 already counts as at an end: the gap stays within 0.02 of plain.
    EXPECT_NEAR (markDarkness (false, 0.995, true, 80), plain, 0.02f) << "default at an end: no mark";
    EXPECT_LT (markDarkness (true, 0.0, false, 80), plain + 0.05f) << "disabled: no marks";
}

struct MarkSizeCase
{
    int size;
    bool centreMark, halfRangeMarks;
};

class KnobScaleMarksBySize : public ::testing::TestWithParam<MarkSizeCase> {};

// A -1..1 knob with "kd_scale" 2 against the same knob without it: a large
// mark at the value 0 (the top) from radius 12, fine marks at -0.5 and 0.5
// (7pi/6 and 11pi/6) from radius 16.
TEST_P (KnobScaleMarksBySize, ThresholdsOfTheFaceRadius)
{
    const auto& c = GetParam();
    // Paints the same -1..1 knob with scale 1 and scale 2 and default 0, so the two images differ
    // only where scale-2 marks are drawn.
    const auto paint = [&c] (int scale)
    {
        KnobPaint k;
        k.slider.setRange (-1.0, 1.0);
        k.slider.getProperties().set (LookAndFeelKeys::scale, scale);
        k.slider.getProperties().set (LookAndFeelKeys::defaultNorm, 0.0);
        return k.paint (0.0f, true, c.size);
    };
    const auto plain = paint (1), scaled = paint (2);

    // Worked example for size 50: centre 45, r = 25 - 5 = 20, outer = 23.6 + 2.5 = 26.1. The
    // centre mark length is min(10.6, 8) = 8, so its probe sits 22.1 above the centre, at patch
    // (44, 22, 3, 3).
    const auto centre = 20.0f + (float) c.size * 0.5f;
    const auto r = (float) c.size * 0.5f - std::min ((float) c.size * 0.15f, 5.0f);
    const auto outer = 1.18f * r + std::min (0.15f * r, 2.5f);
    // Probes the middle of a mark running inward from radius outer, given its length.
    const auto markAt = [&] (float angle, float length)
    {
        const auto d = outer - length * 0.5f;
        return juce::Rectangle<int> (juce::roundToInt (centre + d * std::cos (angle)) - 1,
                                     juce::roundToInt (centre + d * std::sin (angle)) - 1, 3, 3);
    };
    // A mark counts as drawn when the patch's mean colour differs by more than 4 between the plain
    // and scaled paints.
    const auto differs = [&] (juce::Rectangle<int> area)
    {
        return guitest::colourDistance (guitest::measureRegion (plain, area).mean, guitest::measureRegion (scaled, area).mean) > 4;
    };
    EXPECT_EQ (differs (markAt (1.5f * pi, std::min (0.53f * r, 8.0f))), c.centreMark) << "r " << r;
    // Only the -0.5 mark at 7pi/6 is probed; the one at 11pi/6 is not checked.
    EXPECT_EQ (differs (markAt (7.0f * pi / 6.0f, std::min (0.24f * r, 3.5f))), c.halfRangeMarks) << "r " << r;
}

INSTANTIATE_TEST_SUITE_P (Table, KnobScaleMarksBySize, ::testing::Values (
    MarkSizeCase { 30, false, false },   // r 10.5
    MarkSizeCase { 36, true, false },    // r 13
    MarkSizeCase { 50, true, true }),    // r 20
    [] (const auto& row) { return "size" + std::to_string (row.param.size); });

TEST (KnobDrawing, DisabledFaceIsLighter)
{
    KnobPaint k;
    // This 10 x 10 patch lies inside the 35 px face around (60, 60), below and left of centre.
    const juce::Rectangle<int> face (45, 65, 10, 10);
    const auto enabled = guitest::measureRegion (k.paint (0.0f, true), face).mean;
    const auto disabled = guitest::measureRegion (k.paint (0.0f, false), face).mean;
    EXPECT_GT (disabled.getPerceivedBrightness(), enabled.getPerceivedBrightness());
}
} // namespace
} // namespace knobdrawingtest
