#include "gui/header/LevelBarsComponent.h"
#include "gui/support/GuiTestSupport.h"

#include <gtest/gtest.h>

namespace levelbarscomponenttest
{
namespace
{
constexpr float tick = 1.0f / 30.0f;

TEST (LevelBarBallistics, AttackHoldAndFall)
{
    LevelBarsComponent::ChannelState s;
    LevelBarsComponent::updateBallistics (s, 0.0f, tick, tick * 1000.0f);
    EXPECT_NEAR (s.barDb, -60.0f * std::exp (-tick / 0.015f), 1e-3f) << "15 ms attack";
    for (int i = 0; i < 30; ++i)
        LevelBarsComponent::updateBallistics (s, 0.0f, tick, tick * 1000.0f);
    EXPECT_NEAR (s.barDb, 0.0f, 1e-3f);
    EXPECT_NEAR (s.peakHoldDb, 0.0f, 1e-3f);

    // Silence: the bar releases with 160 ms, the marker holds 0.65 s, then falls 8 dB/s, never below the bar.
    float elapsed = 0.0f;
    while (elapsed < 0.6f)
    {
        LevelBarsComponent::updateBallistics (s, -60.0f, tick, tick * 1000.0f);
        elapsed += tick;
    }
    EXPECT_NEAR (s.peakHoldDb, 0.0f, 1e-3f) << "still holding";
    EXPECT_LT (s.barDb, -50.0f);
    for (int i = 0; i < 3; ++i)
        LevelBarsComponent::updateBallistics (s, -60.0f, tick, tick * 1000.0f);
    for (int i = 0; i < 30; ++i)
        LevelBarsComponent::updateBallistics (s, -60.0f, tick, tick * 1000.0f);
    EXPECT_NEAR (s.peakHoldDb, -8.0f, 0.6f) << "one second of falling";
    EXPECT_GE (s.peakHoldDb, s.barDb);
}

struct BallisticsCase
{
    const char* name;
    const char* attackMs;
    const char* releaseMs;
    float expectedAttack, expectedRelease;   // seconds
};

class LevelBarTimeSettings : public ::testing::TestWithParam<BallisticsCase> {};

TEST_P (LevelBarTimeSettings, AreClampedOrDefaulted)
{
    const auto& c = GetParam();
    guitest::ScopedEnvironmentVariable attack ("KD_METER_BAR_ATTACK_MS", juce::String (c.attackMs));
    guitest::ScopedEnvironmentVariable release ("KD_METER_BAR_RELEASE_MS", juce::String (c.releaseMs));
    LevelBarsComponent::ChannelState up;
    LevelBarsComponent::updateBallistics (up, 0.0f, 0.01f, 10.0f);
    EXPECT_NEAR (up.barDb, -60.0f * std::exp (-0.01f / c.expectedAttack), 1e-2f);
    LevelBarsComponent::ChannelState down;
    down.barDb = down.peakHoldDb = 0.0f;
    LevelBarsComponent::updateBallistics (down, -60.0f, 0.01f, 10.0f);
    EXPECT_NEAR (down.barDb, -60.0f + 60.0f * std::exp (-0.01f / c.expectedRelease), 1e-2f);
}

INSTANTIATE_TEST_SUITE_P (Table, LevelBarTimeSettings, ::testing::Values (
    BallisticsCase { "defaults", "0", "-5", 0.015f, 0.16f },
    BallisticsCase { "attackClampedUp", "1", "100", 0.002f, 0.1f },
    BallisticsCase { "releaseClampedDown", "20", "5000", 0.02f, 1.0f }),
    [] (const testing::TestParamInfo<BallisticsCase>& p) { return std::string (p.param.name); });

TEST (LevelBars, InputsAreSanitised)
{
    LevelBarsComponent bars;
    bars.setLevels (8.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity());
    EXPECT_FLOAT_EQ (bars.left.barDb, 6.0f - 66.0f * std::exp (-(1.0f / 30.0f) / 0.015f)) << "pinned target +6, dt 1/30";
    EXPECT_FLOAT_EQ (bars.right.barDb, -60.0f);
    EXPECT_FLOAT_EQ (levelBarDb (1e-8f), -60.0f);
    EXPECT_FLOAT_EQ (levelBarDb (100.0f), 6.0f);
}

TEST (LevelBars, ScaleAndColourRamp)
{
    const juce::Rectangle<float> r (0.0f, 10.0f, 20.0f, 132.0f);
    EXPECT_FLOAT_EQ (levelToY (-60.0f, r), 142.0f - 1.2f);
    EXPECT_FLOAT_EQ (levelToY (6.0f, r), 10.0f + 1.2f);
    EXPECT_FLOAT_EQ (levelToY (0.0f, r), 10.0f + 12.0f);

    const auto teal = juce::Colour (0xff00a896).withSaturation (0.85f).withBrightness (0.92f);
    const auto orange = juce::Colour (0xfff08530).withSaturation (0.85f).withBrightness (0.98f);
    EXPECT_EQ (ledColourForDb (-30.0f), teal);
    EXPECT_EQ (ledColourForDb (-18.0f), teal);
    EXPECT_EQ (ledColourForDb (0.0f), orange);
    EXPECT_EQ (ledColourForDb (6.0f), juce::Colour (0xffff503c));
    EXPECT_EQ (ledColourForDb (12.0f), juce::Colour (0xffff503c));
    EXPECT_EQ (ledColourForDb (-9.0f), teal.interpolatedWith (orange, 0.5f));
}

struct SwitchCase
{
    const char* name;
    const char* variable;
    float leftBar, leftPeak, rightBar, rightPeak;
};

class LevelBarSwitches : public ::testing::TestWithParam<SwitchCase> {};

TEST_P (LevelBarSwitches, ReplaceTheDisplayValues)
{
    const auto& c = GetParam();
    guitest::ScopedEnvironmentVariable flag (c.variable, juce::String ("1"));
    LevelBarsComponent bars;
    bars.setLevels (0.5f, 0.5f, tick);
    const auto [l, r] = bars.getDisplayValues();
    EXPECT_FLOAT_EQ (l.bar, c.leftBar);
    EXPECT_FLOAT_EQ (l.peak, c.leftPeak);
    EXPECT_FLOAT_EQ (r.bar, c.rightBar);
    EXPECT_FLOAT_EQ (r.peak, c.rightPeak);
}

INSTANTIATE_TEST_SUITE_P (Table, LevelBarSwitches, ::testing::Values (
    SwitchCase { "testMode", "KD_METER_TEST_MODE", -12.0f, -3.0f, -6.0f, 0.0f },
    SwitchCase { "debugForcesMinus12", "KD_METER_DEBUG", -12.0f, -12.0f, -12.0f, -12.0f },
    SwitchCase { "forceOn", "KD_METER_FORCE_DB_ON", -12.0f, -12.0f, -12.0f, -12.0f }),
    [] (const testing::TestParamInfo<SwitchCase>& p) { return std::string (p.param.name); });

// The bars' pixels: a lit left column up to its level, an empty right one,
// identical pixels on a repaint, and "L" and "R" under their columns over
// the rails and the well, which are drawn first.
TEST (LevelBarsPainting, LitColumnFollowsTheLevel)
{
    guitest::ScopedEnvironmentVariable test ("KD_METER_TEST_MODE", juce::String ("1"));
    guitest::ScopedEnvironmentVariable left ("KD_METER_TEST_DB_L", juce::String ("-12"));
    guitest::ScopedEnvironmentVariable right ("KD_METER_TEST_DB_R", juce::String ("-60"));
    guitest::ScopedEnvironmentVariable peakR ("KD_METER_TEST_PEAK_R", juce::String ("-60"));
    LevelBarsComponent bars;
    bars.setSize (200, 400);
    juce::Image image (juce::Image::ARGB, 200, 400, true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xffe2e4e6));
        bars.paint (g);
    }
    juce::Image again (juce::Image::ARGB, 200, 400, true);
    {
        juce::Graphics g (again);
        g.fillAll (juce::Colour (0xffe2e4e6));
        bars.paint (g);
    }
    guitest::saveSnapshot (image, "level-bars-test-mode");
    // Bars area from x = 72 (12 + the 60 px scale), 106 px wide: 24 px columns at 92 and 134,
    // their lit bars about 5 px wide at x = 101 and 143. -12 dB sits at y = 112.7.
    const juce::Rectangle<int> leftLow (102, 153, 3, 100), leftHigh (102, 72, 3, 28), rightLow (144, 153, 3, 100);
    const auto lit = guitest::measureRegion (image, leftLow).mean;
    EXPECT_GT (lit.getGreen(), lit.getRed() + 40) << "teal below -18 dB: " << lit.toString();
    EXPECT_LT (guitest::colourDistance (guitest::measureRegion (image, leftHigh).mean, guitest::measureRegion (image, rightLow).mean), 12)
        << "above the level the column is as dark as the empty one";
    for (const auto& region : { leftLow, leftHigh, rightLow })
        EXPECT_EQ (guitest::measureRegion (image, region).mean, guitest::measureRegion (again, region).mean);

    // The columns end at y 392; the labels fill their last 16 px. Ink is what
    // is clearly darker than the middle of the column just above the label.
    for (const auto column : { 92, 134 })
    {
        const auto above = guitest::measureRegion (image, { column + 8, 356, 8, 16 });
        const auto label = guitest::measureRegion (image, { column + 8, 376, 8, 16 });
        EXPECT_LT (label.darkest.getPerceivedBrightness(), above.darkest.getPerceivedBrightness() - 0.12f)
            << "label of the column at " << column << ": " << label.darkest.toString() << " vs " << above.darkest.toString();
    }
}

// The kept pictures against every layer painted afresh, over a backdrop
// with a gradient, at scale 1 and 2 at a window's offset, for quiet, loud
// and clipping levels, each painted after another level so the pictures are
// reused.
struct KeptLayersCase
{
    const char* name;
    int scale;
    float left, right, peakLeft, peakRight;
};

class LevelBarsKeptLayers : public testing::TestWithParam<KeptLayersCase>
{
};

TEST_P (LevelBarsKeptLayers, MatchEveryLayerPaintedAfresh)
{
    const auto& c = GetParam();
    LevelBarsComponent bars;
    bars.setSize (120, 700);
    bars.setBackdropPainter ([] (juce::Graphics& g) {
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xffeceef0), 0.0f, 0.0f, juce::Colour (0xffc8ccd0), 30.0f, 700.0f, false));
        g.fillAll();
    });
    // The bars lie where the meter strip puts them in a window, away from
    // the image's corner.
    const auto paintWith = [&] (bool kept) {
        juce::Image image (juce::Image::RGB, 900 * c.scale, 1000 * c.scale, true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale ((float) c.scale));
        g.setOrigin (731, 253);
        g.reduceClipRegion (bars.getLocalBounds());
        if (kept)
            bars.paint (g);
        else
            bars.paintEveryLayer (g);
        return image;
    };
    const auto setLevels = [&bars] (float l, float r, float pl, float pr) {
        bars.left = { l, pl, 0.0f, l };
        bars.right = { r, pr, 0.0f, r };
    };
    setLevels (-20.0f, -30.0f, -10.0f, -24.0f);
    paintWith (true);
    setLevels (c.left, c.right, c.peakLeft, c.peakRight);
    const auto expected = paintWith (false);
    const auto kept = paintWith (true);

    const auto placed = (bars.getLocalBounds() + juce::Point<int> (731, 253)) * c.scale;
    const auto apart = guitest::compareRegion (expected, kept, placed);
    // The kept pictures are drawn at their own corner, and the framework
    // rounds a few shaded edges by where they lie in the image they are
    // drawn into: a level at most, on at most one pixel in a thousand.
    EXPECT_LE (apart.largest, 1);
    EXPECT_LE (apart.pixels, bars.getWidth() * bars.getHeight() * c.scale * c.scale / 1000);
    guitest::saveSnapshot (kept.getClippedImage (placed), juce::String ("level-bars-kept-") + c.name);
}

INSTANTIATE_TEST_SUITE_P (Table, LevelBarsKeptLayers, ::testing::Values (
    KeptLayersCase { "quietScale1", 1, -40.0f, -60.0f, -30.0f, -60.0f },
    KeptLayersCase { "loudScale1", 1, -6.0f, -9.0f, -2.0f, -4.0f },
    KeptLayersCase { "clippingScale2", 2, 5.0f, 3.0f, 6.0f, 6.0f },
    KeptLayersCase { "loudScale2", 2, -12.0f, -18.0f, -3.0f, 0.0f }),
    [] (const testing::TestParamInfo<KeptLayersCase>& p) { return std::string (p.param.name); });
} // namespace
} // namespace levelbarscomponenttest
