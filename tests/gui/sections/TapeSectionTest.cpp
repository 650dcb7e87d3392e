/*
 * Tests the tape card through TapeCard, which builds a TapeSection on a GUI fixture with tape
 * power on, gives it the editor's card size and records its focus events. A table of cases checks
 * that each knob, dropdown and chip writes exactly one parameter and posts the expected focus
 * text. Other tests cover wow and flutter linking, the advanced view, power off, the display
 * snapshot, pixel checks of the layout, and the auto listen driven by a ManualClock. Some
 * parameter changes made through the fixture reach the card only on a later message-loop turn, so
 * many tests pump messages before they check.
 */
#include "gui/sections/TapeSection.h"
#include "gui/sections/SectionTestSupport.h"
#include "GestureRecorder.h"
#include "AutoVoiceStatsFixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace tapesectiontest
{
namespace
{
struct TapeCard
{
    // Members are built before this body runs, so the card already exists when tapeOn is set. The
    // pump lets it see the change before any test starts.
    TapeCard()
    {
        fixture.setParameter ("tapeOn", 1.0f);
        card.setLookAndFeel (&fixture.lookAndFeel);
        card.setSize (278, 153);
        guitest::pumpMessages();
        focus.attach (card);
    }
    // Detaches the fixture's look-and-feel before the members are destroyed in reverse order:
    // focus, then card, then fixture.
    ~TapeCard() { card.setLookAndFeel (nullptr); }

    float value (const char* id) { return sectiontest::plainValue (fixture.parameters(), id); }

    guitest::GuiFixture fixture;
    // Declared after fixture, so the parameter tree exists when the card is built.
    TapeSection card { fixture.parameters() };
    sectiontest::FocusLog focus;
};

// A chip click as the user makes it; the click arrives on a later turn of
// the message loop, so the loop runs until it has.
void click (juce::Button& chip)
{
    chip.triggerClick();
    guitest::pumpMessages();
}

struct EventCase
{
    const char* name;
    std::function<void (TapeCard&)> act;
    const char* parameterId; // null: the control writes no parameter
    float expectedValue;
    const char* focusText;   // null: no focus event
    float focusNorm;
    std::function<DetentRotarySlider& (TapeCard&)> knob; // the knob whose value text is checked
    const char* valueText;
};

// A pointer to a member lets one helper turn any knob. sendNotificationSync runs the slider's
// listeners before act returns.
std::function<void (TapeCard&)> turn (DetentRotarySlider TapeSection::*knob, double v)
{
    return [knob, v] (TapeCard& c) { (c.card.*knob).setValue (v, juce::sendNotificationSync); };
}

std::function<DetentRotarySlider& (TapeCard&)> shown (DetentRotarySlider TapeSection::*knob)
{
    return [knob] (TapeCard& c) -> DetentRotarySlider& { return c.card.*knob; };
}

// The focus norms fit (v + 1) / 2 for tone and bias (for example -0.25 gives 0.375) and v / 2 for
// head bump (1.5 gives 0.75). Values near zero show as "0" and "CAL".
const std::vector<EventCase> eventCases {
    { "Saturation", turn (&TapeSection::satKnob, 0.25), "tapeSat", 0.25f, "SAT 25%", 0.25f, shown (&TapeSection::satKnob), "25%" },
    { "Push", turn (&TapeSection::pushKnob, 6.0), "tapePush", 6.0f, "PUSH +6.0 dB", 1.0f / 3.0f, shown (&TapeSection::pushKnob), "+6.0 dB" },
    { "ToneNearCentre", turn (&TapeSection::toneKnob, 0.004), "tapeTone", 0.004f, "TONE 0", 0.502f, shown (&TapeSection::toneKnob), "0" },
    { "ToneDarker", turn (&TapeSection::toneKnob, -0.25), "tapeTone", -0.25f, "TONE -25", 0.375f, shown (&TapeSection::toneKnob), "-25" },
    { "ToneBrighter", turn (&TapeSection::toneKnob, 0.4), "tapeTone", 0.4f, "TONE +40", 0.7f, shown (&TapeSection::toneKnob), "40" },
    { "BiasCalibrated", turn (&TapeSection::biasKnob, 0.005), "tapeBias", 0.005f, "BIAS CAL", 0.5025f, shown (&TapeSection::biasKnob), "CAL" },
    { "BiasUnder", turn (&TapeSection::biasKnob, -0.3), "tapeBias", -0.3f, "BIAS UNDER", 0.35f, shown (&TapeSection::biasKnob), "UNDER" },
    { "BiasOver", turn (&TapeSection::biasKnob, 0.5), "tapeBias", 0.5f, "BIAS OVER", 0.75f, shown (&TapeSection::biasKnob), "OVER" },
    { "HeadBump", turn (&TapeSection::bumpKnob, 1.5), "tapeBump", 1.5f, "HEAD BUMP 150%", 0.75f, shown (&TapeSection::bumpKnob), "150%" },
    { "Flutter", turn (&TapeSection::flutterKnob, 0.05), "tapeVibe", 0.05f, "FLUTTER 5%", 0.05f, shown (&TapeSection::flutterKnob), "5%" },
    { "Wow", turn (&TapeSection::wowKnob, 0.3), "tapeWow", 0.3f, "WOW 30%", 0.3f, shown (&TapeSection::wowKnob), "30%" },
    { "SpeedDropdown", [] (TapeCard& c) { c.card.speedDropdown.setSelectedId (2); }, "tapeMode", 1.0f, nullptr, 0.0f, nullptr, nullptr },
    { "AutoGainChip", [] (TapeCard& c) { c.card.autoGainChip.triggerClick(); }, "tapeAutoGain", 0.0f, nullptr, 0.0f, nullptr, nullptr },
    { "AdvChip", [] (TapeCard& c) { c.card.advChip.triggerClick(); }, "tapeAdvOpen", 1.0f, nullptr, 0.0f, nullptr, nullptr },
    { "PowerPill", [] (TapeCard& c) { c.card.onPowerToggle(); }, "tapeOn", 0.0f, nullptr, 0.0f, nullptr, nullptr },
    { "AutoChip", [] (TapeCard& c) { c.card.autoChip.triggerClick(); }, nullptr, 0.0f, "AUTO LISTEN", 0.35f, nullptr, nullptr },
};

class TapeEventTable : public ::testing::TestWithParam<EventCase> {};

TEST_P (TapeEventTable, WritesItsParameterAndPostsItsFocusEvent)
{
    const auto& testCase = GetParam();
    TapeCard c;
    int changes = 0;
    c.card.onTapeChanged = [&] { ++changes; };
    // The recorder starts after the card is built, so only writes made by the action are counted.
    sectiontest::GestureRecorder recorder (c.fixture.processor);

    testCase.act (c);
    guitest::pumpMessages();

    if (testCase.parameterId != nullptr)
    {
        EXPECT_NEAR (c.value (testCase.parameterId), testCase.expectedValue, 1.0e-3f);
        // Exactly one change, and it is to the case's own parameter.
        EXPECT_EQ (recorder.changes, std::vector<juce::String> { testCase.parameterId }) << "one write, to its own parameter";
    }
    else
    {
        EXPECT_TRUE (recorder.changes.empty());
    }

    if (testCase.focusText != nullptr)
    {
        const auto* event = c.focus.last();
        ASSERT_NE (event, nullptr);
        EXPECT_EQ (event->text, testCase.focusText);
        EXPECT_EQ (event->kind, 7);
        EXPECT_EQ (event->section, "TAPE");
        EXPECT_NEAR (event->norm, testCase.focusNorm, 1.0e-3f);
    }
    else
    {
        // Cases without focus text must post no event at all, since the log is empty after
        // construction.
        EXPECT_TRUE (c.focus.events.empty());
    }

    if (testCase.knob != nullptr)
    {
        auto& knob = testCase.knob (c);
        EXPECT_EQ (knob.getTextFromValue (knob.getValue()), testCase.valueText);
        // Only knob cases check the change callback, which must fire at least once.
        EXPECT_GE (changes, 1) << "every knob move reports a tape change";
    }
}

// Lets gtest print a case by its name in failure messages.
void PrintTo (const EventCase& c, std::ostream* os) { *os << c.name; }

// CaseName names each instance after its name field, for example
// Controls/TapeEventTable.WritesItsParameterAndPostsItsFocusEvent/Saturation.
INSTANTIATE_TEST_SUITE_P (Controls, TapeEventTable, ::testing::ValuesIn (eventCases), sectiontest::CaseName());

TEST (TapeLink, MovingOneDepthWritesTheOtherOnceAndNeverBack)
{
    TapeCard c;
    // The LINK chip appears only in the advanced view, so ADV is opened first.
    click (c.card.advChip);
    click (c.card.linkChip);
    guitest::pumpMessages();
    // Recording and the focus log both start after linking, so only the knob move below is seen.
    sectiontest::GestureRecorder recorder (c.fixture.processor);
    c.focus.events.clear();

    c.card.wowKnob.setValue (0.3, juce::sendNotificationSync);
    // The wow move writes flutter once, and the flutter write does not echo back to wow.
    EXPECT_EQ (recorder.changes, (std::vector<juce::String> { "tapeWow", "tapeVibe" })) << "one linked write, none back";
    // Only the linked flutter write is recorded as a gesture.
    EXPECT_EQ (recorder.gestures, (std::vector<juce::String> { "tapeVibe" }));
    EXPECT_NEAR (c.value ("tapeVibe"), 0.3f, 1.0e-4f);
    EXPECT_NEAR (c.card.flutterKnob.getValue(), 0.3, 1.0e-4) << "the flutter knob follows at once";
    EXPECT_NE (c.focus.find ("FLUTTER 30%"), nullptr);

    recorder.changes.clear();
    c.card.flutterKnob.setValue (0.1, juce::sendNotificationSync);
    // Linking works the other way too: moving flutter writes wow once.
    EXPECT_EQ (recorder.changes, (std::vector<juce::String> { "tapeVibe", "tapeWow" }));
    EXPECT_NEAR (c.value ("tapeWow"), 0.1f, 1.0e-4f);
}

TEST (TapeLink, LinkingCopiesWowToFlutterBeforeReportingAndUnlinkingWritesNothing)
{
    TapeCard c;
    c.fixture.setParameter ("tapeWow", 0.2f);
    c.fixture.setParameter ("tapeVibe", 0.05f);
    click (c.card.advChip);
    std::vector<std::pair<bool, float>> reports;
    // The callback reads flutter at the moment of the report, which shows whether the copy came
    // first.
    c.card.onLinkChanged = [&] (bool linked) { reports.emplace_back (linked, c.value ("tapeVibe")); };

    click (c.card.linkChip);
    ASSERT_EQ (reports.size(), 1u);
    EXPECT_TRUE (reports[0].first);
    EXPECT_NEAR (reports[0].second, 0.2f, 1.0e-4f) << "flutter already holds the wow value when reported";

    sectiontest::GestureRecorder recorder (c.fixture.processor);
    // The second click unlinks, and it must change no parameter.
    click (c.card.linkChip);
    EXPECT_TRUE (recorder.changes.empty());
    ASSERT_EQ (reports.size(), 2u);
    EXPECT_FALSE (reports[1].first);

    c.card.wowKnob.setValue (0.4, juce::sendNotificationSync);
    EXPECT_NEAR (c.value ("tapeVibe"), 0.2f, 1.0e-4f) << "unlinked depths move alone";
}

TEST (TapeViews, AdvChipSwitchesAtOnceAndTheHostCanSwitchBack)
{
    TapeCard c;
    EXPECT_TRUE (c.card.satKnob.isVisible());
    EXPECT_FALSE (c.card.biasKnob.isVisible());
    EXPECT_FALSE (c.card.linkChip.isVisible());

    click (c.card.advChip);
    EXPECT_TRUE (c.card.advancedOpen);
    for (juce::Component* shownNow : { (juce::Component*) &c.card.biasKnob, (juce::Component*) &c.card.bumpKnob,
                                       (juce::Component*) &c.card.wowKnob, (juce::Component*) &c.card.flutterKnob,
                                       (juce::Component*) &c.card.linkChip, (juce::Component*) &c.card.wowCaption })
        EXPECT_TRUE (shownNow->isVisible());
    EXPECT_FALSE (c.card.satKnob.isVisible());
    EXPECT_FALSE (c.card.toneCaption.isVisible());

    // Closing the advanced view through the parameter, as a host would, reaches the card only
    // after the loop runs.
    c.fixture.setParameter ("tapeAdvOpen", 0.0f);
    EXPECT_TRUE (c.card.advancedOpen) << "the host's change arrives one message-loop turn later";
    guitest::pumpMessages();
    EXPECT_FALSE (c.card.advancedOpen);
    EXPECT_FALSE (c.card.advChip.getToggleState());
    EXPECT_TRUE (c.card.satKnob.isVisible());
    EXPECT_FALSE (c.card.linkChip.isVisible());
}

TEST (TapePower, OffCardKeepsOnlyAutoUsable)
{
    TapeCard c;
    int changes = 0;
    c.card.onTapeChanged = [&] { ++changes; };
    // Power is turned off through the parameter, not the pill.
    c.fixture.setParameter ("tapeOn", 0.0f);
    guitest::pumpMessages();

    EXPECT_EQ (changes, 1) << "the power change reaches the scope too";
    EXPECT_TRUE (c.card.autoChip.isEnabled());
    for (juce::Component* control : { (juce::Component*) &c.card.speedDropdown, (juce::Component*) &c.card.autoGainChip,
                                      (juce::Component*) &c.card.advChip, (juce::Component*) &c.card.linkChip,
                                      (juce::Component*) &c.card.satKnob, (juce::Component*) &c.card.wowKnob })
        EXPECT_FALSE (control->isEnabled()) << control->getName();
    // getDisplayState also reports the tape as off.
    EXPECT_FALSE (c.card.getDisplayState().on);
}

TEST (TapeDisplay, SnapshotFollowsTheKnobsAndTheSpeed)
{
    TapeCard c;
    c.fixture.setParameter ("tapeWow", 0.002f);
    c.fixture.setParameter ("tapeVibe", 0.004f);
    c.fixture.setParameter ("tapeSat", 0.3f);
    c.fixture.setParameter ("tapePush", 9.0f);
    c.fixture.setParameter ("tapeBump", 1.2f);
    c.fixture.setParameter ("tapeTone", -0.5f);
    c.fixture.setParameter ("tapeMode", 0.0f);

    // Read straight after setting the parameters, with no message pump in between.
    const auto state = c.card.getDisplayState();
    EXPECT_TRUE (state.on);
    EXPECT_NEAR (state.wowFlutter, 0.004f, 1.0e-5f) << "the larger of wow and flutter";
    EXPECT_NEAR (state.saturation, 0.3f, 1.0e-5f);
    EXPECT_NEAR (state.push, 9.0f, 1.0e-4f);
    EXPECT_NEAR (state.bump, 1.2f, 1.0e-4f);
    EXPECT_NEAR (state.tone, -0.5f, 1.0e-5f);
    EXPECT_EQ (state.modeIndex, 0);

    c.card.speedDropdown.setSelectedId (0, juce::sendNotificationSync);
    EXPECT_EQ (c.card.speedDropdown.getSelectedId(), 1) << "an emptied dropdown selects its first item";
}

TEST (TapeDisplay, DropdownStartsOnTheSavedSpeed)
{
    guitest::GuiFixture fixture;
    fixture.setParameter ("tapeMode", 1.0f);
    TapeSection card (fixture.parameters());
    EXPECT_EQ (card.speedDropdown.getSelectedId(), 2);
    EXPECT_EQ (card.getDisplayState().modeIndex, 1);
}

// The card body's colour where nothing is drawn, measured under the chips.
juce::Colour bodyColour (const juce::Image& image) { return guitest::measureRegion (image, { 14, 134, 250, 6 }).mean; }

TEST (TapeLayout, EditorCardSizeGivesTheChipRowAndKnobCells)
{
    TapeCard c;
    for (auto* chip : { &c.card.autoChip, &c.card.autoGainChip, &c.card.advChip })
    {
        EXPECT_EQ (chip->getY(), 27);
        EXPECT_EQ (chip->getHeight(), 18);
    }
    EXPECT_EQ (c.card.speedDropdown.getBounds(), juce::Rectangle<int> (196, 28, 72, 16));

    // Each basic knob's centre is its cell's left edge plus 34, and its width is 58: a 40 px knob
    // plus 18.
    const int basicCentres[] { 19 + 34, 105 + 34, 191 + 34 };
    DetentRotarySlider* basic[] { &c.card.satKnob, &c.card.pushKnob, &c.card.toneKnob };
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (basic[i]->getBounds().getCentreX(), basicCentres[i]) << i;
        EXPECT_EQ (basic[i]->getWidth(), 40 + 18) << "knob size 40";
        EXPECT_EQ (basic[i]->getTextBoxWidth(), 68);
    }
    const auto basicImage = guitest::snapshot (c.card);
    guitest::saveSnapshot (basicImage, "tape-basic");
    const auto body = bodyColour (basicImage);
    for (auto* knob : basic)
        EXPECT_GT (guitest::fractionAway (basicImage, knob->getBounds().withHeight (40), body, 30), 0.1) << knob->getName();
    // The area just right of ADV where LINK would be. The advanced layout places LINK 6 px after
    // ADV, so this spot starts 2 px inside it.
    const auto linkSpot = juce::Rectangle<int> (c.card.advChip.getRight() + 8, 29, 30, 14);
    const auto emptySpot = guitest::measureRegion (basicImage, linkSpot);
    // Darkest and lightest within 25 of each other means the spot is flat body colour.
    EXPECT_LT (guitest::colourDistance (emptySpot.darkest, emptySpot.lightest), 25) << "no LINK chip in the basic view";

    click (c.card.advChip);
    // The four advanced knobs use narrower cells, with centres at the cell's left edge plus 23.
    const int advancedCentres[] { 18 + 23, 83 + 23, 148 + 23, 213 + 23 };
    DetentRotarySlider* advanced[] { &c.card.biasKnob, &c.card.bumpKnob, &c.card.wowKnob, &c.card.flutterKnob };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (advanced[i]->getBounds().getCentreX(), advancedCentres[i]) << i;
        EXPECT_EQ (advanced[i]->getTextBoxWidth(), 47);
    }
    EXPECT_EQ (c.card.linkChip.getX(), c.card.advChip.getRight() + 6);
    EXPECT_TRUE (c.card.linkChip.isVisible());

    const auto advancedImage = guitest::snapshot (c.card);
    guitest::saveSnapshot (advancedImage, "tape-advanced");
    for (auto* knob : advanced)
        EXPECT_GT (guitest::fractionAway (advancedImage, knob->getBounds().withHeight (40), body, 30), 0.1) << knob->getName();
    const auto linkDrawn = guitest::measureRegion (advancedImage, linkSpot);
    EXPECT_GT (guitest::colourDistance (linkDrawn.darkest, linkDrawn.lightest), 60) << "LINK drawn";
}

// A voice-like input for the listen: level alternating by 6 dB with peaks
// 12 dB above it, so it is voiced and never a steady tone.
struct ScriptedListen
{
    TapeCard& c;
    guitest::ManualClock& clock;

    // Each tick advances the clock 33 ms and alternates the level between level and half of it
    // (about 6 dB), with the peak at 4 × (12 dB). The loop stops early once the card stops
    // listening, and 2.0 s gives about 61 ticks.
    int run (float level, double seconds)
    {
        int ticks = 0;
        for (double t = 0.0; t < seconds && c.card.listening; t += 0.033, ++ticks)
        {
            clock.advanceMs (33.0);
            const auto l = ticks % 2 == 0 ? level : level * 0.5f;
            // The third argument is the clock's time in seconds.
            c.card.feedTapeAuto (l, l * 4.0f, clock.getMs() / 1000.0);
        }
        return ticks;
    }
};

TEST (TapeAutoListen, VoiceFinishesWithAResultAndLeavesPushBiasAndBumpAlone)
{
    guitest::ManualClock clock;
    TapeCard c;
    // Power off and non-default push, bias and bump let the test check what the result changes and
    // what it leaves alone.
    c.fixture.setParameter ("tapeOn", 0.0f);
    c.fixture.setParameter ("tapePush", 4.0f);
    c.fixture.setParameter ("tapeBias", -0.2f);
    c.fixture.setParameter ("tapeBump", 0.8f);
    int started = 0, changes = 0;
    std::vector<bool> finished;
    c.card.onAutoStarted = [&] { ++started; };
    c.card.onAutoFinished = [&] (bool ok) { finished.push_back (ok); };

    click (c.card.autoChip);
    click (c.card.autoChip);
    EXPECT_EQ (started, 1) << "a second click while listening starts nothing";
    EXPECT_TRUE (c.card.listening);
    // Progress shows 0.01 as soon as listening starts.
    EXPECT_FLOAT_EQ (c.card.autoChip.getProgress(), 0.01f);

    ScriptedListen listen { c, clock };
    listen.run (0.05f, 2.0);
    const auto midway = c.card.autoChip.getProgress();
    EXPECT_GT (midway, 0.3f);
    EXPECT_LT (midway, 0.6f);
    EXPECT_TRUE (finished.empty());

    // The change counter is attached only now, so it counts what the finish writes.
    c.card.onTapeChanged = [&] { ++changes; };
    const auto ticks = listen.run (0.05f, 5.0);
    EXPECT_FALSE (c.card.listening);
    EXPECT_LT (ticks, 5.0 / 0.033) << "4.4 s of voice ends the listen early";
    EXPECT_EQ (finished, std::vector<bool> { true });
    EXPECT_GE (changes, 1);
    // Progress returns to 0 once the listen is over.
    EXPECT_FLOAT_EQ (c.card.autoChip.getProgress(), 0.0f);

    EXPECT_FLOAT_EQ (c.value ("tapeOn"), 1.0f) << "a tape that was off is switched on";
    EXPECT_GE (c.value ("tapeMode"), 1.0f) << "never 7.5 ips";
    EXPECT_GE (c.value ("tapeSat"), 0.06f);
    EXPECT_LE (c.value ("tapeSat"), 0.16f);
    EXPECT_NEAR (c.value ("tapePush"), 4.0f, 1.0e-4f);
    EXPECT_NEAR (c.value ("tapeBias"), -0.2f, 1.0e-4f);
    EXPECT_NEAR (c.value ("tapeBump"), 0.8f, 1.0e-4f);

    const auto* result = c.focus.find ("AUTO TAPE");
    ASSERT_NE (result, nullptr);
    // The AUTO TAPE event carries the written saturation as its norm.
    EXPECT_NEAR (result->norm, c.value ("tapeSat"), 1.0e-4f);
}

TEST (TapeAutoListen, SilenceRunsOutOfTimeAndWritesNothing)
{
    guitest::ManualClock clock;
    TapeCard c;
    c.fixture.setParameter ("tapeOn", 0.0f);
    guitest::pumpMessages();
    std::vector<bool> finished;
    c.card.onAutoFinished = [&] (bool ok) { finished.push_back (ok); };

    c.card.startTapeAuto();
    // Recording starts after startTapeAuto, so any write during the silent run would show.
    sectiontest::GestureRecorder recorder (c.fixture.processor);
    ScriptedListen listen { c, clock };
    listen.run (0.0f, 9.9);
    EXPECT_TRUE (c.card.listening) << "still listening before 10 s";
    // 9.9 s plus 0.5 s passes 10 s, so the listen ends within this second run.
    listen.run (0.0f, 0.5);

    EXPECT_FALSE (c.card.listening);
    EXPECT_EQ (finished, std::vector<bool> { false });
    // last() is dereferenced without a null check, so a failed listen must post an event.
    EXPECT_EQ (c.focus.last()->text, "AUTO NEEDS VOICE");
    EXPECT_EQ (c.focus.last()->norm, 0.0f);
    EXPECT_TRUE (recorder.changes.empty());
    EXPECT_FLOAT_EQ (c.value ("tapeOn"), 0.0f) << "a failed result leaves the tape off";
}

TEST (TapeAutoListen, ResultWritesNeverCopyAcrossTheLink)
{
    TapeCard c;
    c.fixture.setParameter ("tapeWow", 0.0f);
    c.fixture.setParameter ("tapeVibe", 0.0f);
    click (c.card.advChip);
    click (c.card.linkChip);
    c.card.startTapeAuto();
    // Statistics are set directly and finishTapeAuto is called at once, skipping the fed listen.
    c.card.stats = sectiontest::statsFrom ({ -20.0f, 6.0f, -6.0f, 14.0f, 30, 40 });

    sectiontest::GestureRecorder recorder (c.fixture.processor);
    c.card.finishTapeAuto();
    EXPECT_NEAR (c.value ("tapeWow"), 0.002f, 1.0e-4f);
    EXPECT_NEAR (c.value ("tapeVibe"), 0.002f, 1.0e-4f);
    // Even with wow and flutter linked, each is written exactly once by the result.
    EXPECT_EQ (recorder.count (recorder.changes, "tapeWow"), 1);
    EXPECT_EQ (recorder.count (recorder.changes, "tapeVibe"), 1);
}
} // namespace
} // namespace tapesectiontest
