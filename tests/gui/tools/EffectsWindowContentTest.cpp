/*
 * Builds EffectsWindowContent on a real tree with a scripted EngineTelemetry. It checks the
 * layout, tuning styles, the Find Key countdown, the creative tiles, suite presets, the status
 * pill, header painting and the tooltip. Window replaces the content's millisecond counter and
 * pointer position with its own fields. Its tick() moves time by 50 ms and calls timerCallback
 * directly, so timed behaviour is counted in ticks, 20 to a second. ScriptedKeyDetector plays the
 * audio thread's part of Find Key through the same telemetry the content reads.
 */
#include "gui/tools/EffectsWindowContent.h"
#include "gui/tools/ToolsTestSupport.h"

#include <gtest/gtest.h>

namespace effectswindowcontenttest
{
using toolstest::plain;

namespace
{
// The content on a real parameter tree, a telemetry record the test scripts
// and a millisecond counter the test moves; its own timer is stopped and
// the test runs the ticks.
struct Window
{
    Window()
    {
        content.setLookAndFeel (&fixture.lookAndFeel);
        // Both hooks capture this and read Window's own fields, so a test's change to nowMs or
        // pointer is seen at the next call.
        content.millisecondCounter = [this] { return nowMs; };
        content.pointerScreenPosition = [this] { return pointer; };
        content.setSize (818, 620);
        guitest::pumpMessages();
    }
    ~Window() { content.setLookAndFeel (nullptr); }

    void tick (int count = 1)
    {
        for (int i = 0; i < count; ++i)
        {
            nowMs += 50;
            // Time moves before the callback, so each call sees a counter 50 ms later than the
            // call before.
            content.timerCallback();
        }
    }

    float value (const char* id) { return plain (fixture.parameters(), id); }

    guitest::GuiFixture fixture;
    EngineTelemetry telemetry;
    juce::uint32 nowMs = 100000;
    std::optional<juce::Point<float>> pointer;
    // Declared last, so the fixture, telemetry, nowMs and pointer all exist before the content is
    // constructed from them.
    EffectsWindowContent content { fixture.parameters(), &telemetry };
};

TEST (EffectsWindowLayout, StacksHeaderTuningRowTilesAndEffects)
{
    Window w;
    // The 818 px width leaves a 22 px margin on each side, so every section is 818 − 44 = 774
    // wide.
    EXPECT_EQ (w.content.headerArea, juce::Rectangle<int> (22, 18, 774, 44));
    EXPECT_EQ (w.content.tuningArea, juce::Rectangle<int> (22, 72, 774, 202));
    EXPECT_EQ (w.content.creativeRowArea.getY(), 288);
    // Tile 1 sits 195 px right of the tile row's start: one 187 px tile plus an 8 px gap.
    EXPECT_EQ (w.content.tiles[1]->getBounds(), juce::Rectangle<int> (22 + 195, 316, 187, 52));
    EXPECT_EQ (w.content.effectsSection.getBounds(), juce::Rectangle<int> (22, 384, 774, 240));
    EXPECT_EQ (w.content.suitePresetBox.getBounds(), juce::Rectangle<int> (284, 36, 178, 23));
    EXPECT_EQ (w.content.tuningButton.getBounds().getY(), 72 + 42 + 5);

    // Essentials: four tuning columns of 180 px; Advanced: seven of 99 px.
    EXPECT_EQ (w.content.knobLabels[1].getX() - w.content.knobLabels[0].getX(), 188);
    EXPECT_FALSE (w.content.knobs[3]->isVisible());
    w.content.setAdvancedView (true);
    EXPECT_EQ (w.content.knobLabels[1].getX() - w.content.knobLabels[0].getX(), 107);
    EXPECT_TRUE (w.content.knobs[3]->isVisible());
    EXPECT_EQ (w.content.advancedButton.getButtonText(), "Essentials");
    // The Advanced view also takes the effects section out of essentials mode.
    EXPECT_FALSE (w.content.effectsSection.essentials);
}

TEST (EffectsWindowLayout, AdvancedToggleReportsEachChange)
{
    Window w;
    std::vector<bool> reports;
    w.content.onAdvancedToggled = [&reports] (bool advanced) { reports.push_back (advanced); };
    w.content.setAdvancedView (true);
    // A repeated true is no change and must not be reported again.
    w.content.setAdvancedView (true);
    w.content.setAdvancedView (false);
    EXPECT_EQ (reports, (std::vector<bool> { true, false }));
}

TEST (TuningStyles, APickedStyleWritesItsSetWithoutGesturesAndManualWritesNothing)
{
    Window w;
    toolstest::WriteLog log (w.fixture.parameters());
    // Only tuningStyle gets a gesture, although several tuning parameters change.
    w.content.styleBox.setSelectedId (3, juce::sendNotificationSync); // Hard Tune
    guitest::pumpMessages();

    EXPECT_FLOAT_EQ (w.value ("tuningAmount"), 1.0f);
    for (auto* id : { "tuningAttack", "tuningSmoothing", "tuningHumanize", "tuningFormant" })
        EXPECT_FLOAT_EQ (w.value (id), 0.0f) << id;
    EXPECT_NEAR (w.value ("tuningAutoRelease"), 0.2f, 1.0e-4f);
    EXPECT_FLOAT_EQ (w.value ("tuningMode"), 2.0f);
    EXPECT_EQ (log.gestureStarts, toolstest::ids ({ "tuningStyle" }));
    // Hard Tune sets tuningMode to 2, which is expected to disable both the key and the scale
    // boxes.
    EXPECT_FALSE (w.content.keyBox.isEnabled());
    EXPECT_FALSE (w.content.scaleBox.isEnabled());

    // tuningAmount is moved off its Hard Tune value, so choosing Manual can be seen to write
    // nothing when 0.3 stays put.
    w.fixture.setParameter ("tuningAmount", 0.3f);
    w.content.styleBox.setSelectedId (4, juce::sendNotificationSync); // Manual
    guitest::pumpMessages();
    EXPECT_NEAR (w.value ("tuningAmount"), 0.3f, 1.0e-4f);
}

TEST (TuningStyles, AutomationAndRestoreOfTheStyleRewriteNoKnob)
{
    Window w;
    w.fixture.setParameter ("tuningAmount", 0.3f);
    // Automation to style 2 selects combo item 3, so item ids are the style index plus one. No
    // knob is rewritten.
    w.fixture.setParameter ("tuningStyle", 2.0f);
    guitest::pumpMessages();
    EXPECT_NEAR (w.value ("tuningAmount"), 0.3f, 1.0e-4f);
    EXPECT_EQ (w.content.styleBox.getSelectedId(), 3);

    auto state = w.fixture.parameters().copyState();
    // The style is changed between the copy and the restore, so the restore is a real change of
    // tuningStyle.
    w.fixture.setParameter ("tuningStyle", 0.0f);
    w.fixture.parameters().replaceState (state);
    guitest::pumpMessages();
    EXPECT_NEAR (w.value ("tuningAmount"), 0.3f, 1.0e-4f);
}

TEST (TuningControls, ChromaticModeDisablesKeyAndScaleChromaticScaleOnlyKey)
{
    Window w;
    w.fixture.setParameter ("tuningMode", 0.0f);
    w.fixture.setParameter ("tuningScale", 10.0f);
    guitest::pumpMessages();
    // With mode 0 and scale 10 only the key box is disabled. With mode 2 the scale box is disabled
    // too, while the mode box stays enabled.
    EXPECT_FALSE (w.content.keyBox.isEnabled());
    EXPECT_TRUE (w.content.scaleBox.isEnabled());
    w.fixture.setParameter ("tuningMode", 2.0f);
    guitest::pumpMessages();
    EXPECT_FALSE (w.content.scaleBox.isEnabled());
    EXPECT_TRUE (w.content.modeBox.isEnabled());
}

// The audio thread's side of Find Key, scripted: it takes the request after
// a delay and reports a stable key from a given time on.
struct ScriptedKeyDetector
{
    Window& w;
    // Times count from the click in 50 ms ticks. requested is raised by onFindKeyStarted; the
    // request is reported served through keyRequestsServed once elapsed reaches servedAfterMs.
    int servedAfterMs = 50;
    int stableAfterMs = 1000;
    int elapsed = 0;
    bool requested = false;

    void tick()
    {
        elapsed += 50;
        // With the default of 50, the request is served at the first tick after it was made.
        if (requested && elapsed >= servedAfterMs)
        {
            w.telemetry.keyRequestsServed.fetch_add (1);
            requested = false;
        }
        // From stableAfterMs on, every tick reports key 9 with scale 1 as valid.
        if (elapsed >= stableAfterMs)
        {
            w.telemetry.detectedKey = 9;
            w.telemetry.detectedScale = 1;
            w.telemetry.tuningKeyValid = true;
        }
        // Telemetry is updated before the window ticks, so the content sees this tick's values at
        // once.
        w.tick();
    }
};

TEST (FindKey, AKeyStableAfterOneSecondIsWrittenTwoSecondsAfterTheClick)
{
    Window w;
    ScriptedKeyDetector detector { w };
    w.content.onFindKeyStarted = [&detector] { detector.requested = true; };
    w.content.findKeyButton.triggerClick();
    // A short run of the message loop lets the click reach the content; the button then shows the
    // 8 s countdown.
    guitest::pumpMessages (5);
    EXPECT_EQ (w.content.findKeyButton.getButtonText(), "8s");
    EXPECT_TRUE (w.content.findKeyButton.getToggleState());

    // The loop stops after 39 ticks, at 1950 ms: the key has been stable since 1000 ms but must
    // not be written yet.
    while (detector.elapsed < 1950)
        detector.tick();
    EXPECT_EQ (w.content.findKeyButton.getButtonText(), "7s");
    EXPECT_NE (w.value ("tuningKey"), 9.0f);

    // Two more ticks reach 2050 ms, by which point the key and scale must be written and the
    // search ended.
    for (int i = 0; i < 2; ++i)
        detector.tick();
    EXPECT_FLOAT_EQ (w.value ("tuningKey"), 9.0f);
    EXPECT_FLOAT_EQ (w.value ("tuningScale"), 1.0f);
    EXPECT_EQ (w.content.findKeyButton.getButtonText(), "Find Key");
    EXPECT_FALSE (w.content.findKeyActive);
}

TEST (FindKey, AKeyStableAfterFiveSecondsIsWrittenAtFive)
{
    Window w;
    ScriptedKeyDetector detector { w };
    detector.stableAfterMs = 5000;
    w.content.onFindKeyStarted = [&detector] { detector.requested = true; };
    w.content.findKeyClicked();
    // At 4950 ms the search is still listening. The tick to 5000 ms, the first in which the key is
    // stable, must write it and end the search on that same tick.
    while (detector.elapsed < 4950)
        detector.tick();
    EXPECT_TRUE (w.content.findKeyActive);
    detector.tick();
    EXPECT_FALSE (w.content.findKeyActive);
    EXPECT_FLOAT_EQ (w.value ("tuningKey"), 9.0f);
}

TEST (FindKey, AStableKeyFromBeforeTheRequestIsNoResult)
{
    Window w;
    // The detector was stable before the click and never takes the request
    // (the host is stopped): the old key is no answer.
    w.telemetry.detectedKey = 4;
    w.telemetry.tuningKeyValid = true;
    w.fixture.setParameter ("tuningKey", 0.0f);
    w.content.findKeyClicked();

    juce::StringArray labels;
    // 170 ticks is 8.5 s, past the 8 s countdown; the loop ends as soon as the search does.
    for (int i = 0; i < 170 && w.content.findKeyActive; ++i)
    {
        w.tick();
        labels.addIfNotAlreadyThere (w.content.findKeyButton.getButtonText());
    }
    // addIfNotAlreadyThere keeps each label once, in order of first appearance, so this is the
    // whole sequence with no other text in between.
    EXPECT_EQ (labels, juce::StringArray ({ "8s", "7s", "6s", "5s", "4s", "3s", "2s", "1s", "0s", "No Key" }));
    EXPECT_FLOAT_EQ (w.value ("tuningKey"), 0.0f);
}

TEST (FindKey, CountsDownToNoKeyThenShowsFindKeyAgainAndIgnoresClicksWhileListening)
{
    Window w;
    int starts = 0;
    w.content.onFindKeyStarted = [&starts] { ++starts; };
    w.content.findKeyClicked();
    // A second click 40 ticks (2 s) in must not start another search.
    w.tick (40);
    w.content.findKeyClicked();
    EXPECT_EQ (starts, 1);
    // After 40 + 119 = 159 ticks the label is "1s". Tick 160 (8 s) shows "0s" and tick 161 shows
    // "No Key".
    w.tick (119);
    EXPECT_EQ (w.content.findKeyButton.getButtonText(), "1s");
    w.tick();
    EXPECT_EQ (w.content.findKeyButton.getButtonText(), "0s");
    w.tick();
    EXPECT_EQ (w.content.findKeyButton.getButtonText(), "No Key");
    EXPECT_FALSE (w.content.findKeyButton.getToggleState());

    // No ticks run here, so the return to "Find Key" comes through the message loop; the test
    // waits for it by pumping.
    guitest::pumpUntil ([&] { return w.content.findKeyButton.getButtonText() == "Find Key"; });
    EXPECT_EQ (w.content.findKeyButton.getButtonText(), "Find Key");
    w.content.findKeyClicked();
    EXPECT_EQ (starts, 2);
}

TEST (CreativeTiles, ATileChoosesTheViewInOneGestureAndTheDotFollowsTheModule)
{
    Window w;
    toolstest::WriteLog log (w.fixture.parameters());
    // Clicking tile 3 must write effectType 3 under one gesture and show view 3 in the effects
    // section.
    w.content.tiles[3]->triggerClick();
    guitest::pumpMessages();
    EXPECT_EQ (log.gestureStarts, toolstest::ids ({ "effectType" }));
    EXPECT_FLOAT_EQ (w.value ("effectType"), 3.0f);
    EXPECT_EQ (w.content.effectsSection.currentView, 3);
    EXPECT_TRUE (w.content.tiles[3]->selected);
    EXPECT_FALSE (w.content.tiles[0]->selected);

    w.fixture.setParameter ("effectReverbOn", 1.0f);
    // The tile's on dot is checked after a tick, in each direction.
    w.tick();
    EXPECT_TRUE (w.content.tiles[3]->on);
    w.fixture.setParameter ("effectReverbOn", 0.0f);
    w.tick();
    EXPECT_FALSE (w.content.tiles[3]->on);
}

TEST (CreativeTiles, OpeningTheWindowWritesNoEffectType)
{
    guitest::GuiFixture fixture;
    fixture.setParameter ("effectType", 2.0f);
    // The log exists before the content is constructed, so any write made during construction
    // would show up.
    toolstest::WriteLog log (fixture.parameters());
    // Built with a null telemetry pointer; the view and the selected tile must still come from the
    // existing effectType 2.
    EffectsWindowContent content (fixture.parameters(), nullptr);
    EXPECT_FALSE (log.wrote ("effectType"));
    EXPECT_EQ (content.effectsSection.currentView, 2);
    EXPECT_TRUE (content.tiles[2]->selected);
}

TEST (SuitePresets, NaturalSpaceWritesTheStyleThenItsOwnValuesAndShowsDelay)
{
    Window w;
    // Character is put in front and left off, so the preset's change of view and its leaving
    // character alone can both be seen.
    w.content.setEffectView (1); // Character in front, and off
    toolstest::WriteLog log (w.fixture.parameters());
    // Suite preset item 2 must apply the Natural style and its values, then show delay with the
    // "1/8." division.
    w.content.suitePresetBox.setSelectedId (2, juce::sendNotificationSync);
    guitest::pumpMessages();

    EXPECT_NEAR (w.value ("tuningAmount"), 0.66f, 1.0e-4f);
    EXPECT_EQ (w.content.styleBox.getText(), "Natural");
    EXPECT_EQ (w.content.effectsSection.currentView, 2);
    EXPECT_EQ (w.content.effectsSection.dropdowns[EffectsSection::delayDivision].getText(), "1/8.");
    EXPECT_TRUE (w.content.effectsSection.dropdowns[EffectsSection::delayDivision].isVisible());
    EXPECT_LT (w.value ("effectCharacterOn"), 0.5f);
    for (const auto& id : log.writes)
        EXPECT_FALSE (id.startsWith ("effectCharacter")) << id;

    // One gesture per written row, in table order, then the view choice.
    std::vector<juce::String> rowGestures;
    for (const auto& id : log.gestureStarts)
        rowGestures.push_back (id);
    // 41 gesture starts are expected: 40 table rows, from tuningOn to effectReverbMix at index 39,
    // then effectType last.
    ASSERT_EQ (rowGestures.size(), 41u);
    EXPECT_EQ (rowGestures.front(), "tuningOn");
    EXPECT_EQ (rowGestures[6], "tuningStyle");
    EXPECT_EQ (rowGestures[39], "effectReverbMix");
    EXPECT_EQ (rowGestures.back(), "effectType");
}

TEST (SuitePresets, DefaultAfterAnalogWarmTurnsTheDelayOffAndKeepsItsValues)
{
    Window w;
    w.content.suitePresetBox.setSelectedId (3, juce::sendNotificationSync);
    // After item 3 then item 1, delay is turned off while tuningStyle 3, the delay mode and tone,
    // and tuningAmount 0.62 stay as item 3 left them, and the view stays on delay.
    w.content.suitePresetBox.setSelectedId (1, juce::sendNotificationSync);
    guitest::pumpMessages();
    EXPECT_LT (w.value ("effectDelayOn"), 0.5f);
    EXPECT_FLOAT_EQ (w.value ("tuningStyle"), 3.0f);
    EXPECT_FLOAT_EQ (w.value ("effectDelayMode"), 2.0f);
    EXPECT_NEAR (w.value ("effectDelayTone"), 0.28f, 1.0e-4f);
    EXPECT_NEAR (w.value ("tuningAmount"), 0.62f, 1.0e-4f);
    EXPECT_EQ (w.content.effectsSection.currentView, 2);
}

// tuningOn and live are set through parameters, strength and confidence through telemetry; text is
// what the pill must show.
struct PillCase
{
    const char* name;
    bool tuningOn;
    bool live;
    float strength, confidence;
    const char* text;
};

void PrintTo (const PillCase& c, std::ostream* os) { *os << c.name; }

class StatusPill : public ::testing::TestWithParam<PillCase> {};

TEST_P (StatusPill, ReadsTheTuningState)
{
    const auto& c = GetParam();
    Window w;
    w.fixture.setParameter ("tuningOn", c.tuningOn ? 1.0f : 0.0f);
    w.fixture.setParameter ("mode", c.live ? 0.0f : 1.0f);
    guitest::pumpMessages();
    w.telemetry.tuningStrength = c.strength;
    w.telemetry.tuningConfidence = c.confidence;
    // The pill is checked only after a tick, once the content has taken in the new telemetry
    // values.
    w.tick();
    EXPECT_EQ (w.content.getStatusPillText(), c.text);

    const auto image = guitest::snapshot (w.content);
    // A 6 by 14 strip 116 px in from the tuning area's right edge and 9 px down. Its mean must
    // have red above 180 for Live Safe, green above 120 for Correcting, and red below 80
    // otherwise.
    const auto pill = juce::Rectangle<int> (w.content.tuningArea.getRight() - 116, w.content.tuningArea.getY() + 9, 6, 14);
    const auto mean = guitest::measureRegion (image, pill).mean;
    if (juce::String (c.text) == "Live Safe")
        EXPECT_GT (mean.getRed(), 180);
    else if (juce::String (c.text) == "Correcting")
        EXPECT_GT (mean.getGreen(), 120);
    else
        EXPECT_LT (mean.getRed(), 80);
}

// Examples: strength 0.3 with confidence 0.9 must read Correcting, 0.02 with 0.5 Listening, and
// 0.02 with 0.1 Armed.
INSTANTIATE_TEST_SUITE_P (States, StatusPill, ::testing::Values (
    PillCase { "LiveSafe", true, true, 0.9f, 0.9f, "Live Safe" },
    PillCase { "Correcting", true, false, 0.3f, 0.9f, "Correcting" },
    PillCase { "Listening", true, false, 0.02f, 0.5f, "Listening" },
    PillCase { "Armed", true, false, 0.02f, 0.1f, "Armed" },
    PillCase { "Off", false, false, 0.0f, 0.0f, "Off" }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

TEST (EffectsWindowPaint, HeaderScreenShowsTheSweepAndTheWave)
{
    Window w;
    // A fixed animationPhase gives the same painted header on every run.
    w.content.animationPhase = 0.5f;
    const auto image = guitest::snapshot (w.content);
    guitest::saveSnapshot (image, "vocal-tools-content");

    // The screen sits right of x 490 in the header; the title left of it.
    const juce::Rectangle<int> screen (22 + 468 + 20, 18 + 8, 774 - 468 - 10 - 40, 28);
    EXPECT_LT (guitest::measureRegion (image, screen).mean.getBrightness(), 0.2f);
    EXPECT_GT (guitest::fractionAway (image, screen, juce::Colour (0xff081210), 40), 0.02);
    // More than 5% of the title strip's pixels must differ from the header colour.
    EXPECT_GT (guitest::fractionAway (image, { 22, 18, 100, 22 }, juce::Colour (0xff252b32), 60), 0.05);

    // A header narrower than 558 px shows no screen.
    w.content.setSize (44 + 557, 620);
    const auto narrow = guitest::snapshot (w.content);
    ASSERT_EQ (w.content.headerArea.getWidth(), 557);
    const juce::Rectangle<int> where (22 + 470, 20, 80, 40);
    // Where the screen would be, fewer than 2% of pixels may differ from the header colour.
    EXPECT_LT (guitest::fractionAway (narrow, where, juce::Colour (0xff242a31), 24), 0.02);
}

TEST (EffectsWindowTooltip, ShowsAfterRestFollowsWithinTwelvePixelsAndHidesBeyond)
{
    Window w;
    const auto centre = w.content.tuningButton.getBounds().getCentre().toFloat();
    w.pointer = centre;
    // The hover starts at this tick. The tip must still be hidden 8 ticks later and appear on the
    // ninth, 450 ms in.
    w.tick();
    w.tick (8); // 400 ms after the hover started
    EXPECT_FALSE (w.content.tipVisible);
    w.tick();
    EXPECT_TRUE (w.content.tipVisible);
    EXPECT_EQ (w.content.tipText, w.content.tuningButton.getTooltip());
    const auto shown = w.content.tipBounds;
    // The tip's top-left sits 14 px right of and 16 px below the pointer.
    EXPECT_EQ (shown.getPosition(), centre.roundToInt() + juce::Point<int> (14, 16));

    w.pointer = centre + juce::Point<float> (8.0f, 0.0f);
    w.tick();
    EXPECT_TRUE (w.content.tipVisible);
    EXPECT_EQ (w.content.tipBounds.getX(), shown.getX() + 8);

    // A 13 px move is past the 12 px limit: it hides the tip and restarts the rest wait, so 9
    // further ticks bring it back.
    w.pointer = centre + juce::Point<float> (13.0f, 0.0f);
    w.tick();
    EXPECT_FALSE (w.content.tipVisible);
    w.tick (9);
    EXPECT_TRUE (w.content.tipVisible);

    // A missing pointer position hides the tip and clears the pending text, so the old hover
    // cannot show a tip later.
    w.pointer = std::nullopt; // a touch source
    w.tick();
    EXPECT_FALSE (w.content.tipVisible);
    EXPECT_TRUE (w.content.tipPendingText.isEmpty());
}

TEST (EffectsWindowTooltip, FlipsAtTheEdgesStaysInsideAndWrapsLongText)
{
    Window w;
    const juce::String longText = "Vocal Suite starting points for tuning, a subtle Double, delay, and reverb. They enable the required FX but do not add hidden Character processing.";
    // Near the bottom-right corner the bubble must stay inside the window and at least 8 px from
    // the left edge, be no wider than 288, and be taller than one line because the long text
    // wraps.
    const auto nearCorner = w.content.layoutWindowTooltip (longText, { 810, 612 });
    EXPECT_LT (nearCorner.getRight(), 810);
    EXPECT_LT (nearCorner.getBottom(), 612);
    EXPECT_GE (nearCorner.getX(), 8);
    EXPECT_LE (nearCorner.getWidth(), 260 + 28);
    EXPECT_GT (nearCorner.getHeight(), 34 + 20); // wrapped onto several lines

    const auto normal = w.content.layoutWindowTooltip ("Short", { 100, 100 });
    // Away from the edges the 14, 16 offset applies: a pointer at (100, 100) gives (114, 116), and
    // short text keeps the bubble under 100 px wide.
    EXPECT_EQ (normal.getPosition(), juce::Point<int> (114, 116));
    EXPECT_LT (normal.getWidth(), 100);
}

TEST (EffectsWindowTooltip, ABubbleBelowThePointerPointsUpAndIsDrawnInTheAccent)
{
    Window w;
    // The tip state is set by hand rather than by hovering, so one bubble is painted at a known
    // place.
    w.content.tipText = "Allowed target-note scale for tuning and IN KEY harmony.";
    w.content.tipPointer = { 200, 200 };
    w.content.tipBounds = w.content.layoutWindowTooltip (w.content.tipText, w.content.tipPointer);
    w.content.tipVisible = true;
    const auto image = guitest::snapshot (w.content);
    guitest::saveSnapshot (image, "vocal-tools-tooltip");
    const auto b = w.content.tipBounds;
    // The dark body under the text, and the teal outline on its left edge.
    EXPECT_LT (guitest::measureRegion (image, { b.getX() + 6, b.getBottom() - 8, 8, 4 }).mean.getBrightness(), 0.2f);
    const auto edge = guitest::measureRegion (image, { b.getX() + 1, b.getCentreY(), 2, 4 }).mean;
    EXPECT_GT (edge.getGreen(), edge.getRed() + 30);
}
} // namespace
} // namespace effectswindowcontenttest
