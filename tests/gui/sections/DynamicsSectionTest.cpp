/*
 * Tests for the dynamics card. Each test builds a DynamicsCard, which holds a GUI fixture, the
 * section bound to the fixture's parameters, and a focus log attached to the section. The test
 * then drives a control or the parameters and checks the parameter values, the focus events and
 * the layout or pixels. The parameterised table covers controls that write one parameter each. The
 * auto-listen tests use ScriptedFeed, which pushes timed level and peak readings into the card
 * until it stops listening.
 */
#include "gui/sections/DynamicsSection.h"
#include "gui/sections/SectionTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace dynamicssectiontest
{
namespace
{
struct DynamicsCard
{
    // The section is built in its member initialiser before this body runs, so everything here
    // changes an existing card.
    DynamicsCard()
    {
        // The card starts switched on, so PowerPillPostsItsPairedEvent can check that one toggle
        // turns it off.
        fixture.setParameter ("dynamicsOn", 1.0f);
        card.setLookAndFeel (&fixture.lookAndFeel);
        card.setSize (278, 153);
        // Messages are pumped before the focus log is attached, so the log starts after the card's
        // own setup.
        guitest::pumpMessages();
        focus.attach (card);
    }
    // The look-and-feel belongs to the fixture, and the fixture is destroyed after the card.
    // Detaching it here keeps the card from holding a pointer to it.
    ~DynamicsCard() { card.setLookAndFeel (nullptr); }

    float value (const char* id) { return sectiontest::plainValue (fixture.parameters(), id); }

    // Declaration order matters: the fixture must exist before the card, which takes its
    // parameters when it is constructed.
    guitest::GuiFixture fixture;
    DynamicsSection card { fixture.parameters() };
    sectiontest::FocusLog focus;
};

// One row of the control table: an action on the card, the parameter it must write, and the focus
// event it must post, if any.
struct EventCase
{
    const char* name;
    std::function<void (DynamicsCard&)> act;
    const char* parameterId;
    float expectedValue;
    const char* focusText; // null: the control posts nothing of its own
    // Read only when focusText is set. It is the event's normalised position, for example 0.5 for
    // the Hot input push.
    float focusNorm;
};

// Dropdown ids start at 1, so selecting id 3 for input push must store dynStyle 2.0. The auto chip
// starts a listen, so dynamicsOn stays at 1 and the event carries the listen's 0.35.
const std::vector<EventCase> eventCases {
    { "PeakKnob", [] (DynamicsCard& c) { c.card.peakKnob.setValue (0.3); }, "peak", 0.3f, "PEAK INPUT 30%", 0.3f },
    { "LevelKnob", [] (DynamicsCard& c) { c.card.levelKnob.setValue (0.42); }, "level", 0.42f, "LEVEL REDUCTION 42%", 0.42f },
    { "ParallelKnob", [] (DynamicsCard& c) { c.card.parallelKnob.setValue (0.85); }, "dynMix", 0.85f, "PARALLEL 85%", 0.85f },
    { "InputPushHot", [] (DynamicsCard& c) { c.card.inputPushDropdown.setSelectedId (3); }, "dynStyle", 2.0f, "INPUT PUSH Hot", 0.5f },
    { "FlowArrowToLevelFirst", [] (DynamicsCard& c) { c.card.flowArrow.triggerClick(); }, "dynPeakFirst", 0.0f, "LEVEL -> PEAK", 0.0f },
    { "PeakRatioKnob", [] (DynamicsCard& c) { c.card.peakRatioKnob.setValue (12.0); }, "peakRatio", 12.0f, nullptr, 0.0f },
    { "PeakAttackKnob", [] (DynamicsCard& c) { c.card.peakAttackKnob.setValue (0.05); }, "peakAttackMs", 0.05f, nullptr, 0.0f },
    { "LevelReleaseKnob", [] (DynamicsCard& c) { c.card.levelReleaseKnob.setValue (2000.0); }, "levelReleaseMs", 2000.0f, nullptr, 0.0f },
    { "AutoGainChipOff", [] (DynamicsCard& c) { c.card.autoGainChip.triggerClick(); }, "dynAutoGain", 0.0f, nullptr, 0.0f },
    { "AdvChip", [] (DynamicsCard& c) { c.card.advChip.triggerClick(); }, "dynAdvOpen", 1.0f, nullptr, 0.0f },
    { "AutoChip", [] (DynamicsCard& c) { c.card.autoChip.triggerClick(); }, "dynamicsOn", 1.0f, "AUTO LISTEN", 0.35f },
};

// Lets gtest print a case by its name instead of dumping the struct's bytes.
void PrintTo (const EventCase& c, std::ostream* os) { *os << c.name; }

class DynamicsEventTable : public ::testing::TestWithParam<EventCase> {};

TEST_P (DynamicsEventTable, WritesItsParameterAndPostsItsFocusEvent)
{
    const auto& testCase = GetParam();
    DynamicsCard c;
    testCase.act (c);
    guitest::pumpMessages();

    // The tolerance grows with large values: levelRelease 2000 ms allows ±2.0, while peakAttack
    // 0.05 ms keeps the ±0.001 floor.
    EXPECT_NEAR (c.value (testCase.parameterId), testCase.expectedValue, 1.0e-3f * std::max (1.0f, testCase.expectedValue));
    if (testCase.focusText == nullptr)
    {
        // For controls without their own event, the log must stay completely empty, not just lack
        // a matching text.
        EXPECT_EQ (c.focus.last(), nullptr) << "posts nothing";
        return;
    }
    // The event is looked up by its text rather than taken as the last one, so other events posted
    // after it do not fail the case.
    const auto* event = c.focus.find (testCase.focusText);
    ASSERT_NE (event, nullptr);
    EXPECT_EQ (event->kind, 6);
    EXPECT_EQ (event->section, "DYNAMICS");
    EXPECT_NEAR (event->norm, testCase.focusNorm, 1.0e-3f);
}

INSTANTIATE_TEST_SUITE_P (Controls, DynamicsEventTable, ::testing::ValuesIn (eventCases), sectiontest::CaseName());

TEST (DynamicsSection, ValueTextsFollowTheTable)
{
    DynamicsCard c;
    // The ratio text snaps to fixed steps: 9.9 shows 8:1 while 10.0 already shows 12:1, so the
    // step boundary lies between those two values.
    EXPECT_EQ (c.card.peakRatioKnob.getTextFromValue (9.9), "8:1");
    EXPECT_EQ (c.card.peakRatioKnob.getTextFromValue (10.0), "12:1");
    EXPECT_EQ (c.card.peakRatioKnob.getTextFromValue (16.0), "20:1");
    EXPECT_EQ (c.card.levelRatioKnob.getTextFromValue (3.5), "3.5:1");
    EXPECT_EQ (c.card.peakKnob.getTextFromValue (0.62), "62%");
    EXPECT_EQ (c.card.levelReleaseKnob.getTextFromValue (1500.0), "1500 ms");
    EXPECT_EQ (c.card.peakAttackKnob.getTextFromValue (0.08), "0.08 ms");
    EXPECT_EQ (c.card.peakKnob.getName(), "Peak Input");
    EXPECT_EQ (c.card.peakKnob.getInterval(), 0.01);
}

TEST (DynamicsSection, PowerPillPostsItsPairedEvent)
{
    DynamicsCard c;
    // Called directly: the event and the parameter write are checked before any message is pumped,
    // so both happen synchronously.
    c.card.onPowerToggle();
    ASSERT_NE (c.focus.last(), nullptr);
    EXPECT_EQ (c.focus.last()->text, "Dynamics");
    EXPECT_EQ (c.focus.last()->kind, 9);
    EXPECT_EQ (c.focus.last()->norm, 0.0f);
    EXPECT_LT (c.value ("dynamicsOn"), 0.5f);
    // The enabled states are checked only after a pump, so their update may arrive on a later
    // message.
    guitest::pumpMessages();
    EXPECT_TRUE (c.card.autoChip.isEnabled());
    EXPECT_TRUE (c.card.autoGainChip.isEnabled());
    for (juce::Component* control : { static_cast<juce::Component*> (&c.card.peakKnob), static_cast<juce::Component*> (&c.card.inputPushDropdown),
                                      static_cast<juce::Component*> (&c.card.flowArrow), static_cast<juce::Component*> (&c.card.advChip),
                                      static_cast<juce::Component*> (&c.card.levelReleaseKnob) })
        EXPECT_FALSE (control->isEnabled()) << control->getName();
}

TEST (DynamicsSection, BasicViewLayoutAndArrow)
{
    DynamicsCard c;
    // Each knob is 40 px plus 18 px of room, 58 px in all.
    EXPECT_EQ (c.card.peakKnob.getWidth(), 40 + 18) << "40 px knobs";
    // Cells are 68 px wide and start at x 19. The second cell starts 86 px later (68 + 18), so its
    // centre is 19 + 86 + 34 = 139.
    EXPECT_EQ (c.card.peakKnob.getBounds().getCentreX(), 19 + 34) << "first of three 68 px cells, 18 apart";
    EXPECT_EQ (c.card.levelKnob.getBounds().getCentreX(), 19 + 86 + 34);
    // The arrow centres on the gap between the cells, whose midpoint is (87 + 105) / 2 = 96. A 42
    // × 22 box therefore starts at x 75 and sits on the caption's vertical centre.
    EXPECT_EQ (c.card.flowArrow.getBounds(), juce::Rectangle<int> ((19 + 68 + 105) / 2 - 21, c.card.peakCaption.getBounds().getCentreY() - 11, 42, 22))
        << "between PEAK and LEVEL at caption height";
    // In the basic view the advanced knobs are parked at (-100, -100), outside the card.
    EXPECT_EQ (c.card.peakRatioKnob.getPosition(), juce::Point<int> (-100, -100));
    EXPECT_EQ (c.card.inputPushDropdown.getRight(), 268);

    auto image = guitest::snapshot (c.card);
    guitest::saveSnapshot (image, "dynamics-basic");
    // The arrow's bounds are shrunk by 8 px on each side and 6 px top and bottom, so only its
    // inside is sampled and not the button's edge.
    const auto arrow = c.card.flowArrow.getBounds().reduced (8, 6);
    const juce::Colour peakArrow (0xffd67729u), levelArrow (0xff009686u);
    EXPECT_GT (guitest::fractionNear (image, arrow, peakArrow, 40), 0.03) << "Peak first: an orange arrow";

    // Clicking flips the order to level first, which the following checks detect through the
    // arrow's colour.
    c.card.flowArrow.triggerClick();
    guitest::pumpMessages();
    image = guitest::snapshot (c.card);
    EXPECT_GT (guitest::fractionNear (image, arrow, levelArrow, 40), 0.03) << "Level first: a teal arrow";
    EXPECT_LT (guitest::fractionNear (image, arrow, peakArrow, 40), 0.01);
}

TEST (DynamicsSection, AdvancedViewGrid)
{
    DynamicsCard c;
    int advancedCalls = 0;
    c.card.onAdvancedToggled = [&] (bool) { ++advancedCalls; };
    // Opening the advanced view through the parameter, as a host would, must reach the callback
    // exactly once after a pump and also set the chip.
    c.fixture.setParameter ("dynAdvOpen", 1.0f);
    guitest::pumpMessages();
    EXPECT_EQ (advancedCalls, 1);
    EXPECT_TRUE (c.card.advChip.getToggleState());

    // The grid has columns 64 px apart (81, 145, 209) and rows 28 px apart (75, 103), with 36 × 29
    // knobs.
    EXPECT_EQ (c.card.peakRatioKnob.getBounds(), juce::Rectangle<int> (81, 75, 36, 29));
    EXPECT_EQ (c.card.peakReleaseKnob.getBounds(), juce::Rectangle<int> (209, 75, 36, 29));
    EXPECT_EQ (c.card.levelAttackKnob.getBounds(), juce::Rectangle<int> (145, 103, 36, 29));
    EXPECT_EQ (c.card.peakRowLabel.getBounds(), juce::Rectangle<int> (30, 83, 40, 12));
    EXPECT_EQ (c.card.ratioHeader.getBounds(), juce::Rectangle<int> (78, 56, 42, 12));
    // The divider sits at y 103, the row that the pixel check at y 103 compares against y 101 just
    // above it.
    EXPECT_EQ (c.card.dividerY, 78 + 22 + 3);
    EXPECT_EQ (c.card.dividerWidth, 158);
    EXPECT_FALSE (c.card.flowArrow.isVisible());
    // PARALLEL is parked off-card like the basic view's hidden knobs, so it cannot be clicked in
    // this view.
    EXPECT_EQ (c.card.parallelKnob.getPosition(), juce::Point<int> (-100, -100)) << "PARALLEL cannot be reached";
    EXPECT_FALSE (c.card.peakRatioCaption.isVisible());

    const auto image = guitest::snapshot (c.card);
    guitest::saveSnapshot (image, "dynamics-advanced");
    const auto line = guitest::measureRegion (image, { 100, 103, 100, 1 }).mean;
    const auto above = guitest::measureRegion (image, { 100, 101, 100, 1 }).mean;
    EXPECT_GT (line.getBrightness(), above.getBrightness()) << "the light divider line";
    // At least 5% of the label's pixels must differ by more than 60 from the background colour
    // measured just above the divider.
    EXPECT_GT (guitest::fractionAway (image, c.card.peakRowLabel.getBounds(), above, 60), 0.05) << "the PEAK row label";

    // Clicking the chip closes the view: the callback fires a second time and the basic layout
    // with 58 px knobs returns.
    c.card.advChip.triggerClick();
    guitest::pumpMessages();
    EXPECT_EQ (advancedCalls, 2);
    EXPECT_TRUE (c.card.flowArrow.isVisible());
    EXPECT_EQ (c.card.peakKnob.getWidth(), 58);
}

// Feeds the card's listen as the editor does: one reading per 33 ms tick.
struct ScriptedFeed
{
    explicit ScriptedFeed (DynamicsCard& cardUnderTest) : c (cardUnderTest)
    {
        // Each result the card reports is recorded in call order, so a test can check that exactly
        // one listen finished and how.
        c.card.onAutoFinished = [this] (bool applied) { finished.push_back (applied); };
    }

    // Speech-like readings: the level moves over 8 dB, peaks 12 dB above it.
    int runSpeech (float levelDb, int maxTicks)
    {
        // Stops as soon as the card stops listening or after maxTicks ticks. The count returned is
        // the number of readings fed.
        int ticks = 0;
        while (c.card.listening && ticks < maxTicks)
        {
            // The level swings ±4 dB around levelDb, and the peak fed is four times the level,
            // that is, about 12 dB above it.
            const auto db = levelDb + 4.0f * std::sin ((float) ticks * 0.9f);
            const auto level = juce::Decibels::decibelsToGain (db);
            // The clock passed in comes from the tick count: tick 0 is at 1.0 s and tick 100 at
            // 4.3 s.
            c.card.feedAutoListen (level, level * 4.0f, secondsAt (ticks++));
        }
        return ticks;
    }

    // The listen starts at the clock's 1 s; tick n comes 33 ms x n later.
    static double secondsAt (int tick) { return 1.0 + 0.033 * tick; }

    DynamicsCard& c;
    guitest::ManualClock clock { 1000.0 };
    std::vector<bool> finished;
};

TEST (DynamicsAutoListen, SpeechSetsTheCompressorAndSwitchesItOn)
{
    DynamicsCard c;
    // Both are switched off first, so the checks below show that the listen itself switches them
    // on.
    c.fixture.setParameter ("dynamicsOn", 0.0f);
    c.fixture.setParameter ("dynAutoGain", 0.0f);
    ScriptedFeed feed (c);
    c.card.startDynamicsAuto();
    // The start time is kept so the next line can show that calling start again while listening
    // leaves the running listen alone.
    const auto startSec = c.card.listener.startSec;
    c.card.startDynamicsAuto();
    EXPECT_EQ (c.card.listener.startSec, startSec) << "a second start does not restart the listen";

    // -24 dB speech, with at most 400 ticks (13.2 s) before the loop gives up on its own.
    const int ticks = feed.runSpeech (-24.0f, 400);
    guitest::pumpMessages();
    // 4.4 s is about 133 ticks of 33 ms.
    EXPECT_NEAR (ticks * 0.033, 4.4, 0.1) << "4.4 s of voice end the listen";
    EXPECT_EQ (feed.finished, std::vector<bool> { true });
    EXPECT_GE (c.value ("dynamicsOn"), 0.5f);
    EXPECT_GE (c.value ("dynAutoGain"), 0.5f);
    // The peak written must lie between 0.16 and 0.62, with 0.01 of slack at both ends.
    EXPECT_GE (c.value ("peak"), 0.16f - 0.01f);
    EXPECT_LE (c.value ("peak"), 0.62f + 0.01f);
    EXPECT_EQ (c.value ("peakRatio"), 8.0f) << "crest 12 dB";
    const auto* done = c.focus.find ("AUTO DYNAMICS");
    ASSERT_NE (done, nullptr);
    // The closing event's norm is the mean of the peak and level values just written.
    EXPECT_NEAR (done->norm, (c.value ("peak") + c.value ("level")) / 2.0f, 0.01f);
    // After finishing, the chip's progress display is back to 0.
    EXPECT_EQ (c.card.autoChip.getProgress(), 0.0f);
}

TEST (DynamicsAutoListen, SilenceNeedsVoiceAndWritesNothing)
{
    DynamicsCard c;
    ScriptedFeed feed (c);
    const auto peakBefore = c.value ("peak");
    c.card.startDynamicsAuto();
    int ticks = 0;
    while (c.card.listening && ticks < 400)
        c.card.feedAutoListen (0.0f, 0.0f, ScriptedFeed::secondsAt (ticks++));
    EXPECT_NEAR (ticks * 0.033, 10.0, 0.1) << "the listen gives up after 10 s";
    EXPECT_EQ (feed.finished, std::vector<bool> { false });
    EXPECT_EQ (c.focus.last()->text, "AUTO NEEDS VOICE");
    // A refused listen writes no parameter: the peak keeps its value from before the start.
    EXPECT_EQ (c.value ("peak"), peakBefore);
}
} // namespace
} // namespace dynamicssectiontest
