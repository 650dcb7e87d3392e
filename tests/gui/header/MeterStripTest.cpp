/*
 * Tests for the meter strip: where its children sit at a tall and a short height, read-outs fed
 * from a LevelLoudnessMeter driven by a scripted sine, the headroom peak hold, how level and
 * loudness figures become text, how the frame time is clamped, which environment switches set the
 * timer, and the brightness of the painted panel and screens. ScriptedMeter prepares a meter at 48
 * kHz and feeds it blocks. The strip reads that meter after setSources and refreshes its bars and
 * read-outs on each tick, which takes a time in seconds.
 */
#include "dsp/meters/LevelLoudnessMeter.h"
#include "dsp/core/Decibels.h"
#include "gui/header/MeterStrip.h"
#include "gui/support/GuiTestSupport.h"

#include <gtest/gtest.h>

namespace meterstriptest
{
namespace
{
// Turns dB into a linear amplitude: -6 dB gives about 0.501 and 0 dB gives 1.
float fromDb (float db) { return std::pow (10.0f, db / 20.0f); }

// A meter fed with a known stereo block: a steady sine at the given level.
struct ScriptedMeter
{
    LevelLoudnessMeter meter;

    // The meter is prepared at the same 48000 Hz rate that feed uses to build its sine.
    ScriptedMeter() { meter.prepare (48000.0); }

    // The default of 40 blocks of 512 samples is 20480 samples, about 0.43 s at 48 kHz.
    void feed (float inputDb, float outputDb, int blocks = 40)
    {
        juce::AudioBuffer<float> in (2, 512), out (2, 512);
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < 512; ++i)
            {
                // The phase comes from the absolute sample index b * 512 + i, so the 1 kHz sine
                // runs on across blocks without a jump, at 48 samples per cycle.
                const auto s = (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * (b * 512 + i) / 48000.0);
                for (int ch = 0; ch < 2; ++ch)
                {
                    // Both channels carry the same signal, so left and right should read alike.
                    in.setSample (ch, i, fromDb (inputDb) * s);
                    out.setSample (ch, i, fromDb (outputDb) * s);
                }
            }
            meter.measureInputAndOutput (in, out);
        }
    }
};

TEST (MeterStripLayout, DefaultColumnAndShortColumn)
{
    MeterStrip strip;
    strip.setSize (160, 915);
    EXPECT_EQ (strip.sourceToggle.getBounds(), juce::Rectangle<int> (10, 10, 140, 28));
    EXPECT_EQ (strip.statusPanel.getBounds(), juce::Rectangle<int> (10, 46, 140, 78));
    EXPECT_EQ (strip.readouts.getHeight(), 116);
    // 915 - 116 - 6 = 909 puts the read-outs 6 px above the bottom edge.
    EXPECT_EQ (strip.readouts.getBottom(), 909) << "4 px into the bottom margin";
    EXPECT_EQ (strip.levelBars.getY(), 132);
    EXPECT_EQ (strip.levelBars.getBottom(), strip.readouts.getY() - 8);
    EXPECT_EQ (strip.sourceToggle.inPill.getBounds(), juce::Rectangle<int> (22, 4, 44, 20));
    EXPECT_EQ (strip.sourceToggle.outPill.getBounds(), juce::Rectangle<int> (74, 4, 44, 20));

    strip.setSize (160, 300);
    // At 300 px the status panel drops from 78 to 62 px, and at 350 px it is back to its full 78.
    EXPECT_EQ (strip.statusPanel.getHeight(), 62) << "the status panel gives up height first";
    strip.setSize (160, 350);
    EXPECT_EQ (strip.statusPanel.getHeight(), 78);
}

TEST (MeterStrip, ReadoutsShowTheScriptedLevels)
{
    ScriptedMeter scripted;
    // A sine's RMS sits 3.0103 dB below its peak, so these peaks give RMS levels of -12 and -6
    // dBFS. The second row, -9.0 dB, matches the input sine's peak.
    scripted.feed (-12.0f + 3.0103f, -6.0f + 3.0103f);   // sine peaks whose RMS is -12 and -6 dBFS
    MeterStrip strip;
    strip.setSize (160, 915);
    strip.setSources (&scripted.meter, nullptr);
    strip.tick (10.0);

    auto texts = strip.readouts.getRowTexts();
    EXPECT_EQ (texts[0], "-12.0 dB");
    EXPECT_EQ (texts[1], "-9.0 dB");
    EXPECT_TRUE (texts[2].containsOnly ("-0123456789.")) << texts[2];

    // The click is delivered through the message loop, so the messages are pumped before the
    // source is checked.
    strip.sourceToggle.outPill.triggerClick();
    guitest::pumpMessages();
    EXPECT_EQ (strip.source, MeterStrip::Source::Out);
    texts = strip.readouts.getRowTexts();
    // The read-outs show the output levels only after a tick 33 ms later, so the texts read just
    // before this call are replaced.
    strip.tick (10.033);
    texts = strip.readouts.getRowTexts();
    EXPECT_EQ (texts[0], "-6.0 dB");
    EXPECT_EQ (texts[1], "-3.0 dB");
    EXPECT_EQ (strip.statusPanel.getDisplayText().isNotEmpty(), true);
}

TEST (MeterStrip, WithoutAMeterTheRowsShowDashes)
{
    MeterStrip strip;
    strip.setSize (160, 915);
    strip.tick (1.0);
    EXPECT_EQ (strip.readouts.getRowTexts(), juce::StringArray ({ "--", "--", "--.-" }));
    // With no meter the status shows "+99.9 dB" and the bar rests at the -60 dB floor.
    EXPECT_EQ (strip.statusPanel.getDisplayText(), "+99.9 dB");
    EXPECT_FLOAT_EQ (strip.levelBars.left.barDb, -60.0f);
}

TEST (MeterStripPeakHold, HoldsThenFallsTo_inf)
{
    MeterStrip::PeakHold hold;
    const auto dt = 1.0f / 30.0f;
    // updateHeadroomPeakHold takes the hold state, a linear level and the frame time, and returns
    // the level to show.
    EXPECT_FLOAT_EQ (MeterStrip::updateHeadroomPeakHold (hold, 1.0f, dt), 1.0f);
    float level = 1.0f;
    // 13 frames of 1/30 s make 0.433 s, still inside the hold. After 30 more frames (1.433 s in
    // all) the level has fallen for 1 s.
    for (int i = 0; i < 13; ++i)   // 433 ms
        level = MeterStrip::updateHeadroomPeakHold (hold, 0.0f, dt);
    EXPECT_FLOAT_EQ (level, 1.0f) << "held for 0.45 s";
    for (int i = 0; i < 30; ++i)
        level = MeterStrip::updateHeadroomPeakHold (hold, 0.0f, dt);
    EXPECT_NEAR (20.0f * std::log10 (level), -26.0f, 0.01f) << "then 26 dB per second";
    // The count starts at the 43 frames already run, so it measures from the peak. The limit of
    // 1000 ends the loop if the level never reaches 0.
    int ticks = 43;
    while (level > 0.0f && ticks < 1000)
    {
        level = MeterStrip::updateHeadroomPeakHold (hold, 0.0f, dt);
        ++ticks;
    }
    EXPECT_NEAR (ticks * dt, 4.3f, 0.05f) << "about 4.3 s from the peak to -inf";
    EXPECT_EQ (MeterStrip::ReadoutsComponent::levelText (true, level), "-inf");
}

struct TextCase
{
    const char* name;
    bool has;
    float linear;
    const char* text;
};

class ReadoutText : public ::testing::TestWithParam<TextCase> {};

TEST_P (ReadoutText, LevelTexts)
{
    const auto& c = GetParam();
    EXPECT_EQ (MeterStrip::ReadoutsComponent::levelText (c.has, c.linear), juce::String (c.text));
}

// A negative linear level reads "--", like a missing meter. 16 gives 20 * log10 (16) = 24.08,
// shown as "24.1 dB".
INSTANTIATE_TEST_SUITE_P (Table, ReadoutText, ::testing::Values (
    TextCase { "noMeter", false, 0.5f, "--" },
    TextCase { "negative", true, -1.0f, "--" },
    TextCase { "zero", true, 0.0f, "-inf" },
    TextCase { "tiny", true, 1e-6f, "-inf" },
    TextCase { "unity", true, 1.0f, "0.0 dB" },
    TextCase { "sixteenLinear", true, 16.0f, "24.1 dB" }),
    [] (const testing::TestParamInfo<TextCase>& p) { return std::string (p.param.name); });

// The texts are written without the framework's strings (they are compared
// on every tick): across the meters' range, on both sides of each tenth of
// a dB, they read as the framework writes the same figures.
TEST (ReadoutText, FiguresReadAsTheFrameworkWritesThem)
{
    // Stepping by 0.05 dB, with nudges of 1e-4 either way, puts values on both sides of every
    // boundary where the first decimal rounds.
    for (auto db = -99.9f; db <= 24.0f; db += 0.05f)
        for (auto nudge : { -1.0e-4f, 0.0f, 1.0e-4f })
        {
            const auto linear = std::pow (10.0f, (db + nudge) / 20.0f);
            const auto shown = dspcore::gainToDecibels (linear, -100.0f);
            // Figures that would round to -100.0 or lower are not compared.
            if (shown > -99.95f)
            {
                ASSERT_EQ (MeterStrip::ReadoutsComponent::levelText (true, linear), juce::String (shown, 1) + " dB") << db + nudge;
            }
            if (db + nudge > -99.95f)
            {
                // Loudness is compared as the bare figure, without " dB".
                ASSERT_EQ (MeterStrip::ReadoutsComponent::loudnessText (true, db + nudge), juce::String (db + nudge, 1)) << db + nudge;
            }
        }
}

TEST (ReadoutText, LoudnessTexts)
{
    EXPECT_EQ (MeterStrip::ReadoutsComponent::loudnessText (false, -14.0f), "--.-");
    EXPECT_EQ (MeterStrip::ReadoutsComponent::loudnessText (true, std::numeric_limits<float>::quiet_NaN()), "--.-");
    // -99.95 already reads "-inf".
    EXPECT_EQ (MeterStrip::ReadoutsComponent::loudnessText (true, -99.95f), "-inf");
    EXPECT_EQ (MeterStrip::ReadoutsComponent::loudnessText (true, -14.04f), "-14.0");
}

TEST (MeterStrip, FrameTimeIsClamped)
{
    MeterStrip strip;
    strip.setSize (160, 915);
    ScriptedMeter scripted;
    strip.setSources (&scripted.meter, nullptr);
    scripted.feed (0.0f, 0.0f, 2);
    // With no earlier tick the frame time is the 33 ms timer period, so the 15 ms attack gives -60
    // * exp (-2.2), about -6.6 dB.
    strip.tick (5.0);   // first tick: the timer period
    const auto afterFirst = strip.levelBars.left.barDb;
    EXPECT_NEAR (afterFirst, 0.0f - 60.0f * std::exp (-(0.033f) / 0.015f), 0.5f);
    // The 0.25 s that is counted equals about 16.7 attack time constants, enough to bring the bar
    // to 0 dB.
    strip.tick (6.0);   // a 1 s stall counts as 0.25 s
    EXPECT_NEAR (strip.levelBars.left.barDb, 0.0f, 1e-3f);
}

struct TimerCase
{
    const char* name;
    const char* variable;
    const char* value;
    // Whether the strip should run its timer. periodMs is checked only when it does.
    bool ticking;
    int periodMs;
};

class MeterStripTimer : public ::testing::TestWithParam<TimerCase> {};

TEST_P (MeterStripTimer, SafeSwitchesDecideTheTick)
{
    const auto& c = GetParam();
    guitest::ScopedEnvironmentVariable variable (c.variable, juce::String (c.value));
    MeterStrip strip;
    EXPECT_EQ (strip.isTicking(), c.ticking);
    if (c.ticking)
    {
        EXPECT_EQ (strip.getTickPeriodMs(), c.periodMs);
    }
}

// KD_SAFE_MODE "3" doubles the 33 ms period to 66 ms. KESTRELDUNE_SAFE_UI stops the timer only
// when its text is exactly "1", so "yes" leaves it at 33 ms.
INSTANTIATE_TEST_SUITE_P (Table, MeterStripTimer, ::testing::Values (
    TimerCase { "normal", "KD_SAFE_MODE", "0", true, 33 },
    TimerCase { "safeMode", "KD_SAFE_MODE", "3", true, 66 },
    TimerCase { "safeUi", "KESTRELDUNE_SAFE_UI", "1", false, 0 },
    TimerCase { "safeUiOtherText", "KESTRELDUNE_SAFE_UI", "yes", true, 33 }),
    [] (const testing::TestParamInfo<TimerCase>& p) { return std::string (p.param.name); });

TEST (MeterStripPainting, PanelAndScreensDraw)
{
    guitest::GuiFixture gui;
    ScriptedMeter scripted;
    scripted.feed (-3.0f, -3.0f);
    MeterStrip strip;
    strip.setLookAndFeel (&gui.lookAndFeel);
    strip.setSize (160, 915);
    strip.setSources (&scripted.meter, nullptr);
    // 20 frames spaced 1/30 s apart give the bars time to settle before the snapshot.
    for (int i = 0; i < 20; ++i)
        strip.tick (1.0 + i / 30.0);
    const auto image = guitest::snapshot (strip);
    guitest::saveSnapshot (image, "meter-strip");
    // The raised light panel between the children, dark screens in the status and read-out areas.
    EXPECT_GT (guitest::measureRegion (image, { 12, 40, 130, 4 }).mean.getBrightness(), 0.75f);
    // Shrinking by 30 and 25 px samples the middle of each screen, away from its frame.
    EXPECT_LT (guitest::measureRegion (image, strip.statusPanel.getBounds().reduced (30, 25)).mean.getBrightness(), 0.45f);
    EXPECT_LT (guitest::measureRegion (image, strip.readouts.getBounds().reduced (30, 25)).mean.getBrightness(), 0.45f);
    // The fixture's look-and-feel is detached before the strip is destroyed.
    strip.setLookAndFeel (nullptr);
}
} // namespace
} // namespace meterstriptest
