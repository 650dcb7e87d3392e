/*
 * Tests the CLEAN card against a GUI fixture's parameter set. It covers knob moves that write
 * parameters and post focus events, the lock flags that follow mode, tool and analysis state, the
 * gate AUTO chip, amount snapping, the bypassed power state and how the lock overlay draws. Each
 * test builds a CleanCard, which wires the room and noise analyzers in as status sources and
 * attaches a focus log. The test then changes analyzer states or parameters, pumps the message
 * loop and reads the section's public flags and components. Table rows carry their own names,
 * which sectiontest::CaseName turns into test names.
 */
#include "analysis/BreathAnalyzer.h"
#include "analysis/NoiseAnalyzer.h"
#include "analysis/RoomAnalyzer.h"
#include "gui/sections/CleanSection.h"
#include "gui/sections/SectionTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace cleansectiontest
{
namespace
{
// Owns everything one test needs. Members are destroyed in reverse order, so the focus log and the
// card go before the analyzers the card points at and before the fixture whose parameters built
// it.
struct CleanCard
{
    CleanCard()
    {
        // These values are set before the section is constructed from fixture.parameters(), so the
        // card starts with Clean on, mode 1 and gate auto off.
        fixture.setParameter ("cleanOn", 1.0f);
        fixture.setParameter ("mode", 1.0f);
        fixture.setParameter ("cleanGateAuto", 0.0f);
        card = std::make_unique<CleanSection> (fixture.parameters());
        card->setLookAndFeel (&fixture.lookAndFeel);
        // The card holds raw pointers to these analyzers and does not own them. Tests change the
        // status states directly to drive the locks.
        card->roomStatus = &room;
        card->noiseStatus = &noise;
        card->setSize (300, 170);
        // Queued messages from building and sizing the card are handled before the log starts
        // listening.
        guitest::pumpMessages();
        focus.attach (*card);
    }
    // The look and feel belongs to the fixture, so the card drops it here, in the destructor body,
    // before any member is destroyed.
    ~CleanCard() { card->setLookAndFeel (nullptr); }

    void selectTool (int itemId)
    {
        // A synchronous notification runs the dropdown's change handling now. The pump that
        // follows drains anything it queues.
        card->toolDropdown.setSelectedId (itemId, juce::sendNotificationSync);
        guitest::pumpMessages();
    }

    float value (const char* id) { return sectiontest::plainValue (fixture.parameters(), id); }

    guitest::GuiFixture fixture;
    RoomAnalyzer room;
    NoiseAnalyzer noise;
    std::unique_ptr<CleanSection> card;
    sectiontest::FocusLog focus;
};

// One knob row holds the tool to select, the knob index to move, the value to set, the parameter
// expected to take it, and the focus kind and caption word expected in the posted event.
struct KnobCase
{
    const char* name;
    int toolId;
    int knob;
    double value;
    const char* parameterId;
    int focusKind;
    const char* captionWord;
};

// For example, GateAttack selects tool 1, sets gateAttack to 20 and expects cleanGateAttackMs near
// 20 and text starting with "ATTACK ".
const std::vector<KnobCase> knobCases {
    { "GateThreshold", 1, CleanSection::gateAmount, 0.4, "cleanGateAmount", 8, "THRESH" },
    { "GateAttack", 1, CleanSection::gateAttack, 20.0, "cleanGateAttackMs", 8, "ATTACK" },
    { "GateRelease", 1, CleanSection::gateRelease, 300.0, "cleanGateReleaseMs", 8, "RELEASE" },
    { "DeroomPresence", 2, CleanSection::deroomPresence, 0.6, "cleanDeroomPresence", 9, "PRESENCE" },
    { "DenoiseAmount", 3, CleanSection::denoiseAmount, 0.3, "cleanDenoiseAmount", 9, "AMOUNT" },
    { "ClickAmount", 4, CleanSection::clickAmount, 0.7, "cleanClickSensitivity", 9, "AMOUNT" },
};

class CleanEventTable : public ::testing::TestWithParam<KnobCase> {};

TEST_P (CleanEventTable, WritesItsParameterAndPostsItsFocusEvent)
{
    const auto& t = GetParam();
    CleanCard c;
    // Both analyzers report ready, so tools that depend on room or noise analysis are not locked
    // and their knobs accept the move.
    c.room.status.state = AnalysisStatus::ready;
    c.noise.status.state = AnalysisStatus::ready;
    c.selectTool (t.toolId);
    // The status states changed after construction, so the controls are refreshed by hand.
    c.card->updateToolControls();
    // Events from switching tools are dropped, so last() can only be the knob's event.
    c.focus.events.clear();

    auto& knob = c.card->knob (t.knob);
    knob.setValue (t.value);
    guitest::pumpMessages();

    // The tolerance scales with the value. For 300 ms it allows 0.3; for 0.4 it allows 1e-3.
    EXPECT_NEAR (c.value (t.parameterId), (float) t.value, 1.0e-3f * std::max (1.0f, (float) t.value));
    ASSERT_NE (c.focus.last(), nullptr);
    EXPECT_EQ (c.focus.last()->kind, t.focusKind);
    // The expected text is the caption word plus the knob's own text for its current value, so the
    // check follows whatever formatting the knob uses.
    EXPECT_EQ (c.focus.last()->text, juce::String (t.captionWord) + " " + knob.getTextFromValue (knob.getValue()));
    EXPECT_EQ (c.focus.last()->section, "CLEAN");
}

INSTANTIATE_TEST_SUITE_P (Knobs, CleanEventTable, ::testing::ValuesIn (knobCases), sectiontest::CaseName());

struct LockCase
{
    const char* name;
    bool live;
    int toolId;
    int roomState;
    bool cleanOn;
    bool postOnly, locked, running, firstKnobEnabled;
};

class CleanLocks : public ::testing::TestWithParam<LockCase> {};

TEST_P (CleanLocks, FollowModeToolAndAnalysis)
{
    const auto& t = GetParam();
    CleanCard c;
    c.room.status.state = t.roomState;
    // Mode 0 is the live case here and 1 the other.
    c.fixture.setParameter ("mode", t.live ? 0.0f : 1.0f);
    c.fixture.setParameter ("cleanOn", t.cleanOn ? 1.0f : 0.0f);
    guitest::pumpMessages();
    c.selectTool (t.toolId);

    EXPECT_EQ (c.card->postOnlyLocked, t.postOnly);
    EXPECT_EQ (c.card->analysisLocked, t.locked);
    EXPECT_EQ (c.card->analysisRunning, t.running);
    EXPECT_EQ (c.card->postBadge.isVisible(), t.postOnly);
    // Picks the first knob the chosen tool shows: tool 1 maps to gateAmount, 2 to deroomAmount,
    // and any other id (only 4 in the table) to clickAmount.
    const auto shownKnob = t.toolId == 1 ? CleanSection::gateAmount : t.toolId == 2 ? CleanSection::deroomAmount : CleanSection::clickAmount;
    EXPECT_EQ (c.card->knob (shownKnob).isEnabled(), t.firstKnobEnabled);
    // Whatever the lock state, all five tool entries stay selectable.
    for (int id = 1; id <= 5; ++id)
        EXPECT_TRUE (c.card->toolDropdown.isItemEnabled (id));
}

// Fields after the name are live, tool, room state, Clean on, then the expected postOnly, locked,
// running and first-knob-enabled. For example, DeroomWhileAnalysing expects locked and running
// with the knob disabled. OffLocksNothing sets no flag, but the knob is still disabled.
INSTANTIATE_TEST_SUITE_P (States, CleanLocks, ::testing::Values (
    LockCase { "GateInLiveIsFree", true, 1, 0, true, false, false, false, true },
    LockCase { "DeroomInLiveIsPostOnly", true, 2, 3, true, true, false, false, false },
    LockCase { "DeroomWithoutAnalysisWaitsForAuto", false, 2, 0, true, false, true, false, false },
    LockCase { "DeroomWhileAnalysing", false, 2, 2, true, false, true, true, false },
    LockCase { "DeroomReadyUnlocks", false, 2, 3, true, false, false, false, true },
    LockCase { "ClickNeedsNoAnalysis", false, 4, 0, true, false, false, false, true },
    LockCase { "OffLocksNothing", false, 2, 0, false, false, false, false, false }),
    sectiontest::CaseName());

TEST (CleanLocks, MissingStatusPointerReadsAsIdle)
{
    CleanCard c;
    c.selectTool (5); // De-Breath, no breath record handed over
    // With no status pointer for this tool, the state reads 0 and the tool counts as
    // analysis-locked.
    EXPECT_EQ (c.card->getToolAnalysisState (CleanSection::debreathTool), 0);
    EXPECT_TRUE (c.card->analysisLocked);
}

TEST (CleanGate, AutoDisablesAttackAndReleaseAndDimsTheirCaptions)
{
    CleanCard c;
    c.fixture.setParameter ("cleanGateAuto", 1.0f);
    // The chip is toggled without notifying its listeners, so only the parameter and toggle state
    // change and no start hook runs.
    c.card->gateAutoChip.setToggleState (true, juce::dontSendNotification);
    guitest::pumpMessages();

    EXPECT_TRUE (c.card->knob (CleanSection::gateAmount).isEnabled());
    EXPECT_FALSE (c.card->knob (CleanSection::gateAttack).isEnabled());
    EXPECT_FALSE (c.card->knob (CleanSection::gateRelease).isEnabled());
    // The two captions are expected to carry different fixed colours once auto is on.
    EXPECT_EQ (c.card->knobCaption2.findColour (juce::Label::textColourId), juce::Colour (0x59181a1cu));
    EXPECT_EQ (c.card->knobCaption1.findColour (juce::Label::textColourId), juce::Colour (0xf2181a1cu));
}

TEST (CleanGate, ChipClickLightsAndAsksTheEditor)
{
    CleanCard c;
    int starts = 0;
    c.card->onGateAutoStart = [&] { ++starts; };
    // One click must call the start hook once, light the chip and write cleanGateAuto as 1.
    c.card->gateAutoChip.triggerClick();
    guitest::pumpMessages();
    EXPECT_EQ (starts, 1);
    EXPECT_TRUE (c.card->gateAutoChip.getToggleState());
    EXPECT_FLOAT_EQ (c.value ("cleanGateAuto"), 1.0f);
}

TEST (CleanGate, ListeningShowsClampedProgressAndKeepsTheChipUsable)
{
    CleanCard c;
    // Progress is clamped at both ends: 0 shows as 0.01, 1 shows as 0.999, and 0.5 passes through
    // unchanged.
    for (const auto& [given, shown] : { std::pair { 0.0f, 0.01f }, std::pair { 0.5f, 0.5f }, std::pair { 1.0f, 0.999f } })
    {
        c.card->setGateAutoListening (true, given);
        EXPECT_FLOAT_EQ (c.card->gateAutoChip.getProgress(), shown) << given;
    }
    c.fixture.setParameter ("cleanOn", 0.0f);
    guitest::pumpMessages();
    c.card->setGateAutoListening (true, 0.5f);
    EXPECT_TRUE (c.card->gateAutoChip.isEnabled()); // a running listen keeps it enabled while Clean is off
    // When listening stops, progress resets to 0 and, with Clean off, the chip becomes disabled.
    c.card->setGateAutoListening (false, 0.5f);
    EXPECT_FLOAT_EQ (c.card->gateAutoChip.getProgress(), 0.0f);
    EXPECT_FALSE (c.card->gateAutoChip.isEnabled());
}

TEST (CleanKnobs, AmountDragEndSnapsTinyValuesToZero)
{
    // The snap limit lies between these two values: 0.0008 snaps to 0 and 0.0011 is kept.
    for (const auto& [value, expected] : { std::pair { 0.0008, 0.0 }, std::pair { 0.0011, 0.0011 } })
    {
        CleanCard c;
        c.noise.status.state = AnalysisStatus::ready;
        c.selectTool (3);
        auto& knob = c.card->knob (CleanSection::denoiseAmount);
        knob.setValue (value, juce::sendNotificationSync);
        // Called directly in place of a real mouse drag ending.
        c.card->snapAmountAfterDrag (knob);
        guitest::pumpMessages();
        EXPECT_NEAR (knob.getValue(), expected, 1.0e-7) << value;
        EXPECT_NEAR (c.value ("cleanDenoiseAmount"), (float) expected, 1.0e-6f) << value;
    }
}

TEST (CleanKnobs, HiddenKnobMovedByAutomationPostsNothing)
{
    CleanCard c;
    // An outside write to the deroom amount must leave the focus log empty.
    c.fixture.setParameter ("cleanDeroomAmount", 0.5f);
    guitest::pumpMessages();
    EXPECT_TRUE (c.focus.events.empty());
}

TEST (CleanPower, DeltaStaysUsableWhileBypassed)
{
    CleanCard c;
    c.fixture.setParameter ("cleanOn", 0.0f);
    guitest::pumpMessages();
    // The DELTA chip stays enabled while Clean is off, but the gate knob is disabled.
    c.card->updatePowerState();
    EXPECT_TRUE (c.card->deltaChip.isEnabled());
    EXPECT_FALSE (c.card->knob (CleanSection::gateAmount).isEnabled());
}

TEST (CleanOverlay, LockedToolIsCoveredOnlyWhileCleanIsOn)
{
    CleanCard c;
    c.selectTool (2); // Deroom, no analysis: RUN AUTO
    // A band across the card body where the lock overlay and its badge draw.
    const auto bodyCentre = juce::Rectangle<int> (60, 100, 180, 20);

    c.card->setSize (300, 170);
    const auto locked = guitest::snapshot (*c.card);
    // Saved so the locked look can be inspected by eye.
    guitest::saveSnapshot (locked, "clean-locked");

    c.room.status.state = AnalysisStatus::ready;
    c.card->updateToolControls();
    const auto unlocked = guitest::snapshot (*c.card);

    // The overlay's light wash lifts the body well; the badge darkens the centre.
    const auto lockedStats = guitest::measureRegion (locked, bodyCentre);
    const auto unlockedStats = guitest::measureRegion (unlocked, bodyCentre);
    // The mean colour of the band must move by more than 6 between the locked and unlocked
    // snapshots.
    EXPECT_GT (guitest::colourDistance (lockedStats.mean, unlockedStats.mean), 6);

    c.room.status.state = AnalysisStatus::idle;
    c.fixture.setParameter ("cleanOn", 0.0f);
    guitest::pumpMessages();
    c.card->updatePowerState();
    // With Clean off, an idle room analysis no longer locks the tool, as in OffLocksNothing.
    EXPECT_FALSE (c.card->analysisLocked);
}
} // namespace
} // namespace cleansectiontest
