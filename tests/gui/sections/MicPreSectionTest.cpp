/*
 * Tests the mic-pre card against the real parameter tree. A table of control events checks the
 * parameter each control writes and the focus event it posts. The auto-settings logic is tested on
 * its own through chooseAutoSettings and quantizeAutoTarget, and then through the start/finish
 * listen cycle. Further tests cover a powered-off card and an emptied dropdown. MicPreCard gives
 * each test a fresh powered card and a FocusLog of what the card posts, so no parameter value or
 * logged event carries from one test to the next. voiceWith builds statistics whose weighted means
 * and spread come out as requested.
 */
#include "gui/sections/MicPreSection.h"
#include "gui/sections/SectionTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace micpresectiontest
{
namespace
{
// fixture is declared before card, so the parameters exist when the card is built from them, and
// it is destroyed after the card.
struct MicPreCard
{
    MicPreCard()
    {
        // Members are built before this body runs, so the card already exists; it learns that
        // micPreOn is 1 through the parameter change and the pump below.
        fixture.setParameter ("micPreOn", 1.0f);
        card.setLookAndFeel (&fixture.lookAndFeel);
        card.setSize (200, 170);
        // Messages queued by the power change and the resize run before the log is attached, so
        // the log holds only what the test itself causes.
        guitest::pumpMessages();
        focus.attach (card);
    }
    // Clears the card's look-and-feel pointer before the card is torn down, so the card never
    // points into a fixture member during destruction.
    ~MicPreCard() { card.setLookAndFeel (nullptr); }

    float value (const char* id) { return sectiontest::plainValue (fixture.parameters(), id); }

    guitest::GuiFixture fixture;
    MicPreSection card { fixture.parameters() };
    sectiontest::FocusLog focus;
};

// One row of the control table: act drives a control as a user would, parameterId and
// expectedValue give the plain value it must leave, and a null focusText skips the focus-event
// check.
struct EventCase
{
    const char* name;
    std::function<void (MicPreCard&)> act;
    const char* parameterId;
    float expectedValue;
    const char* focusText;
    float focusNorm;
};

// Dropdown ids start at 1 while the parameter holds the choice index, so selecting id 3 writes 2.
// The AutoChip row expects micPreOn to still read 1, the value the card was built with.
const std::vector<EventCase> eventCases {
    { "DriveKnob", [] (MicPreCard& c) { c.card.driveKnob.setValue (0.25); }, "micPreDrive", 0.25f, "DRIVE 25%", 0.25f },
    { "MixKnob", [] (MicPreCard& c) { c.card.mixKnob.setValue (0.4); }, "micPreMix", 0.4f, "MIX 40%", 0.4f },
    { "TypeDropdown", [] (MicPreCard& c) { c.card.typeDropdown.setSelectedId (3); }, "micPreType", 2.0f, nullptr, 0.0f },
    { "FocusDropdown", [] (MicPreCard& c) { c.card.focusDropdown.setSelectedId (3); }, "micPreMode", 2.0f, nullptr, 0.0f },
    { "AutoChip", [] (MicPreCard& c) { c.card.autoChip.triggerClick(); }, "micPreOn", 1.0f, "AUTO LISTEN", 0.35f },
};

class MicPreEventTable : public ::testing::TestWithParam<EventCase> {};

TEST_P (MicPreEventTable, WritesItsParameterAndPostsItsFocusEvent)
{
    const auto& testCase = GetParam();
    MicPreCard c;
    testCase.act (c);
    // Lets the notifications queued by the control reach the parameter and the log before anything
    // is checked.
    guitest::pumpMessages();

    EXPECT_NEAR (c.value (testCase.parameterId), testCase.expectedValue, 1.0e-3f);
    if (testCase.focusText != nullptr)
    {
        const auto* event = c.focus.find (testCase.focusText);
        ASSERT_NE (event, nullptr);
        EXPECT_EQ (event->kind, 7);
        EXPECT_EQ (event->section, "MIC PRE");
        EXPECT_NEAR (event->norm, testCase.focusNorm, 1.0e-3f);
    }
    // Every row except AutoChip must leave a summary as its last event, with norm max(mix, 0.2) *
    // drive. For example, mix 0.1 and drive 0.5 give 0.2 * 0.5 = 0.1, so a mix below 0.2 counts as
    // 0.2.
    if (testCase.name != juce::String ("AutoChip"))
    {
        const auto expected = "MIC PRE: " + c.card.typeDropdown.getText() + " / HARMONICS: " + c.card.focusDropdown.getText();
        ASSERT_NE (c.focus.last(), nullptr);
        EXPECT_EQ (c.focus.last()->text, expected);
        const float mix = (float) c.card.mixKnob.getValue(), drive = (float) c.card.driveKnob.getValue();
        EXPECT_NEAR (c.focus.last()->norm, std::max (mix, 0.2f) * drive, 1.0e-4f);
    }
}

INSTANTIATE_TEST_SUITE_P (Controls, MicPreEventTable, ::testing::ValuesIn (eventCases),
                          sectiontest::CaseName());

// Statistics of voiced readings with the given weighted means.
AutoVoiceStats voiceWith (float meanLevel, float levelSpread, float meanPeak, float meanCrest, float maxCrest, float voicedRatio)
{
    AutoVoiceStats s;
    s.countedFrames = 100;
    // Frames are counted out of 100, so a ratio of 0.7 gives 70 voiced frames.
    s.voicedFrames = juce::roundToInt (voicedRatio * 100.0f);
    // With weightSum 20, each mean is its sum divided by 20. levelSquareSum is chosen so the
    // weighted variance is levelSpread squared: mean -4 and spread 2 give 20 * (16 + 4) = 400, and
    // 400 / 20 - 16 = 4.
    s.weightSum = 20.0f;
    s.levelSum = 20.0f * meanLevel;
    s.levelSquareSum = 20.0f * (meanLevel * meanLevel + levelSpread * levelSpread);
    s.peakSum = 20.0f * meanPeak;
    s.crestSum = 20.0f * meanCrest;
    s.maxCrestDb = maxCrest;
    return s;
}

struct ChoiceCase
{
    const char* name;
    AutoVoiceStats stats;
    int type, focus;
};

class MicPreAutoChoice : public ::testing::TestWithParam<ChoiceCase> {};

// Besides the type and focus from the row, every choice must keep its drive target within 0.06 to
// 0.16 and its mix target within 0.38 to 0.55.
TEST_P (MicPreAutoChoice, PicksTypeAndFocusFromTheVoice)
{
    const auto& testCase = GetParam();
    const auto choice = MicPreSection::chooseAutoSettings (testCase.stats);
    EXPECT_EQ (choice.type, testCase.type);
    EXPECT_EQ (choice.focus, testCase.focus);
    EXPECT_GE (choice.driveTarget, 0.06f);
    EXPECT_LE (choice.driveTarget, 0.16f);
    EXPECT_GE (choice.mixTarget, 0.38f);
    EXPECT_LE (choice.mixTarget, 0.55f);
}

INSTANTIATE_TEST_SUITE_P (Voices, MicPreAutoChoice, ::testing::Values (
    ChoiceCase { "MeanCrest15IsTransformer", voiceWith (-4.0f, 2.0f, -1.0f, 15.0f, 16.0f, 0.7f), 1, 1 },
    ChoiceCase { "OneCrestOf19IsTransformer", voiceWith (-40.0f, 2.0f, -30.0f, 10.0f, 19.0f, 0.3f), 1, 0 },
    ChoiceCase { "LoudDenseIsSolidStateHigh", voiceWith (-11.0f, 2.0f, -1.0f, 10.0f, 18.0f, 0.7f), 2, 2 },
    ChoiceCase { "ModerateVoiceIsTubeFull", voiceWith (-28.0f, 3.0f, -14.0f, 13.0f, 17.0f, 0.5f), 0, 1 }),
    sectiontest::CaseName());

TEST (MicPreAutoChoice, TargetsFollowTheFormulas)
{
    const auto s = voiceWith (-28.0f, 5.5f, -14.0f, 13.0f, 17.0f, 0.5f);
    // These are the terms the test expects this voice to yield. With them, drive = 0.09 + 0.04 *
    // 4/11 - 0 - 0.02 * 0.25 ≈ 0.0995 and mix = 0.45 + 0.035 * 0.3 - 0 - 0.02 * 0.25 = 0.4555.
    const float crest = 4.0f / 11.0f, hot = 0.0f, dense = 0.3f, dynamic = 2.0f * 0.125f;
    const auto choice = MicPreSection::chooseAutoSettings (s);
    EXPECT_NEAR (choice.driveTarget, 0.09f + 0.04f * crest - 0.035f * hot - 0.02f * dynamic, 1.0e-4f);
    EXPECT_NEAR (choice.mixTarget, 0.45f + 0.035f * dense - 0.03f * hot - 0.02f * dynamic, 1.0e-4f);
}

TEST (MicPreAuto, QuantisedTargetsKeepNearbyUserValues)
{
    MicPreCard c;
    c.fixture.setParameter ("micPreDrive", 0.11f);
    // Drive is stored at 0.11. A target of 0.121 lies 0.011 away and the stored 0.11 comes back;
    // 0.139 lies 0.029 away and 0.14, a multiple of 0.02, comes back. An id with no parameter
    // yields 0.
    EXPECT_NEAR (c.card.quantizeAutoTarget ("micPreDrive", 0.121f, 0.02f, 0.025f), 0.11f, 1.0e-4f);
    EXPECT_NEAR (c.card.quantizeAutoTarget ("micPreDrive", 0.139f, 0.02f, 0.025f), 0.14f, 1.0e-4f);
    EXPECT_NEAR (c.card.quantizeAutoTarget ("noSuchParameter", 0.011f, 0.02f, 0.025f), 0.0f, 1.0e-4f);
}

TEST (MicPreAuto, FinishSwitchesTheSectionOnAndWritesTheChoice)
{
    MicPreCard c;
    c.fixture.setParameter ("micPreOn", 0.0f);
    std::vector<bool> finished;
    c.card.onAutoFinished = [&] (bool applied) { finished.push_back (applied); };

    c.card.startMicPreAuto();
    // The stats are written between start and finish, as a listen would build them. Finishing must
    // switch the section on, write type 2 and mode 2, report true exactly once and leave listening
    // off.
    c.card.stats = voiceWith (-11.0f, 2.0f, -1.0f, 10.0f, 18.0f, 0.7f);
    c.card.finishMicPreAuto();
    guitest::pumpMessages();

    EXPECT_FLOAT_EQ (c.value ("micPreOn"), 1.0f);
    EXPECT_FLOAT_EQ (c.value ("micPreType"), 2.0f);
    EXPECT_FLOAT_EQ (c.value ("micPreMode"), 2.0f);
    EXPECT_NE (c.focus.find ("AUTO MIC PRE"), nullptr);
    EXPECT_EQ (finished, std::vector<bool> { true });
    EXPECT_FALSE (c.card.listening);
}

TEST (MicPreAuto, TooLittleVoiceWritesNothing)
{
    struct Shortfall { const char* name; int counted, voiced; float weight; };
    // Each row lowers one quantity (counted frames to 17, voiced frames to 7, or the weight sum to
    // 2.9) while the other two keep values the test treats as enough. Each row gets a fresh card,
    // so callbacks and events from one row never mix with another.
    for (const auto& shortfall : { Shortfall { "counted", 17, 10, 5.0f }, Shortfall { "voiced", 30, 7, 5.0f },
                                   Shortfall { "weight", 30, 10, 2.9f } })
    {
        MicPreCard c;
        const float driveBefore = c.value ("micPreDrive");
        std::vector<bool> finished;
        c.card.onAutoFinished = [&] (bool applied) { finished.push_back (applied); };
        c.card.startMicPreAuto();
        c.card.stats = voiceWith (-11.0f, 2.0f, -1.0f, 10.0f, 18.0f, 0.7f);
        c.card.stats.countedFrames = shortfall.counted;
        c.card.stats.voicedFrames = shortfall.voiced;
        c.card.stats.weightSum = shortfall.weight;
        c.card.finishMicPreAuto();

        // A refused finish reports false once, posts AUTO NEEDS VOICE as its last event and leaves
        // drive where it was.
        EXPECT_EQ (finished, std::vector<bool> { false }) << shortfall.name;
        EXPECT_EQ (c.focus.last()->text, "AUTO NEEDS VOICE") << shortfall.name;
        EXPECT_FLOAT_EQ (c.value ("micPreDrive"), driveBefore) << shortfall.name;
    }
}

TEST (MicPrePower, OffCardPostsNoTypeTextAndKeepsAutoEnabled)
{
    MicPreCard c;
    c.fixture.setParameter ("micPreOn", 0.0f);
    guitest::pumpMessages();
    // Drops the events caused by powering off, so only the knob turn below is examined.
    c.focus.events.clear();

    c.card.driveKnob.setValue (0.3);
    // An off card posts no type summary for a knob turn. The auto chip stays usable while the type
    // dropdown and the auto-gain chip are disabled.
    EXPECT_FALSE (c.focus.anyStartingWith ("MIC PRE: "));
    EXPECT_TRUE (c.card.autoChip.isEnabled());
    EXPECT_FALSE (c.card.typeDropdown.isEnabled());
    EXPECT_FALSE (c.card.autoGainChip.isEnabled());
}

TEST (MicPreDropdowns, EmptySelectionFallsBackToTheFirstItem)
{
    MicPreCard c;
    // Id 0 clears the selection. The synchronous notification lets the card fall back to item 1
    // before the check runs.
    c.card.typeDropdown.setSelectedId (0, juce::sendNotificationSync);
    EXPECT_EQ (c.card.typeDropdown.getSelectedId(), 1);
}
} // namespace
} // namespace micpresectiontest
