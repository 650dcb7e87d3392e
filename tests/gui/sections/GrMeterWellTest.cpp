/*
 * Tests for GrMeterWell, a meter whose shown value eases toward its target on each tick, with a
 * peak line that holds and then falls. The timing tests set shown, target and peak directly and
 * call tick with explicit times. The drawing tests render the well and use orangeShare to count
 * accent-coloured pixels in chosen regions, for both the tall layout and the compact one.
 */
#include "gui/sections/GrMeterWell.h"
#include "gui/support/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace grmeterwelltest
{
namespace
{
// The accent colour every well in these tests is built with. orangeShare looks for it by its
// channels, not by this exact value.
const juce::Colour outputAccent (0xfff08530);

// Opaque pixels with red well above blue: the accent's orange.
double orangeShare (const juce::Image& image, juce::Rectangle<int> region)
{
    // An empty region returns 0 instead of dividing by zero.
    int orange = 0, total = 0;
    for (int y = region.getY(); y < region.getBottom(); ++y)
        for (int x = region.getX(); x < region.getRight(); ++x, ++total)
        {
            const auto p = image.getPixelAt (x, y);
            // A pixel counts only if it is nearly opaque and its red channel is both high and at
            // least 80 above its blue channel.
            if (p.getAlpha() > 200 && p.getRed() > 150 && p.getRed() > p.getBlue() + 80)
                ++orange;
        }
    return total > 0 ? (double) orange / total : 0.0;
}

TEST (GrMeterWell, EasesUpFastAndDownSlowlyWithClampedTicks)
{
    struct Case { const char* name; float from; float to; double gapSec; float expected; };
    // The easing expected: each tick moves 1 - exp(-dt / tau) of the way to the target. Rising
    // with 16 ms and tau 0.03 moves about 41% of the way.
    const auto step = [] (float from, float to, float dt, float tau) { return from + (1.0f - std::exp (-dt / tau)) * (to - from); };
    // Rising uses tau 0.03 and falling 0.12. A 1 s gap is clamped to 1/20 s and a 1 ms gap raised
    // to 1/240 s. A NaN target falls toward 0 at the falling rate.
    for (auto c : { Case { "rise, 16 ms", 0.0f, 1.0f, 0.016, step (0.0f, 1.0f, 0.016f, 0.03f) },
                    Case { "fall, 16 ms", 1.0f, 0.0f, 0.016, step (1.0f, 0.0f, 0.016f, 0.12f) },
                    Case { "gap of a second counts as 1/20 s", 0.0f, 1.0f, 1.0, step (0.0f, 1.0f, 0.05f, 0.03f) },
                    Case { "1 ms apart counts as 1/240 s", 0.0f, 1.0f, 0.001, step (0.0f, 1.0f, 1.0f / 240.0f, 0.03f) },
                    Case { "NaN target behaves like 0", 0.5f, std::numeric_limits<float>::quiet_NaN(), 0.016,
                           step (0.5f, 0.0f, 0.016f, 0.12f) } })
    {
        GrMeterWell well (outputAccent);
        // The first tick only sets the clock, so the second tick's gap is exactly gapSec.
        well.tick (10.0);
        well.shown = c.from;
        well.target = c.to;
        well.tick (10.0 + c.gapSec);
        EXPECT_NEAR (well.shown, c.expected, 1.0e-4f) << c.name;
    }

    GrMeterWell first (outputAccent);
    first.target = 1.0f;
    first.tick (10.0);
    // Without an earlier tick there is no gap to measure, so the first tick counts 1/60 s.
    EXPECT_NEAR (first.shown, 1.0f - std::exp (-(1.0f / 60.0f) / 0.03f), 1.0e-4f) << "the first tick counts 1/60 s";
}

TEST (GrMeterWell, PeakHoldsThenFallsAtOneThirdPerSecond)
{
    GrMeterWell well (outputAccent);
    well.shown = well.peak = 1.0f;
    well.peakHold = 0.65f;
    double now = 10.0;
    well.tick (now);
    now += 0.016;
    float held = 0.0f;
    for (; now < 10.6; now += 0.016)
        well.tick (now), held = well.peak;
    EXPECT_NEAR (held, 1.0f, 1.0e-4f) << "the line stays for 0.65 s";
    for (; now < 10.0 + 0.65 + 1.5; now += 0.016)
        well.tick (now);
    // After the 0.65 s hold, 1.5 s of falling at a third per second brings the peak from 1.0 to
    // about 0.5.
    EXPECT_NEAR (well.peak, 0.5f, 0.03f) << "1.5 s of falling at a third per second";
    for (; now < 10.0 + 3.8; now += 0.016)
        well.tick (now);
    // By 3.8 s, 3.15 s of falling is more than enough to reach zero.
    EXPECT_LT (well.peak, 1.0e-3f);
}

TEST (GrMeterWell, DrawsTheBarFromTheBottomInTallAndCompactLayouts)
{
    struct Case { const char* name; int width; int height; float shown; bool expectBar; };
    // 0.0004 is low enough that no bar is drawn at all.
    for (auto c : { Case { "tall, half", 30, 120, 0.5f, true }, Case { "tall, below the threshold", 30, 120, 0.0004f, false },
                    Case { "compact, half", 25, 67, 0.5f, true } })
    {
        GrMeterWell well (outputAccent);
        well.setSize (c.width, c.height);
        well.shown = c.shown;
        const auto image = guitest::snapshot (well);
        guitest::saveSnapshot (image, juce::String ("gr-well-") + c.name);
        // The lower region is in the bottom quarter and the upper one starts at quarter height.
        // For 30 × 120 they are (12, 90, 6, 22) and (12, 30, 6, 24).
        const auto lower = juce::Rectangle<int> (c.width / 2 - 3, c.height * 3 / 4, 6, c.height / 4 - 8);
        const auto upper = juce::Rectangle<int> (c.width / 2 - 3, c.height / 4, 6, c.height / 5);
        if (c.expectBar)
            EXPECT_GT (orangeShare (image, lower), 0.6) << c.name;
        else
            EXPECT_LT (orangeShare (image, lower), 0.02) << c.name;
        // At half height the bar must not reach the upper region, so the bar grows up from the
        // bottom.
        EXPECT_LT (orangeShare (image, upper), 0.02) << c.name << ": the bar stops at half height";
    }
}

TEST (GrMeterWell, TallLayoutShowsTheCaptionAndBezelCompactDoesNot)
{
    GrMeterWell tall (outputAccent), compact (outputAccent);
    // Both wells have the same height and differ only in width, so width alone chooses the layout.
    tall.setSize (30, 67);
    compact.setSize (25, 67);
    const auto tallImage = guitest::snapshot (tall), compactImage = guitest::snapshot (compact);
    // In the tall layout, more than 5% of the top 14 px must be drawn on, for the caption.
    EXPECT_GT (guitest::fractionAway (tallImage, { 0, 0, 30, 14 }, juce::Colours::transparentBlack, 40), 0.05) << "caption GR";
    EXPECT_GT (guitest::fractionNear (tallImage, { 0, 20, 30, 40 }, juce::Colour (0xffe2e4e6), 40), 0.02) << "light bezel";
    EXPECT_LT (guitest::fractionNear (compactImage, { 0, 20, 25, 40 }, juce::Colour (0xffe2e4e6), 40), 0.005);
}
} // namespace
} // namespace grmeterwelltest
