/*
 * Tests for PocketComponent and its StatusScreenComponent. They cover the nested frame, bay and
 * inner areas, the order in which gaps, padding, screen and rockers shrink as the height falls,
 * and the channel-mode rocker, whose overlay flashes only on a change. They also check the
 * environment switches for the flash's length, the animation rate and the boot animations, that
 * the screen's timer stops once its animations end, and how the screen paints during its boot and
 * at tiny sizes. ManualClock lets the tests move time forward by hand.
 */
#include "gui/header/PocketComponent.h"
#include "gui/support/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <tuple>

namespace pocketcomponenttest
{
namespace
{
TEST (PocketLayout, DefaultPocketRows)
{
    PocketComponent pocket;
    pocket.setSize (240, 174);
    // The areas nest by 6, 14 and 10 px. The inner height of 114 holds rocker 30 + gap 5 + rocker
    // 30 + gap 5 + screen 44.
    EXPECT_EQ (pocket.frameArea, juce::Rectangle<int> (6, 6, 228, 162));
    EXPECT_EQ (pocket.bayArea, juce::Rectangle<int> (20, 20, 200, 134));
    EXPECT_EQ (pocket.rowGap, 5);
    EXPECT_EQ (pocket.innerArea, juce::Rectangle<int> (30, 30, 180, 114));
    EXPECT_EQ (pocket.channelRocker.getBounds(), juce::Rectangle<int> (30, 30, 180, 30));
    EXPECT_EQ (pocket.modeRocker.getBounds(), juce::Rectangle<int> (30, 65, 180, 30));
    EXPECT_EQ (pocket.screen.getBounds(), juce::Rectangle<int> (30, 100, 180, 44));
    EXPECT_FALSE (pocket.layoutInvalid);
}

struct ShrinkCase
{
    const char* name;
    int height;   // pocket height; the bay is 40 less
    int gap, pad, screen, rocker;
};

class PocketShrink : public ::testing::TestWithParam<ShrinkCase> {};

TEST_P (PocketShrink, GapsThenPadThenScreenThenRockers)
{
    const auto& c = GetParam();
    PocketComponent pocket;
    pocket.setSize (240, c.height);
    EXPECT_EQ (pocket.rowGap, c.gap);
    EXPECT_EQ (pocket.innerPad, c.pad);
    EXPECT_EQ (pocket.screenHeight, c.screen);
    EXPECT_EQ (pocket.rockerHeight, c.rocker);
}

// At 170 px the bay is 130 px; a pad of 9 leaves 112 = 30 + 4 + 30 + 4 + 44. At 160 px a pad of 6
// leaves 108, which fits a 40 px screen. At 100 px every part is at its floor (gap 4, pad 6,
// screen 38, rocker 28), even though these no longer fit.
INSTANTIATE_TEST_SUITE_P (Table, PocketShrink, ::testing::Values (
    ShrinkCase { "roomy", 200, 8, 10, 44, 30 },
    ShrinkCase { "gapsGiveFirst", 174, 5, 10, 44, 30 },
    ShrinkCase { "thenThePad", 170, 4, 9, 44, 30 },
    ShrinkCase { "thenTheScreen", 160, 4, 6, 40, 30 },
    ShrinkCase { "rockersLast", 100, 4, 6, 38, 28 }),
    [] (const testing::TestParamInfo<ShrinkCase>& p) { return std::string (p.param.name); });

TEST (PocketChannelMode, FlashesOnlyOnAChange)
{
    guitest::ManualClock clock;
    PocketComponent pocket;
    pocket.setSize (240, 174);
    // Clearing the overlay first means any text found later came from setChannelMode.
    pocket.screen.overlayText = {};

    pocket.setChannelMode (true);
    EXPECT_EQ (pocket.screen.overlayText, "MODE: MONO") << "the shown mode starts as STEREO";
    EXPECT_EQ (pocket.screen.overlayDurationMs, 800);
    EXPECT_TRUE (pocket.channelRocker.leftActive);
    EXPECT_EQ (pocket.screen.modeText, "MONO");

    pocket.screen.overlayText = {};
    // Setting the mode already shown leaves the overlay empty.
    pocket.setChannelMode (true);
    EXPECT_TRUE (pocket.screen.overlayText.isEmpty()) << "no change, no flash";

    pocket.setChannelMode (false);
    EXPECT_EQ (pocket.screen.overlayText, "MODE: STEREO");
    EXPECT_FALSE (pocket.channelRocker.leftActive);
}

struct FlashCase
{
    const char* name;
    const char* anim;
    const char* overlayMs;
    const char* safeMode;
    bool flashes;
    int durationMs, periodMs;
};

class PocketFlashSettings : public ::testing::TestWithParam<FlashCase> {};

TEST_P (PocketFlashSettings, ReadOnEachChange)
{
    const auto& c = GetParam();
    // A null field passes nullopt, so that variable is unset for the case.
    guitest::ScopedEnvironmentVariable anim ("KD_UI_ANIM", c.anim == nullptr ? std::nullopt : std::optional<juce::String> (c.anim));
    guitest::ScopedEnvironmentVariable ms ("KD_MODE_OVERLAY_MS", c.overlayMs == nullptr ? std::nullopt : std::optional<juce::String> (c.overlayMs));
    guitest::ScopedEnvironmentVariable safe ("KD_SAFE_MODE", c.safeMode == nullptr ? std::nullopt : std::optional<juce::String> (c.safeMode));
    PocketComponent pocket;
    pocket.setChannelMode (true);
    EXPECT_EQ (pocket.screen.overlayText.isNotEmpty(), c.flashes);
    if (c.flashes)
    {
        EXPECT_EQ (pocket.screen.overlayDurationMs, c.durationMs);
        EXPECT_EQ (pocket.screen.getAnimationPeriodMs(), c.periodMs);
    }
}

// The overlay length is kept between 300 and 1400 ms. KD_UI_ANIM "0" stops the flash, and safe
// mode doubles the animation period to 66 ms.
INSTANTIATE_TEST_SUITE_P (Table, PocketFlashSettings, ::testing::Values (
    FlashCase { "defaults", nullptr, nullptr, nullptr, true, 800, 33 },
    FlashCase { "animationOff", "0", nullptr, nullptr, false, 0, 0 },
    FlashCase { "shortDurationRaised", nullptr, "100", nullptr, true, 300, 33 },
    FlashCase { "longDurationCut", nullptr, "5000", nullptr, true, 1400, 33 },
    FlashCase { "safeModeHalvesTheRate", nullptr, nullptr, "1", true, 800, 66 }),
    [] (const testing::TestParamInfo<FlashCase>& p) { return std::string (p.param.name); });

struct BootCase
{
    const char* name;
    const char* variable;
    const char* value;
    bool crtBoot, powerOn;
};

class StatusScreenBoot : public ::testing::TestWithParam<BootCase> {};

TEST_P (StatusScreenBoot, SwitchesDecideTheAnimations)
{
    const auto& c = GetParam();
    guitest::ScopedEnvironmentVariable variable (c.variable, c.value == nullptr ? std::nullopt : std::optional<juce::String> (c.value));
    StatusScreenComponent screen;
    EXPECT_EQ (screen.crtBooting, c.crtBoot);
    EXPECT_EQ (screen.powerOnActive, c.powerOn);
    EXPECT_EQ (screen.isAnimating(), c.crtBoot || c.powerOn);
}

// Each switch clears its own animation: KD_UI_ANIM "0", KD_CRT_BOOT "0" and a KESTRELDUNE_SAFE_UI
// of exactly "1" clear only the CRT boot, and KD_SCREEN_BOOT "0" clears only the power-on.
// KD_SAFE_MODE "2" clears both, and "01" clears neither.
INSTANTIATE_TEST_SUITE_P (Table, StatusScreenBoot, ::testing::Values (
    BootCase { "defaults", "KD_UI_ANIM", nullptr, true, true },
    BootCase { "animationOff", "KD_UI_ANIM", "0", false, true },
    BootCase { "safeMode", "KD_SAFE_MODE", "2", false, false },
    BootCase { "safeUi", "KESTRELDUNE_SAFE_UI", "1", false, true },
    BootCase { "safeUiNotExactlyOne", "KESTRELDUNE_SAFE_UI", "01", true, true },
    BootCase { "crtBootOff", "KD_CRT_BOOT", "0", false, true },
    BootCase { "screenBootOff", "KD_SCREEN_BOOT", "0", true, false }),
    [] (const testing::TestParamInfo<BootCase>& p) { return std::string (p.param.name); });

TEST (StatusScreen, TimerStopsOnceTheAnimationsEnd)
{
    guitest::ManualClock clock;
    StatusScreenComponent screen;
    screen.setSize (180, 44);
    ASSERT_TRUE (screen.isAnimating());
    // 300 ms is still inside the 550 ms glow. The second 300 ms passes its end, and pumpUntil lets
    // the real timer take its next step.
    clock.advanceMs (300);
    screen.runTimerStep(); // a tick before the glow's end keeps the timer
    EXPECT_TRUE (screen.isAnimating()) << "the power-on glow lasts 0.55 s";
    clock.advanceMs (300);
    guitest::pumpUntil ([&screen] { return ! screen.isAnimating(); }); // the timer's next tick
    EXPECT_FALSE (screen.isAnimating());
    EXPECT_FALSE (screen.powerOnActive);
}

juce::Image paintScreen (StatusScreenComponent& screen)
{
    // The image starts fully transparent, so any pixel left unchanged counts as undrawn.
    juce::Image image (juce::Image::ARGB, screen.getWidth(), screen.getHeight(), true);
    juce::Graphics g (image);
    screen.paint (g);
    return image;
}

TEST (StatusScreenPainting, TextIsHiddenEarlyInTheBootAndShownAfter)
{
    // With the power-on switched off, only the CRT boot affects what the screen shows.
    guitest::ScopedEnvironmentVariable noStatic ("KD_SCREEN_BOOT", "0");
    guitest::ManualClock clock;
    StatusScreenComponent screen;
    screen.setSize (180, 44);
    const juce::Rectangle<int> textBand (40, 9, 100, 12);

    // Paints the same moment with both lines emptied, then puts them back, giving a text-free
    // image at the same time to compare against.
    auto paintBlank = [&screen]
    {
        const auto lines = std::make_pair (screen.line1, screen.line2);
        screen.line1 = screen.line2 = {};
        auto image = paintScreen (screen);
        std::tie (screen.line1, screen.line2) = lines;
        return image;
    };
    clock.advanceMs (50);   // 23 % of the 220 ms boot: below the 40 % where text fades in
    const auto early = paintScreen (screen);
    const auto earlyBlank = paintBlank();
    // 450 ms in total is well past the 220 ms boot.
    clock.advanceMs (400);
    const auto done = paintScreen (screen);
    const auto doneBlank = paintBlank();
    guitest::saveSnapshot (done, "status-screen");
    EXPECT_EQ (guitest::measureRegion (early, textBand).mean, guitest::measureRegion (earlyBlank, textBand).mean) << "no text yet";
    EXPECT_GT (guitest::colourDistance (guitest::measureRegion (done, textBand).lightest, guitest::measureRegion (doneBlank, textBand).lightest), 60)
        << "phosphor text after the boot";
}

struct SizeCase
{
    const char* name;
    int w, h;
    double inkShare;   // share of pixels drawn
};

class StatusScreenSmall : public ::testing::TestWithParam<SizeCase> {};

TEST_P (StatusScreenSmall, TinyScreensDrawLittleOrNothing)
{
    const auto& c = GetParam();
    StatusScreenComponent screen;
    screen.setSize (c.w, c.h);
    const auto image = paintScreen (screen);
    // With a tolerance of 0, fractionAway counts every pixel that is not fully transparent black,
    // within 0.15 of the expected share.
    EXPECT_NEAR (guitest::fractionAway (image, image.getBounds(), juce::Colours::transparentBlack, 0), c.inkShare, 0.15);
}

// A 25×18 screen still draws about 90 % of its pixels, while a 19 px wide one draws nothing.
INSTANTIATE_TEST_SUITE_P (Table, StatusScreenSmall, ::testing::Values (
    SizeCase { "plateOnly", 25, 18, 0.9 },
    SizeCase { "tooNarrow", 19, 40, 0.0 }),
    [] (const testing::TestParamInfo<SizeCase>& p) { return std::string (p.param.name); });
} // namespace
} // namespace pocketcomponenttest
