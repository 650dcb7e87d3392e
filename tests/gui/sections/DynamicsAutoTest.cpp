/*
 * Tests dynamicsauto::decide, which turns a listen summary (converted by statsFrom) and the
 * current parameters into an optional Result, and dynamicsauto::apply, which writes that Result
 * back. Each test starts from one loud, dense speech summary and changes a few fields. Too little
 * voice gives no result. The level mean decides input push and the level amount, crest decides
 * peak ratio, targets near the current values keep those values, and apply switches dynamics and
 * auto gain on and writes each stage.
 */
#include "gui/sections/DynamicsAuto.h"
#include "gui/support/GuiTestSupport.h"
#include "AutoVoiceStatsFixture.h"

#include <gtest/gtest.h>

namespace dynamicsautotest
{
namespace
{
using sectiontest::ListenSummary;
using sectiontest::statsFrom;

struct DynamicsAutoFixture
{
    // Converts the parameter's normalised value to its plain range, so it can be compared with
    // Result fields.
    float plain (const char* id)
    {
        auto* p = fixture.parameters().getParameter (id);
        return p->convertFrom0to1 (p->getValue());
    }

    std::optional<dynamicsauto::Result> decide (const ListenSummary& summary)
    {
        // Decisions read the current parameters as well as the stats, which the tolerance test
        // relies on.
        return dynamicsauto::decide (statsFrom (summary), fixture.parameters());
    }

    guitest::GuiFixture fixture;
};

// Loud, dense speech: level -14 dB, peaks near -3 dB.
ListenSummary loudDenseSpeech() { return { -14.0f, 3.0f, -3.0f, 11.0f, 30, 36, -3.0f, 14.0f }; }

TEST (DynamicsAuto, TooLittleVoiceGivesNoResult)
{
    // Each case lowers one of held, voiced or weight below what the other cases use (17 against
    // 20, 7 against 10, 2.9 against 5), and each must give no result.
    struct Case { const char* name; int held; int voiced; float weight; };
    for (auto c : { Case { "17 held ticks", 17, 10, 5.0f }, Case { "7 voiced ticks", 20, 7, 5.0f },
                    Case { "weight 2.9", 20, 10, 2.9f } })
    {
        DynamicsAutoFixture f;
        auto summary = loudDenseSpeech();
        summary.held = c.held;
        summary.voiced = c.voiced;
        summary.weight = c.weight;
        EXPECT_FALSE (f.decide (summary).has_value()) << c.name;
    }
}

TEST (DynamicsAuto, LoudDenseSpeechGetsLowPushPeakFirstAndFastAttack)
{
    DynamicsAutoFixture f;
    const auto loud = f.decide (loudDenseSpeech());
    ASSERT_TRUE (loud.has_value());
    EXPECT_EQ (loud->inputPush, 0);
    EXPECT_TRUE (loud->peakFirst);
    EXPECT_NEAR (loud->peakAttackMs, 0.05f, 1.0e-5f);

    // The same listen 4 dB quieter keeps every shape value but loses the
    // loud-voice reduction of the level amount: 0.30 target against 0.26.
    auto softer = loudDenseSpeech();
    softer.levelMean = -18.0f;
    const auto steady = f.decide (softer);
    ASSERT_TRUE (steady.has_value());
    // The quieter listen gets 0.30, and the loud one 0.25.
    EXPECT_NEAR (steady->level, 0.30f, 1.0e-5f);
    EXPECT_NEAR (loud->level, 0.25f, 1.0e-5f);
}

TEST (DynamicsAuto, QuietSpeechGetsHotPush)
{
    DynamicsAutoFixture f;
    // A level mean of -32 dB is enough to choose push 2.
    const auto result = f.decide ({ -32.0f, 3.0f, -15.0f, 12.0f, 30, 40, -10.0f, 16.0f });
    ASSERT_TRUE (result.has_value());
    EXPECT_EQ (result->inputPush, 2);
}

TEST (DynamicsAuto, PeakRatioFollowsCrest)
{
    struct Case { float crestMean; float maxCrest; float ratio; };
    // The ratio depends on both mean and maximum crest: 12/22 gives 12, 12/20 gives 8, 17/18 gives
    // 12 and 10/15 gives 4.
    for (auto c : { Case { 12.0f, 22.0f, 12.0f }, Case { 12.0f, 20.0f, 8.0f }, Case { 17.0f, 18.0f, 12.0f },
                    Case { 10.0f, 15.0f, 4.0f } })
    {
        DynamicsAutoFixture f;
        auto summary = loudDenseSpeech();
        summary.crestMean = c.crestMean;
        summary.maxCrestDb = c.maxCrest;
        const auto result = f.decide (summary);
        ASSERT_TRUE (result.has_value());
        EXPECT_EQ (result->peakRatio, c.ratio) << "crest " << c.crestMean << " max " << c.maxCrest;
    }
}

TEST (DynamicsAuto, TargetsWithinToleranceKeepTheCurrentValue)
{
    DynamicsAutoFixture f;
    const auto fresh = f.decide (loudDenseSpeech());
    ASSERT_TRUE (fresh.has_value());

    // Each parameter is moved a small way off its fresh target (+0.03 level, -5 ms peak release,
    // +55 ms level release), and decide must return the current values unchanged.
    f.fixture.setParameter ("level", fresh->level + 0.03f);
    f.fixture.setParameter ("peakReleaseMs", fresh->peakReleaseMs - 5.0f);
    f.fixture.setParameter ("levelReleaseMs", fresh->levelReleaseMs + 55.0f);
    const auto kept = f.decide (loudDenseSpeech());
    ASSERT_TRUE (kept.has_value());
    EXPECT_NEAR (kept->level, f.plain ("level"), 1.0e-5f);
    EXPECT_NEAR (kept->peakReleaseMs, f.plain ("peakReleaseMs"), 1.0e-3f);
    EXPECT_NEAR (kept->levelReleaseMs, f.plain ("levelReleaseMs"), 1.0e-3f);
}

TEST (DynamicsAuto, ApplySwitchesDynamicsOnAndWritesTheStages)
{
    DynamicsAutoFixture f;
    // Both switches start off, so the test can show that apply turns them on.
    f.fixture.setParameter ("dynamicsOn", 0.0f);
    f.fixture.setParameter ("dynAutoGain", 0.0f);
    const auto result = f.decide (loudDenseSpeech());
    ASSERT_TRUE (result.has_value());
    dynamicsauto::apply (*result, f.fixture.parameters());

    EXPECT_GE (f.plain ("dynamicsOn"), 0.5f);
    EXPECT_GE (f.plain ("dynAutoGain"), 0.5f);
    // apply also sets dynStyle to 0.
    EXPECT_NEAR (f.plain ("dynStyle"), 0.0f, 1.0e-4f);
    EXPECT_NEAR (f.plain ("peak"), result->peak, 2.0e-3f);
    EXPECT_NEAR (f.plain ("level"), result->level, 2.0e-3f);
    EXPECT_NEAR (f.plain ("peakRatio"), result->peakRatio, 0.05f);
    EXPECT_NEAR (f.plain ("levelReleaseMs"), result->levelReleaseMs, 1.0f);
    EXPECT_NEAR (f.plain ("dynMix"), result->mix, 2.0e-3f);
}
} // namespace
} // namespace dynamicsautotest
