/*
 * Drives a real EffectsSection on a real parameter tree. It checks which knobs, dropdowns and
 * buttons each module view shows, and which writes and gestures follow from user touches, presets,
 * automation and state restores. It also checks how the card paints its lamp and its live veil.
 * EffectsCard owns the fixture and then the card, so the tree exists before the card is built on
 * it. Its show() sets the view fields directly and calls updateView. Tests that check writes
 * create their WriteLog only after setup, so it holds just the action under test.
 */
#include "gui/tools/EffectsSection.h"
#include "gui/tools/ToolsTestSupport.h"

#include <gtest/gtest.h>

namespace effectssectiontest
{
using toolstest::plain;

namespace
{
struct EffectsCard
{
    EffectsCard()
    {
        // The editor's look-and-feel is set before sizing, so the first layout already uses it;
        // the destructor clears the pointer before any member is destroyed.
        card.setLookAndFeel (&fixture.lookAndFeel);
        card.setSize (774, 240);
        // Running the message loop lets anything queued during construction be delivered before a
        // test reads the card.
        guitest::pumpMessages();
    }
    ~EffectsCard() { card.setLookAndFeel (nullptr); }

    void show (int view, bool essentials)
    {
        card.currentView = view;
        // powerParam is kept paired with the view by indexing moduleOnValues with the view number.
        card.powerParam = card.moduleOnValues[(size_t) view];
        card.essentials = essentials;
        card.updateView();
    }

    float value (const char* id) { return plain (fixture.parameters(), id); }

    guitest::GuiFixture fixture;
    // Declared after fixture, so the card is built on a tree that already exists and is destroyed
    // before it.
    EffectsSection card { fixture.parameters() };
};

// One row of the view table: the view number, Essentials or Advanced, whether delay sync is on,
// the knob captions in left-to-right order, and the dropdown names expected to be visible in any
// order.
struct ViewCase
{
    const char* name;
    int view;
    bool essentials;
    bool sync;
    juce::StringArray captions;
    juce::StringArray dropdowns;
};

// Makes test output name the failing case instead of dumping the struct's bytes.
void PrintTo (const ViewCase& c, std::ostream* os) { *os << c.name; }

class EffectsViews : public ::testing::TestWithParam<ViewCase> {};

TEST_P (EffectsViews, ShowTheirKnobsInOrderAndTheirRow)
{
    const auto& c = GetParam();
    EffectsCard e;
    // Sync is set before show, so the delay view is laid out with its mode already in place.
    e.fixture.setParameter ("effectDelaySync", c.sync ? 1.0f : 0.0f);
    e.show (c.view, c.essentials);

    EXPECT_EQ (e.card.getVisibleKnobCaptions(), c.captions);
    juce::StringArray shown;
    for (auto& box : e.card.dropdowns)
        if (box.isVisible())
            shown.add (box.getName());
    // The dropdowns are compared as sets: both lists are sorted case-sensitively, since their
    // order in dropdowns need not match the table.
    shown.sort (false);
    auto expected = c.dropdowns;
    expected.sort (false);
    EXPECT_EQ (shown, expected);
    EXPECT_EQ (e.card.inKeyButton.isVisible(), c.view == EffectsSection::harmony);
    EXPECT_EQ (e.card.syncButton.isVisible(), c.view == EffectsSection::delay);
    EXPECT_TRUE (e.card.fxButton.isVisible());

    // Knob columns: the knob size stays within 32..38 and the columns sit 14 px apart.
    const auto& pairs = e.card.visibleKnobPairs;
    // ASSERT stops the test here, so the loop below never reads past the pairs when the counts
    // differ.
    ASSERT_EQ ((int) pairs.size(), c.captions.size());
    for (size_t i = 1; i < pairs.size(); ++i)
        EXPECT_GT (pairs[i].knob->getX(), pairs[i - 1].knob->getRight());
    // Only the first knob's width is checked: between 46 and 52, which is the knob range widened
    // by the column gap.
    EXPECT_LE (pairs[0].knob->getWidth(), 38 + 14);
    EXPECT_GE (pairs[0].knob->getWidth(), 32 + 14);
}

// Views are numbered 0 harmony, 1 character, 2 delay, 3 reverb. With sync on, DelaySyncEssentials
// replaces TIME with a DIV dropdown; DelayFreeAdvanced shows TIME and has no DIV.
INSTANTIATE_TEST_SUITE_P (Views, EffectsViews, ::testing::Values (
    ViewCase { "HarmonyEssentials", 0, true, false, { "VOX 1", "VOX 2", "VOX 3", "MIX" }, { "VOICE 1", "VOICE 2", "VOICE 3" } },
    ViewCase { "HarmonyAdvanced", 0, false, false, { "VOX 1", "VOX 2", "VOX 3", "WIDTH", "MIX" }, { "VOICE 1", "VOICE 2", "VOICE 3" } },
    ViewCase { "CharacterAdvanced", 1, false, false, { "BODY", "PITCH", "FORMANT", "SUB", "DRIVE", "MIX" }, { "VOICE TYPE" } },
    ViewCase { "DelaySyncEssentials", 2, true, true, { "FEEDBK", "TONE", "SAT", "DUCK", "MIX" }, { "DELAY PRESET", "MODE", "DIV" } },
    ViewCase { "DelayFreeAdvanced", 2, false, false, { "TIME", "FEEDBK", "TONE", "SAT", "DUCK", "P-PONG", "MIX" }, { "DELAY PRESET", "MODE" } },
    ViewCase { "ReverbEssentials", 3, true, false, { "SIZE", "PREDLY", "TONE", "SAT", "DUCK", "MIX" }, { "REVERB PRESET", "MODE" } }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

TEST (EffectsSection, SyncAutomationSwapsTimeAndDivisionAtOnce)
{
    EffectsCard e;
    e.fixture.setParameter ("effectDelaySync", 1.0f);
    e.show (EffectsSection::delay, false);
    EXPECT_TRUE (e.card.dropdowns[EffectsSection::delayDivision].isVisible());

    // There is no show and no message pump here: the knob and dropdown must swap inside
    // setParameter's own notification.
    e.fixture.setParameter ("effectDelaySync", 0.0f);
    EXPECT_TRUE (e.card.findKnob ("effectDelayTimeMs")->isVisible());
    EXPECT_FALSE (e.card.dropdowns[EffectsSection::delayDivision].isVisible());
}

TEST (EffectsSection, UserTouchSwitchesTheModuleInViewOnButAutomationAndRestoreDoNot)
{
    EffectsCard e;
    e.show (EffectsSection::reverb, false);
    // Reverb starts off, so any later on state can only come from the wheel step.
    ASSERT_LT (e.value ("effectReverbOn"), 0.5f);
    // The global switch is turned off too, to show below that a user touch turns on only the
    // module and leaves effectOn alone.
    e.fixture.setParameter ("effectOn", 0.0f);

    // Host automation of a visible and of a hidden control's parameter.
    e.fixture.setParameter ("effectReverbSize", 0.8f);
    // This parameter belongs to the harmony view, which is hidden while reverb is shown.
    e.fixture.setParameter ("effectHarmonyLevel1", 0.3f);
    // A restored state.
    auto state = e.fixture.parameters().copyState();
    // Replacing the state with a copy of itself runs the restore path without changing any value.
    e.fixture.parameters().replaceState (state);
    guitest::pumpMessages();
    EXPECT_LT (e.value ("effectReverbOn"), 0.5f);

    // The log starts after the automation and the restore, so it holds only what the wheel step
    // causes.
    toolstest::WriteLog log (e.fixture.parameters());
    auto* mix = e.card.findKnob ("effectReverbMix");
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 0.2f;
    // The wheel handler is called directly with a synthesised event, standing in for the user's
    // wheel.
    mix->mouseWheelMove (guitest::mouseEventAt (*mix, mix->getLocalBounds().getCentre().toFloat()), wheel); // a user's wheel step
    guitest::pumpMessages();
    EXPECT_GE (e.value ("effectReverbOn"), 0.5f);
    EXPECT_LT (e.value ("effectOn"), 0.5f);
    int onGestures = 0;
    for (const auto& id : log.gestureStarts)
        onGestures += id == "effectReverbOn" ? 1 : 0;
    // Exactly one gesture is expected on effectReverbOn for the switch-on that the wheel step
    // caused.
    EXPECT_EQ (onGestures, 1);
}

TEST (EffectsSection, ConstructionNeverSwitchesAModuleOn)
{
    guitest::GuiFixture fixture;
    // The harmony level is changed before the card exists, so construction meets a non-default
    // value and must still leave every module off.
    fixture.setParameter ("effectHarmonyLevel1", 0.2f);
    EffectsSection card (fixture.parameters());
    guitest::pumpMessages();
    for (auto* id : { "effectHarmonyOn", "effectCharacterOn", "effectDelayOn", "effectReverbOn" })
        EXPECT_LT (plain (fixture.parameters(), id), 0.5f) << id;
}

TEST (EffectsSection, PowerLampTogglesOnlyTheModuleInViewAndFxFollowsItWhileControlsStayEnabled)
{
    EffectsCard e;
    e.show (EffectsSection::delay, false);
    // Only the module in view changes: delay turns on while reverb stays off, and a second call
    // turns delay off again.
    e.card.toggleCurrentModule();
    EXPECT_GE (e.value ("effectDelayOn"), 0.5f);
    EXPECT_LT (e.value ("effectReverbOn"), 0.5f);
    e.card.toggleCurrentModule();
    EXPECT_LT (e.value ("effectDelayOn"), 0.5f);

    // The checks below follow a paint by snapshot after windowStyle is set directly. With delay
    // off, fxButton is expected disabled while the module's own controls stay enabled and its
    // captions are drawn at about 0.84 alpha.
    e.card.windowStyle = true;
    guitest::snapshot (e.card);
    EXPECT_FALSE (e.card.fxButton.isEnabled());
    EXPECT_TRUE (e.card.findKnob ("effectDelayMix")->isEnabled());
    EXPECT_TRUE (e.card.dropdowns[EffectsSection::delayMode].isEnabled());
    EXPECT_TRUE (e.card.syncButton.isEnabled());
    EXPECT_NEAR (e.card.knobCaptions[0].getAlpha(), 0.84f, 0.005f);
}

// One preset choice: the index into dropdowns, the item id to select, the exact order of parameter
// ids written, and the values some of them must hold afterwards.
struct PresetCase
{
    const char* name;
    int dropdown;
    int itemId;
    std::vector<juce::String> order;
    std::vector<std::pair<const char*, float>> values;
};

void PrintTo (const PresetCase& c, std::ostream* os) { *os << c.name; }

class EffectPresets : public ::testing::TestWithParam<PresetCase> {};

TEST_P (EffectPresets, WriteTheirRowInOrderOneGestureEach)
{
    const auto& c = GetParam();
    EffectsCard e;
    // Shows the view that owns the dropdown: 1 for voice type, 2 for the delay preset, and 3 for
    // anything else, which here is the reverb preset.
    e.show (c.dropdown == EffectsSection::voiceType ? 1 : c.dropdown == EffectsSection::delayPreset ? 2 : 3, false);
    // The global switch is turned off first, so the final check shows the preset turning it back
    // on.
    e.fixture.setParameter ("effectOn", 0.0f);
    toolstest::WriteLog log (e.fixture.parameters());

    // Synchronous notification makes the whole row be written within this call, so the log is
    // complete on the next line without running the message loop.
    e.card.dropdowns[(size_t) c.dropdown].setSelectedId (c.itemId, juce::sendNotificationSync);

    EXPECT_EQ (log.writes, c.order);
    // Writes and gesture starts must match the same list, so each write has a gesture of its own,
    // in the same order.
    EXPECT_EQ (log.gestureStarts, c.order);
    for (const auto& [id, expected] : c.values)
        EXPECT_NEAR (e.value (id), expected, 1.0e-3f) << id;
    EXPECT_GE (e.value ("effectOn"), 0.5f);
}

// LowAndWarm writes its module switch before effectOn, while the delay and reverb rows write
// effectOn first. DarkEcho writes the division where VocalSlap writes the time, and
// effectDelayTimeMs must still read 300 afterwards.
INSTANTIATE_TEST_SUITE_P (Rows, EffectPresets, ::testing::Values (
    PresetCase { "LowAndWarm", EffectsSection::voiceType, 3,
                 toolstest::ids ({ "effectCharacterOn", "effectOn", "effectCharacterMonster", "effectCharacterSub", "effectCharacterDrive",
                                   "effectCharacterPitch", "effectCharacterShift", "effectCharacterMix" }),
                 { { "effectCharacterPitch", -2.0f }, { "effectCharacterShift", -0.16f }, { "effectCharacterMix", 0.72f } } },
    PresetCase { "VocalSlap", EffectsSection::delayPreset, 2,
                 toolstest::ids ({ "effectOn", "effectDelayOn", "effectDelayMode", "effectDelaySync", "effectDelayTimeMs", "effectDelayFeedback",
                                   "effectDelayTone", "effectDelaySat", "effectDelayDuck", "effectDelayWidth", "effectDelayMix" }),
                 { { "effectDelayMode", 3.0f }, { "effectDelaySync", 0.0f }, { "effectDelayTimeMs", 105.0f }, { "effectDelayMix", 0.14f } } },
    PresetCase { "DarkEcho", EffectsSection::delayPreset, 5,
                 toolstest::ids ({ "effectOn", "effectDelayOn", "effectDelayMode", "effectDelaySync", "effectDelayDivision", "effectDelayFeedback",
                                   "effectDelayTone", "effectDelaySat", "effectDelayDuck", "effectDelayWidth", "effectDelayMix" }),
                 { { "effectDelayDivision", 1.0f }, { "effectDelayTimeMs", 300.0f }, { "effectDelayFeedback", 0.36f } } },
    PresetCase { "WideHall", EffectsSection::reverbPreset, 5,
                 toolstest::ids ({ "effectOn", "effectReverbOn", "effectReverbMode", "effectReverbSize", "effectReverbPredelay", "effectReverbTone",
                                   "effectReverbSat", "effectReverbDuck", "effectReverbWidth", "effectReverbMix" }),
                 { { "effectReverbMode", 1.0f }, { "effectReverbPredelay", 42.0f }, { "effectReverbWidth", 0.94f } } }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

TEST (EffectPresets, ManualWritesNothingButVoiceTypeManualStillTouchesCharacter)
{
    EffectsCard e;
    e.show (EffectsSection::delay, false);
    // Item 3 is selected first, so the later switch to item 1 is a real change and its
    // notification fires.
    e.card.dropdowns[EffectsSection::delayPreset].setSelectedId (3, juce::sendNotificationSync);
    toolstest::WriteLog log (e.fixture.parameters());
    e.card.dropdowns[EffectsSection::delayPreset].setSelectedId (1, juce::sendNotificationSync);
    EXPECT_TRUE (log.writes.empty());

    e.show (EffectsSection::character, false);
    e.card.dropdowns[EffectsSection::voiceType].setSelectedId (2, juce::sendNotificationSync);
    e.fixture.setParameter ("effectCharacterOn", 0.0f);
    e.fixture.setParameter ("effectOn", 0.0f);
    // The character module and effectOn were turned off and the log cleared, so the next selection
    // is seen on its own.
    log.clear();
    e.card.dropdowns[EffectsSection::voiceType].setSelectedId (1, juce::sendNotificationSync);
    // Item 1 on the voice type writes effectCharacterOn and nothing else, and leaves effectOn off.
    EXPECT_EQ (log.writes, toolstest::ids ({ "effectCharacterOn" }));
    EXPECT_LT (e.value ("effectOn"), 0.5f);
}

TEST (EffectPresets, DottedEighthShowsDivisionAtOnce)
{
    EffectsCard e;
    e.show (EffectsSection::delay, false);
    // Delay preset item 3 must select the division shown as "1/8." and swap the time knob for the
    // DIV dropdown without running the message loop.
    e.card.dropdowns[EffectsSection::delayPreset].setSelectedId (3, juce::sendNotificationSync);
    EXPECT_TRUE (e.card.dropdowns[EffectsSection::delayDivision].isVisible());
    EXPECT_EQ (e.card.dropdowns[EffectsSection::delayDivision].getText(), "1/8.");
    EXPECT_FALSE (e.card.findKnob ("effectDelayTimeMs")->isVisible());
}

TEST (EffectsSectionPaint, OffModuleShowsDimBadgeAndLiveVeilCoversPitchViews)
{
    EffectsCard e;
    e.card.windowStyle = true;
    e.show (EffectsSection::harmony, false);
    e.fixture.setParameter ("effectHarmonyOn", 1.0f);
    // Snapshots are taken straight after each setParameter, so the lamp must repaint from the
    // parameter without running the message loop.
    auto onImage = guitest::snapshot (e.card);
    e.fixture.setParameter ("effectHarmonyOn", 0.0f);
    auto offImage = guitest::snapshot (e.card);
    guitest::saveSnapshot (offImage, "effects-section-off");

    // The lamp: a teal core when on, a dark core when off.
    const auto lampOn = guitest::measureRegion (onImage, { 774 - 17, 17, 4, 4 }).mean;
    const auto lampOff = guitest::measureRegion (offImage, { 774 - 17, 17, 4, 4 }).mean;
    EXPECT_GT (lampOn.getGreen(), 120);
    EXPECT_LT (lampOff.getGreen(), 60);

    // Setting mode to 0 is expected to put the card into live mode; running the message loop lets
    // the change arrive before the assertion.
    e.fixture.setParameter ("mode", 0.0f);
    guitest::pumpMessages();
    ASSERT_TRUE (e.card.liveMode);
    auto liveImage = guitest::snapshot (e.card);
    guitest::saveSnapshot (liveImage, "effects-section-live");
    // The notice pill is centred in the body: dark with white text in it.
    const juce::Rectangle<int> pill (774 / 2 - 100, 51 + (240 - 20 - 38 - 6) / 2 - 15, 200, 30);
    EXPECT_GT (guitest::fractionAway (liveImage, pill, juce::Colours::black, 120), 0.03);
    // The same body strip is measured in the live and off images; the live image must be the
    // darker of the two.
    const auto bodyLive = guitest::measureRegion (liveImage, { 20, 200, 30, 10 }).mean;
    const auto bodyOff = guitest::measureRegion (offImage, { 20, 200, 30, 10 }).mean;
    EXPECT_LT (bodyLive.getBrightness(), bodyOff.getBrightness());

    // Switching to delay, which is not a pitch view, brings the strip back to the off brightness
    // within 0.02.
    e.show (EffectsSection::delay, false);
    auto delayImage = guitest::snapshot (e.card);
    EXPECT_NEAR (guitest::measureRegion (delayImage, { 20, 200, 30, 10 }).mean.getBrightness(), bodyOff.getBrightness(), 0.02f);
}
} // namespace
} // namespace effectssectiontest
