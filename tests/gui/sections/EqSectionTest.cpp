/*
 * Tests for the EQ card in its three modes (tone, cleanup and colour). EqCard sets eqMode before
 * creating the section, so the card is built in the mode under test. It also counts curve
 * refreshes and records which auto request each chip click routes to. The knob table turns each
 * knob and checks the parameter, the focus event, the shaded band and the value text. Other tests
 * cover text rounding, which controls each mode shows, auto routing, the power state, size floors
 * and the curve record built from the card.
 */
#include "gui/sections/EqSection.h"
#include "gui/sections/SectionTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

#include <functional>

namespace eqsectiontest
{
namespace
{
struct EqCard
{
    explicit EqCard (int mode = 1)
    {
        // Mode ids start at 1 and the parameter at 0, so EqCard(2) stores eqMode 1.0, the cleanup
        // mode.
        fixture.setParameter ("eqMode", (float) (mode - 1));
        // The section is created only after eqMode is set, which is why it is held through a
        // pointer instead of as a plain member.
        card = std::make_unique<EqSection> (fixture.parameters());
        card->setLookAndFeel (&fixture.lookAndFeel);
        card->setSize (300, 170);
        guitest::pumpMessages();
        focus.attach (*card);
        // These callbacks are set after the focus log is attached, and all three auto routes write
        // into one list, so a single check shows which route fired.
        card->onEqCurveChanged = [this] { ++curveChanges; };
        card->onEqAutoRequested = [this] { autoRequests.add ("tone"); };
        card->onCleanupAutoRequested = [this] { autoRequests.add ("cleanup"); };
        card->onColourAutoRequested = [this] { autoRequests.add ("colour"); };
    }
    ~EqCard() { card->setLookAndFeel (nullptr); }

    float value (const char* id) { return sectiontest::plainValue (fixture.parameters(), id); }

    guitest::GuiFixture fixture;
    std::unique_ptr<EqSection> card;
    sectiontest::FocusLog focus;
    int curveChanges = 0;
    juce::StringArray autoRequests;
};

struct KnobCase
{
    const char* name;
    int knob;
    double value;
    const char* parameterId;
    int focusKind;
    const char* focusText;
    float focusNorm;
    const char* valueText;
    float bandCentreHz = 0.0f; // the read-out's band, centred (geometrically) here; 0: none
};

// Fixed centres that each test writes into the card, so the expected band centres are known.
// 447.2136 Hz in the table is their geometric mean, sqrt(250 × 800).
constexpr float mudHz = 250.0f, boxHz = 800.0f;

// ClarityCut uses -1 for bandCentreHz to mean that its centre is read from the clarityHz
// parameter. The gain knobs show 12 dB per unit, so -0.5 reads -6.0 dB with norm (v + 1) / 2 =
// 0.25.
const std::vector<KnobCase> knobCases {
    { "BodyZero", EqSection::body, 0.0, "body", 4, "BODY +0.0 dB", 0.5f, "0.0 dB" },
    { "ClarityCut", EqSection::clarity, -0.5, "clarity", 3, "CLARITY -6.0 dB", 0.25f, "-6.0 dB", -1.0f },
    { "AirBoost", EqSection::air, 0.25, "air", 5, "AIR +3.0 dB", 0.625f, "+3.0 dB" },
    { "MudQuarter", EqSection::mud, 0.25, "mud", 3, "MUD 25%", 0.25f, "15.0 dB", mudHz },
    { "BoxFull", EqSection::box, 1.0, "box", 3, "BOX 100%", 1.0f, "30.0 dB", boxHz },
    { "TuneNegative", EqSection::tune, -0.4, "cleanupTune", 3, "TUNE -40%", 0.0f, "-40%", 447.2136f },
    { "QLowest", EqSection::q, 0.4, "cleanupQ", 3, "Q 0.40", 0.0f, "Q 0.40", 447.2136f },
    { "QHighest", EqSection::q, 3.5, "cleanupQ", 3, "Q 3.50", 1.0f, "Q 3.50", 447.2136f },
    { "Warmth", EqSection::warmth, 0.35, "eqColourWarmth", 5, "WARMTH 35%", 0.35f, "35%" },
    { "Silk", EqSection::silk, 0.8, "eqColourSilk", 5, "SILK 80%", 0.8f, "80%" },
};

class EqEventTable : public ::testing::TestWithParam<KnobCase> {};

TEST_P (EqEventTable, WritesItsParameterAndPostsItsFocusEvent)
{
    const auto& testCase = GetParam();
    EqCard c;
    if (testCase.knob == EqSection::body)
        {
        c.card->knob (EqSection::body).setValue (0.3); // move away first so 0 is a change
        guitest::pumpMessages();
    }

    c.card->mudCentreHz = mudHz;
    c.card->boxCentreHz = boxHz;
    // The logs are cleared after the setup moves, so only the case's own change is checked.
    c.focus.events.clear();
    c.curveChanges = 0;
    c.card->knob (testCase.knob).setValue (testCase.value);
    guitest::pumpMessages();

    EXPECT_NEAR (c.value (testCase.parameterId), (float) testCase.value, 1.0e-3f);
    ASSERT_NE (c.focus.last(), nullptr);
    EXPECT_EQ (c.focus.last()->kind, testCase.focusKind);
    EXPECT_EQ (c.focus.last()->text, testCase.focusText);
    EXPECT_EQ (c.focus.last()->section, "EQ");
    EXPECT_NEAR (c.focus.last()->norm, testCase.focusNorm, 1.0e-4f);

    // The scope shades a band only between two edges above 0 Hz.
    const auto low = c.focus.last()->bandLowHz, high = c.focus.last()->bandHighHz;
    if (testCase.bandCentreHz == 0.0f)
    {
        EXPECT_EQ (low, 0.0f);
        EXPECT_EQ (high, 0.0f);
    }
    else
    {
        // A negative centre in the table selects the live clarity frequency instead of a fixed
        // one.
        const auto centre = testCase.bandCentreHz > 0.0f ? testCase.bandCentreHz : c.value ("clarityHz");
        EXPECT_GT (low, 20.0f);
        // The upper edge must be more than 1.2 times the lower edge, so a band with some width is
        // shaded.
        EXPECT_GT (high, low * 1.2f) << "a band, not a line";
        // The band centres geometrically on its target: sqrt(low × high) must be within 1% of the
        // centre.
        EXPECT_NEAR (std::sqrt (low * high), centre, centre * 0.01f);
    }
    EXPECT_EQ (c.card->knob (testCase.knob).getTextFromValue (testCase.value), testCase.valueText);
    EXPECT_GE (c.curveChanges, 1);
}

INSTANTIATE_TEST_SUITE_P (Knobs, EqEventTable, ::testing::ValuesIn (knobCases),
                          sectiontest::CaseName());

TEST (EqValueTexts, ThresholdsRoundAsShown)
{
    // With 12 dB per unit, gainText turns 0.004 into 0.048 dB, which shows as 0.0, and 0.005 into
    // 0.06 dB, which rounds to +0.1. tuneText keeps every digit it is given, so 0.123456 shows as
    // +12.3456%.
    const std::vector<std::tuple<juce::String (*) (double), double, const char*>> cases {
        { &EqSection::gainText, 0.004, "0.0 dB" }, { &EqSection::gainText, 0.005, "+0.1 dB" },
        { &EqSection::depthText, 0.0009, "Off" }, { &EqSection::tuneText, 0.005, "0" },
        { &EqSection::tuneText, 0.25, "+25%" }, { &EqSection::tuneText, 0.123456, "+12.3456%" },
        { &EqSection::qText, 1.0, "Q 1.00" }, { &EqSection::colourText, 0.0005, "Off" },
        { &EqSection::colourText, 1.0, "100%" } };
    for (const auto& [format, value, text] : cases)
        EXPECT_EQ (format (value), text) << value;
}

struct ModeCase
{
    const char* name;
    int modeId;
    std::vector<int> shownKnobs;
    bool delta, character;
    const char* autoTarget;
};

class EqModes : public ::testing::TestWithParam<ModeCase> {};

TEST_P (EqModes, ShowTheirControlsAndRouteAuto)
{
    const auto& m = GetParam();
    EqCard c (m.modeId);
    // A knob and its caption must be visible only if they are in the mode's list, and a shown knob
    // must also have been given a width.
    for (int i = 0; i < EqSection::knobCount; ++i)
    {
        const bool shown = std::find (m.shownKnobs.begin(), m.shownKnobs.end(), i) != m.shownKnobs.end();
        EXPECT_EQ (c.card->knob (i).isVisible(), shown) << i;
        EXPECT_EQ (c.card->caption (i).isVisible(), shown) << i;
        if (shown)
        {
            EXPECT_GT (c.card->knob (i).getWidth(), 0) << i;
        }
    }
    EXPECT_EQ (c.card->deltaChip.isVisible(), m.delta);
    EXPECT_EQ (c.card->characterBox.isVisible(), m.character);
    // The range box stays hidden in every mode, while the auto chip is shown in all of them.
    EXPECT_FALSE (c.card->rangeBox.isVisible());
    EXPECT_TRUE (c.card->autoChip.isVisible());

    c.card->autoChip.triggerClick();
    guitest::pumpMessages();
    // Each mode's auto click must produce exactly one request, sent to that mode's own handler.
    EXPECT_EQ (c.autoRequests, juce::StringArray (m.autoTarget));
}

INSTANTIATE_TEST_SUITE_P (Modes, EqModes, ::testing::Values (
    ModeCase { "Tone", 1, { EqSection::body, EqSection::clarity, EqSection::air }, false, false, "tone" },
    ModeCase { "Cleanup", 2, { EqSection::mud, EqSection::box, EqSection::tune, EqSection::q }, true, false, "cleanup" },
    ModeCase { "Colour", 3, { EqSection::warmth, EqSection::honey, EqSection::bite, EqSection::silk }, false, true, "colour" }),
    sectiontest::CaseName());

TEST (EqModes, SwitchingByDropdownWritesModeAndRefreshesTheCurveOnce)
{
    EqCard c;
    c.curveChanges = 0;
    // Choosing id 3 synchronously must store eqMode 2.0, swap the visible knobs, and refresh the
    // curve exactly once rather than once per changed control.
    c.card->modeBox.setSelectedId (3, juce::sendNotificationSync);
    guitest::pumpMessages();
    EXPECT_FLOAT_EQ (c.value ("eqMode"), 2.0f);
    EXPECT_TRUE (c.card->knob (EqSection::warmth).isVisible());
    EXPECT_FALSE (c.card->knob (EqSection::body).isVisible());
    EXPECT_EQ (c.curveChanges, 1);
}

TEST (EqModes, HostModeChangeRelaysOutOnALaterTurn)
{
    EqCard c;
    // A host-side mode change is applied only after a pump, not within the parameter write.
    c.fixture.setParameter ("eqMode", 1.0f);
    guitest::pumpMessages();
    EXPECT_TRUE (c.card->knob (EqSection::mud).isVisible());
    EXPECT_FALSE (c.card->knob (EqSection::body).isVisible());
}

TEST (EqAuto, IgnoredWhileRunningAndNoSelectionGoesToCleanup)
{
    EqCard c;
    // While auto is running, the chip shows the given text and is lit, and clicking it sends no
    // request.
    c.card->setAutoRunning (true, "READ");
    EXPECT_EQ (c.card->autoChip.getButtonText(), "READ");
    EXPECT_TRUE (c.card->autoChip.getToggleState());
    c.card->autoChip.triggerClick();
    guitest::pumpMessages();
    EXPECT_TRUE (c.autoRequests.isEmpty());

    c.card->setAutoRunning (false, "READ");
    EXPECT_EQ (c.card->autoChip.getButtonText(), "AUTO");
    EXPECT_FALSE (c.card->autoChip.getToggleState());

    // With no mode selected (id 0), an auto click falls back to the cleanup handler.
    c.card->modeBox.setSelectedId (0, juce::dontSendNotification);
    c.card->autoChip.triggerClick();
    guitest::pumpMessages();
    EXPECT_EQ (c.autoRequests, juce::StringArray ("cleanup"));
}

TEST (EqPower, OffKeepsOnlyTheAutoChipsUsable)
{
    EqCard c (2);
    c.fixture.setParameter ("eqOn", 0.0f);
    guitest::pumpMessages();
    // updatePowerState is called directly after the parameter write, so the enabled states are
    // known at this point. The auto chips stay usable while the EQ is off.
    c.card->updatePowerState();
    EXPECT_TRUE (c.card->autoChip.isEnabled());
    EXPECT_TRUE (c.card->autoGainChip.isEnabled());
    EXPECT_FALSE (c.card->deltaChip.isEnabled());
    EXPECT_FALSE (c.card->modeBox.isEnabled());
    EXPECT_FALSE (c.card->knob (EqSection::mud).isEnabled());
}

TEST (EqLayout, ShortCardUsesTheKnobSizeFloors)
{
    // 100 px tall: the tone knobs sit on their 30 px floor, the cleanup
    // knobs on their 34 px floor, so a shorter card changes neither.
    auto knobWidth = [] (int mode, int knobIndex, int height)
    {
        EqCard c (mode);
        c.card->setSize (300, height);
        return c.card->knob (knobIndex).getWidth();
    };
    EXPECT_EQ (knobWidth (1, EqSection::body, 100), knobWidth (1, EqSection::body, 80));
    EXPECT_EQ (knobWidth (2, EqSection::mud, 100), knobWidth (2, EqSection::mud, 80));
    // The cleanup floor is 4 px wider than the tone floor.
    EXPECT_EQ (knobWidth (2, EqSection::mud, 100) - knobWidth (1, EqSection::body, 100), 4);
    EXPECT_GT (knobWidth (1, EqSection::body, 300), knobWidth (1, EqSection::body, 100));
}

TEST (EqCurve, RecordTakesTheCardsControlsAndTheGivenCentres)
{
    EqCard c (2);
    c.card->knob (EqSection::body).setValue (0.5);
    c.card->knob (EqSection::mud).setValue (0.3);
    c.card->knob (EqSection::tune).setValue (-0.2);
    c.card->rangeBox.setSelectedId (4, juce::sendNotificationSync);
    guitest::pumpMessages();

    // The filter frequencies, clarityHz and the Q values come from the arguments, while the gains,
    // amounts and mode flags are read from the card's controls.
    const auto state = c.card->makeEqCurveState (80.0f, 12000.0f, 120.0f, 2500.0f, 9000.0f, 1.2f, 0.8f, 0.6f);
    EXPECT_EQ (state.on, c.value ("eqOn") >= 0.5f);
    EXPECT_FLOAT_EQ (state.hpfHz, 80.0f);
    EXPECT_FLOAT_EQ (state.lpfHz, 12000.0f);
    // The body knob at 0.5 becomes 6 dB, at 12 dB per unit.
    EXPECT_NEAR (state.bodyGainDb, 6.0f, 1.0e-3f);
    EXPECT_FLOAT_EQ (state.clarityHz, 2500.0f);
    EXPECT_FLOAT_EQ (state.airQ, 0.6f);
    EXPECT_TRUE (state.cleanupMode);
    EXPECT_FALSE (state.colourMode);
    EXPECT_NEAR (state.mudAmount, 0.3f, 1.0e-3f);
    EXPECT_NEAR (state.cleanupTune, -0.2f, 1.0e-3f);
    // Range id 4, selected above, becomes a voice range of 1.0.
    EXPECT_FLOAT_EQ (state.voiceRange, 1.0f);
    EXPECT_FLOAT_EQ (state.mudHz, 250.0f); // left to the caller
}
} // namespace
} // namespace eqsectiontest
