#include "gui/header/StatusPanelComponent.h"
#include "gui/support/GuiTestSupport.h"

#include <gtest/gtest.h>

namespace statuspanelcomponenttest
{
namespace
{
float fromDb (float db) { return std::pow (10.0f, db / 20.0f); }

struct ClipCase
{
    const char* name;
    float peakDb;
    bool latches;
};

class StatusPanelClip : public ::testing::TestWithParam<ClipCase> {};

TEST_P (StatusPanelClip, OnlyPeaksAboveTheThresholdLatch)
{
    StatusPanelComponent panel;
    panel.pushLevel (fromDb (GetParam().peakDb), 1.0f / 30.0f);
    EXPECT_EQ (panel.clipLatched, GetParam().latches);
}

INSTANTIATE_TEST_SUITE_P (Table, StatusPanelClip, ::testing::Values (
    ClipCase { "justBelowMinusPointOne", -0.1001f, false },
    ClipCase { "minusPointZeroNine", -0.09f, true },
    ClipCase { "wellBelow", -6.0f, false },
    ClipCase { "over", 3.0f, true }),
    [] (const testing::TestParamInfo<ClipCase>& p) { return std::string (p.param.name); });

TEST (StatusPanel, ClipHoldsForOneAndAHalfSecondsAndClearsOnClick)
{
    StatusPanelComponent panel;
    panel.setSize (140, 78);
    const auto dt = 1.0f / 30.0f;
    panel.pushLevel (fromDb (-0.05f), dt);
    ASSERT_TRUE (panel.clipLatched);
    EXPECT_EQ (panel.getDisplayText(), "CLIP");
    int ticks = 0;
    while (panel.clipLatched && ticks < 200)
    {
        panel.pushLevel (fromDb (-20.0f), dt);
        ++ticks;
    }
    EXPECT_NEAR (ticks, 44, 1) << "1.5 s of 1/30 s ticks, counted from the over";
    EXPECT_TRUE (panel.getDisplayText().startsWith ("+")) << panel.getDisplayText();

    panel.pushLevel (fromDb (1.0f), dt);
    ASSERT_TRUE (panel.clipLatched);
    panel.mouseDown (guitest::mouseEventAt (panel, { 20.0f, 20.0f }));
    EXPECT_FALSE (panel.clipLatched);
    EXPECT_FALSE (panel.showsClip());
}

TEST (StatusPanel, SmoothingRisesFastAndFallsSlowly)
{
    StatusPanelComponent panel;
    panel.smoothedDb = -40.0f;
    panel.pushLevel (fromDb (-10.0f), 0.033f);
    EXPECT_NEAR (panel.smoothedDb, -37.6f, 1e-3f);
    for (int i = 1; i < 10; ++i)
        panel.pushLevel (fromDb (-10.0f), 0.033f);
    EXPECT_NEAR (panel.smoothedDb, -23.0f, 0.1f);
    const auto before = panel.smoothedDb;
    panel.pushLevel (fromDb (-60.0f), 0.033f);
    EXPECT_NEAR (panel.smoothedDb, before + 0.015f * (-60.0f - before), 1e-3f);
}

struct HeadroomCase
{
    const char* name;
    float smoothedDb;
    const char* text;
    juce::uint32 colour;
};

class StatusPanelHeadroom : public ::testing::TestWithParam<HeadroomCase> {};

TEST_P (StatusPanelHeadroom, TextAndColourFollowTheHeadroom)
{
    const auto& c = GetParam();
    StatusPanelComponent panel;
    panel.smoothedDb = c.smoothedDb;
    EXPECT_EQ (panel.getDisplayText(), juce::String (c.text));
    EXPECT_LE (guitest::colourDistance (panel.getDisplayColour(), juce::Colour (c.colour)), 2);
}

INSTANTIATE_TEST_SUITE_P (Table, StatusPanelHeadroom, ::testing::Values (
    HeadroomCase { "silenceCapsAt99_9", -100.0f, "+99.9 dB", 0xff46d6ca },
    HeadroomCase { "sixIsPhosphor", -6.0f, "+6.0 dB", 0xff46d6ca },
    HeadroomCase { "threeIsTheMix", -3.0f, "+3.0 dB", 0xff489d77 },
    HeadroomCase { "twoPointNineIsOrange", -2.9f, "+2.9 dB", 0xfff08530 },
    HeadroomCase { "fullScaleIsClip", 0.0f, "CLIP", 0xffff503c }),
    [] (const testing::TestParamInfo<HeadroomCase>& p) { return std::string (p.param.name); });

// The screen painted over its kept pictures against a screen without a
// backdrop painted over the same backdrop (which draws every layer), at
// scale 1 and 2 at a window's offset, for a figure, a warm figure near full
// scale and CLIP, each after another figure so the pictures are reused.
struct KeptScreenCase
{
    const char* name;
    int scale;
    float smoothedDb;
    bool clip;
};

class StatusPanelKeptLayers : public ::testing::TestWithParam<KeptScreenCase> {};

TEST_P (StatusPanelKeptLayers, MatchEveryLayerPaintedAfresh)
{
    const auto& c = GetParam();
    const auto backdrop = [] (juce::Graphics& g) {
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xffeceef0), 0.0f, 0.0f, juce::Colour (0xffc8ccd0), 40.0f, 78.0f, false));
        g.fillAll();
    };
    StatusPanelComponent kept, plain;
    kept.setBackdropPainter (backdrop);
    for (auto* panel : { &kept, &plain })
    {
        panel->setSize (150, 78);
        panel->booting = false;
        panel->smoothedDb = -30.0f;
    }
    // The screen lies where the meter strip puts it in a window, away from
    // the image's corner.
    const auto paintOf = [&c, &backdrop] (StatusPanelComponent& panel, bool withBackdrop) {
        juce::Image image (juce::Image::RGB, 900 * c.scale, 300 * c.scale, true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale ((float) c.scale));
        g.setOrigin (731, 137);
        g.reduceClipRegion (panel.getLocalBounds());
        if (withBackdrop)
            backdrop (g);
        panel.paint (g);
        return image;
    };
    paintOf (kept, false);
    for (auto* panel : { &kept, &plain })
    {
        panel->smoothedDb = c.smoothedDb;
        panel->clipLatched = c.clip;
    }
    const auto ours = paintOf (kept, false), expected = paintOf (plain, true);
    const auto apart = guitest::compareRegion (ours, expected, expected.getBounds());
    // The kept pictures are drawn at their own corner, and the framework
    // rounds a few shaded edges by where they lie in the image they are
    // drawn into: a level at most, on at most one pixel in a thousand.
    EXPECT_LE (apart.largest, 1);
    EXPECT_LE (apart.pixels, 150 * 78 * c.scale * c.scale / 1000);
    EXPECT_TRUE (kept.isOpaque());
}

INSTANTIATE_TEST_SUITE_P (Table, StatusPanelKeptLayers, ::testing::Values (
    KeptScreenCase { "figureScale1", 1, -12.3f, false },
    KeptScreenCase { "warmScale2", 2, -1.7f, false },
    KeptScreenCase { "clipScale2", 2, -0.05f, true }),
    [] (const testing::TestParamInfo<KeptScreenCase>& p) { return std::string (p.param.name); });
} // namespace
} // namespace statuspanelcomponenttest
