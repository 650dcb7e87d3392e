/*
 * Tests tapeauto's decide and apply against listen statistics made from a ListenSummary by
 * statsFrom. decide returns nothing when held ticks, voiced ticks or weight fall short; otherwise
 * it returns a tape speed index and small amounts, and keeps a current value that lies close
 * enough to the new one. apply must write only the settings that decide chose. TapeAutoFixture
 * zeroes four tape parameters first, so "current value" comparisons start from 0.
 */
#include "gui/sections/TapeAuto.h"
#include "gui/support/GuiTestSupport.h"
#include "AutoVoiceStatsFixture.h"

#include <gtest/gtest.h>

#include <map>

namespace tapeautotest
{
namespace
{
using sectiontest::ListenSummary;
using sectiontest::statsFrom;

struct TapeAutoFixture
{
    TapeAutoFixture()
    {
        // Saturation, tone, wow and flutter (tapeVibe) start at 0, which is why a decided flutter
        // of 0.001 is kept at 0.
        for (auto* id : { "tapeSat", "tapeTone", "tapeWow", "tapeVibe" })
            fixture.setParameter (id, 0.0f);
    }

    std::map<juce::String, float> allValues()
    {
        std::map<juce::String, float> values;
        // Records the normalised value of every ranged parameter under its ID, so the apply test
        // can compare every parameter before and after.
        for (auto* p : static_cast<juce::AudioProcessor&> (fixture.processor).getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                values[ranged->paramID] = ranged->getValue();
        return values;
    }

    float plain (const char* id)
    {
        auto* p = fixture.parameters().getParameter (id);
        return p->convertFrom0to1 (p->getValue());
    }

    guitest::GuiFixture fixture;
};

// A quiet, steady voice with few voiced ticks.
ListenSummary quietVoice() { return { -45.0f, 3.0f, -25.0f, 10.0f, 8, 20 }; }

TEST (TapeAuto, TooLittleVoiceGivesNoResult)
{
    struct Case { const char* name; int held; int voiced; float weight; };
    // Each case lowers one field of a summary that otherwise has 20 held ticks, 10 voiced ticks
    // and weight 5.
    for (auto c : { Case { "17 held ticks", 17, 10, 5.0f }, Case { "7 voiced ticks", 20, 7, 5.0f },
                    Case { "weight 2.9", 20, 10, 2.9f } })
    {
        TapeAutoFixture f;
        auto summary = quietVoice();
        summary.held = c.held;
        summary.voiced = c.voiced;
        summary.weight = c.weight;
        EXPECT_FALSE (tapeauto::decide (statsFrom (summary), f.fixture.parameters()).has_value()) << c.name;
    }
}

TEST (TapeAuto, QuietSteadyVoiceChoosesFifteenIpsAndSmallAmounts)
{
    TapeAutoFixture f;
    const auto result = tapeauto::decide (statsFrom (quietVoice()), f.fixture.parameters());
    ASSERT_TRUE (result.has_value());
    EXPECT_EQ (result->speedIndex, 1);
    EXPECT_NEAR (result->saturation, 0.09f, 1.0e-5f);
    EXPECT_NEAR (result->tone, 0.03f, 1.0e-5f);
    EXPECT_NEAR (result->wow, 0.003f, 1.0e-6f);
    EXPECT_NEAR (result->flutter, 0.0f, 1.0e-6f) << "0.001 lies within the tolerance of the current 0";
}

TEST (TapeAuto, LouderVoiceChoosesThirtyIps)
{
    TapeAutoFixture f;
    const auto result = tapeauto::decide (statsFrom ({ -20.0f, 6.0f, -6.0f, 14.0f, 30, 40 }), f.fixture.parameters());
    ASSERT_TRUE (result.has_value());
    EXPECT_EQ (result->speedIndex, 2);
    EXPECT_NEAR (result->saturation, 0.08f, 1.0e-5f);
    EXPECT_NEAR (result->tone, 0.02f, 1.0e-5f);
    EXPECT_NEAR (result->wow, 0.002f, 1.0e-6f);
    EXPECT_NEAR (result->flutter, 0.002f, 1.0e-6f);
}

TEST (TapeAuto, CurrentValueWithinToleranceIsKept)
{
    TapeAutoFixture f;
    // 0.10 is near the 0.09 that a zero start gives, so decide keeps 0.10.
    f.fixture.setParameter ("tapeSat", 0.10f);
    const auto result = tapeauto::decide (statsFrom (quietVoice()), f.fixture.parameters());
    ASSERT_TRUE (result.has_value());
    EXPECT_NEAR (result->saturation, 0.10f, 1.0e-5f);
}

TEST (TapeAuto, ApplyWritesOnlyTheTapeSettingsItChose)
{
    TapeAutoFixture f;
    // Mode starts at 0, so apply's switch to speed index 1 appears among the changed parameters.
    f.fixture.setParameter ("tapeMode", 0.0f);
    const auto before = f.allValues();
    const auto result = tapeauto::decide (statsFrom (quietVoice()), f.fixture.parameters());
    ASSERT_TRUE (result.has_value());
    tapeauto::apply (*result, f.fixture.parameters());

    const auto after = f.allValues();
    std::vector<juce::String> changed;
    // std::map iterates in ID order, so the collected IDs come out sorted, which is the order of
    // the expected list.
    for (const auto& [id, value] : after)
        if (std::abs (before.at (id) - value) > 1.0e-6f)
            changed.push_back (id);
    EXPECT_EQ (changed, (std::vector<juce::String> { "tapeMode", "tapeOn", "tapeSat", "tapeTone", "tapeWow" }))
        << "PUSH, BIAS, BUMP and an unchanged flutter are never written";
    EXPECT_NEAR (f.plain ("tapeSat"), 0.09f, 1.0e-4f);
    EXPECT_NEAR (f.plain ("tapeWow"), 0.003f, 1.0e-4f);
    EXPECT_NEAR (f.plain ("tapeMode"), 1.0f, 1.0e-4f);
    EXPECT_GE (f.plain ("tapeOn"), 0.5f);
}
} // namespace
} // namespace tapeautotest
