/*
 * Tests the output card. A table of knob turns, chip clicks and the power pill checks that each
 * control writes exactly one parameter, shows its value text and posts its focus event. Further
 * tests take the AUTO chip through its idle, measuring and held-trim states, then cover the power
 * and advanced-view switches, the gain-reduction well, and the layout at editor size. OutputCard
 * builds a powered card with the limiter on and attaches a focus log; a GestureRecorder on the
 * processor captures which parameters each action writes. Parameter changes reach the card over
 * the message loop, so tests pump before checking what the card shows.
 */
#include "gui/sections/OutputSection.h"
#include "gui/sections/SectionTestSupport.h"
#include "GestureRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace outputsectiontest
{
namespace
{
struct OutputCard
{
    OutputCard()
    {
        fixture.setParameter ("outputOn", 1.0f);
        fixture.setParameter ("limiterOn", 1.0f);
        // Gain starts at 1 dB so that the TrimAtZero row really changes the parameter; from 0 dB
        // that turn would write nothing and the one-write check would fail.
        fixture.setParameter ("outputGainDb", 1.0f);
        card.setLookAndFeel (&fixture.lookAndFeel);
        card.setSize (278, 153);
        guitest::pumpMessages();
        // Attached after the pump, so setup messages never reach the log and the no-event rows can
        // expect an empty log.
        focus.attach (card);
    }
    ~OutputCard() { card.setLookAndFeel (nullptr); }

    float value (const char* id) { return sectiontest::plainValue (fixture.parameters(), id); }

    guitest::GuiFixture fixture;
    OutputSection card { fixture.parameters() };
    sectiontest::FocusLog focus;
};

// A chip click as the user makes it; the click arrives on a later turn of
// the message loop, so the loop runs until it has.
void click (juce::Button& chip)
{
    chip.triggerClick();
    guitest::pumpMessages();
}

// One table row. A non-null knob is turned to turnTo; otherwise act runs. valueText is the knob's
// text for the new value.
struct EventCase
{
    const char* name;
    DetentRotarySlider OutputSection::*knob; // null: a chip or the pill
    double turnTo;
    std::function<void (OutputCard&)> act;
    const char* parameterId;
    float expectedValue;
    const char* valueText;
    const char* focusText; // null: no focus event
    float focusNorm;
};

// Trim norms of 0.5 at 0 dB and 0.375 at -6 dB give 0.5 - 6/48. The release norm (150.7 - 20) /
// 480 counts from 20 ms, while its text drops the fraction. Push text rounds to whole dB with
// halves moving away from zero (2.5 gives +3, -2.5 gives -3), and push posts no focus event.
const std::vector<EventCase> eventCases {
    { "TrimAtZero", &OutputSection::trimKnob, 0.0, nullptr, "outputGainDb", 0.0f, "0.0 dB", "GAIN +0.0 dB", 0.5f },
    { "TrimDown", &OutputSection::trimKnob, -6.0, nullptr, "outputGainDb", -6.0f, "-6.0 dB", "GAIN -6.0 dB", 0.375f },
    { "Ceiling", &OutputSection::ceilingKnob, -3.0, nullptr, "limiterCeilingDb", -3.0f, "-3.0 dB", "CEILING -3.0 dB", 0.75f },
    { "ReleaseDropsTheFraction", &OutputSection::releaseKnob, 150.7, nullptr, "limiterReleaseMs", 150.7f, "150 ms", "RELEASE 150 ms", 130.7f / 480.0f },
    { "Lookahead", &OutputSection::lookKnob, 2.5, nullptr, "limiterLookaheadMs", 2.5f, "2.5 ms", "LOOKAHEAD 2.5 ms", 0.5f },
    { "PushRoundsUp", &OutputSection::pushKnob, 2.5, nullptr, "outputLoudness", 2.5f, "+3 dB", nullptr, 0.0f },
    { "PushRoundsDown", &OutputSection::pushKnob, -2.5, nullptr, "outputLoudness", -2.5f, "-3 dB", nullptr, 0.0f },
    { "PushNearZero", &OutputSection::pushKnob, 0.4, nullptr, "outputLoudness", 0.4f, "0 dB", nullptr, 0.0f },
    { "AdvChip", nullptr, 0.0, [] (OutputCard& c) { c.card.advChip.triggerClick(); }, "limiterAdvOpen", 1.0f, nullptr, nullptr, 0.0f },
    { "LimChip", nullptr, 0.0, [] (OutputCard& c) { c.card.limChip.triggerClick(); }, "limiterOn", 0.0f, nullptr, nullptr, 0.0f },
    { "PowerPill", nullptr, 0.0, [] (OutputCard& c) { c.card.onPowerToggle(); }, "outputOn", 0.0f, nullptr, nullptr, 0.0f },
};

class OutputEventTable : public ::testing::TestWithParam<EventCase> {};

TEST_P (OutputEventTable, WritesItsParameterAndPostsItsFocusEvent)
{
    const auto& testCase = GetParam();
    OutputCard c;
    sectiontest::GestureRecorder recorder (c.fixture.processor);

    // Knob rows notify synchronously, so the parameter write happens inside setValue.
    if (testCase.knob != nullptr)
        (c.card.*testCase.knob).setValue (testCase.turnTo, juce::sendNotificationSync);
    else
        testCase.act (c);
    guitest::pumpMessages();

    // The tolerance grows with the value's size: it is 1e-3 below magnitude 1 and 0.1507 for the
    // 150.7 ms release.
    EXPECT_NEAR (c.value (testCase.parameterId), testCase.expectedValue, 1.0e-3f * std::max (1.0f, std::abs (testCase.expectedValue)));
    // The recorded changes must be this parameter alone, so a control that also wrote any other
    // parameter fails here.
    EXPECT_EQ (recorder.changes, std::vector<juce::String> { testCase.parameterId }) << "one write, to its own parameter";

    if (testCase.knob != nullptr)
    {
        auto& knob = c.card.*testCase.knob;
        EXPECT_EQ (knob.getTextFromValue (knob.getValue()), testCase.valueText);
    }
    if (testCase.focusText != nullptr)
    {
        ASSERT_NE (c.focus.last(), nullptr);
        const auto& event = *c.focus.last();
        EXPECT_EQ (event.text, testCase.focusText);
        EXPECT_EQ (event.kind, 9);
        EXPECT_EQ (event.section, "OUTPUT");
        EXPECT_NEAR (event.norm, testCase.focusNorm, 1.0e-3f);
    }
    else
    {
        // Rows without focus text must post nothing at all.
        EXPECT_TRUE (c.focus.events.empty());
    }
}

// Lets gtest print a row by its name when a parameterised test fails.
void PrintTo (const EventCase& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P (Controls, OutputEventTable, ::testing::ValuesIn (eventCases), sectiontest::CaseName());

TEST (OutputAutoChip, IdleClickWritesTheSafeLimiterInOrderThenMeasures)
{
    OutputCard c;
    c.fixture.setParameter ("globalBypass", 1.0f);
    c.fixture.setParameter ("limiterOn", 0.0f);
    c.fixture.setParameter ("limiterCeilingDb", -6.0f);
    c.fixture.setParameter ("limiterReleaseMs", 300.0f);
    guitest::pumpMessages();
    // The recorder starts after the setup pump, so the setup writes are not logged.
    sectiontest::GestureRecorder recorder (c.fixture.processor);

    click (c.card.autoChip);
    // Only parameters that differ are written. outputOn is already 1, and lookahead, which the
    // test still expects at 2 ms, gets no gesture.
    EXPECT_EQ (recorder.gestures, (std::vector<juce::String> { "globalBypass", "limiterOn", "limiterCeilingDb",
                                                               "limiterReleaseMs", "outputAutoLevel" }));
    EXPECT_NEAR (c.value ("limiterCeilingDb"), -1.0f, 1.0e-3f);
    EXPECT_NEAR (c.value ("limiterReleaseMs"), 80.0f, 0.5f);
    EXPECT_NEAR (c.value ("limiterLookaheadMs"), 2.0f, 1.0e-3f);

    // The card's own flags and chip states follow the parameters on a later loop turn, hence the
    // second pump before they are checked.
    guitest::pumpMessages();
    EXPECT_TRUE (c.card.autoLevelOn);
    EXPECT_TRUE (c.card.autoChip.getToggleState());
    EXPECT_TRUE (c.card.limiterEnabled);
    EXPECT_TRUE (c.card.limChip.getToggleState());
    EXPECT_TRUE (c.card.ceilingKnob.isEnabled());
}

TEST (OutputAutoChip, MeasuringShowsTheSweepAndAClickOnlyStopsIt)
{
    guitest::ManualClock clock;
    OutputCard c;
    c.fixture.setParameter ("limiterCeilingDb", -6.0f);
    c.fixture.setParameter ("outputAutoLevel", 1.0f);
    guitest::pumpMessages();
    EXPECT_TRUE (c.card.autoLevelOn);
    EXPECT_TRUE (c.card.autoChip.getToggleState());
    clock.advanceMs (2000.0);
    // pumpUntil keeps running the loop until the chip's progress has caught up with the manually
    // advanced clock: 2000 ms at half progress.
    guitest::pumpUntil ([&] { return std::abs (c.card.autoChip.getProgress() - 0.5f) <= 0.01f; });
    EXPECT_NEAR (c.card.autoChip.getProgress(), 0.5f, 0.01f) << "a 4000 ms sweep";

    sectiontest::GestureRecorder recorder (c.fixture.processor);
    click (c.card.autoChip);
    // Stopping writes auto-level alone; none of the limiter preset is applied.
    EXPECT_EQ (recorder.gestures, std::vector<juce::String> { "outputAutoLevel" });
    EXPECT_LT (c.value ("outputAutoLevel"), 0.5f);
    EXPECT_NEAR (c.value ("limiterCeilingDb"), -6.0f, 1.0e-3f) << "the limiter settings stay";

    guitest::pumpMessages();
    EXPECT_FALSE (c.card.autoLevelOn);
    EXPECT_FALSE (c.card.autoChip.getToggleState());
    // Once the stop has reached the card, its sweep progress returns to zero.
    EXPECT_FLOAT_EQ (c.card.autoChip.getProgress(), 0.0f);
}

TEST (OutputAutoChip, HeldTrimKeepsTheChipLitAndAClickOnlyAsksToClearIt)
{
    OutputCard c;
    int clears = 0;
    c.card.onClearAutoTrim = [&] { ++clears; };
    // trimActive is set before auto-level goes on and then off, which leaves the state a
    // measurement has once it ends with a trim in effect.
    c.card.trimActive = true;
    c.fixture.setParameter ("outputAutoLevel", 1.0f);
    guitest::pumpMessages();
    c.fixture.setParameter ("outputAutoLevel", 0.0f);
    guitest::pumpMessages();
    EXPECT_TRUE (c.card.autoChip.getToggleState()) << "the measurement ended with a trim in effect";

    sectiontest::GestureRecorder recorder (c.fixture.processor);
    click (c.card.autoChip);
    guitest::pumpMessages();
    // The click writes no parameter and only calls onClearAutoTrim, exactly once.
    EXPECT_TRUE (recorder.changes.empty());
    EXPECT_EQ (clears, 1);
}

TEST (OutputPower, OffCardDisablesTheLimiterKnobsButNotAuto)
{
    OutputCard c;
    c.fixture.setParameter ("outputOn", 0.0f);
    guitest::pumpMessages();

    EXPECT_FALSE (c.card.powered);
    // With the card off, all five knobs and the advanced chip are disabled and the well shows the
    // limiter as off, but AUTO stays usable.
    for (auto* knob : { &c.card.trimKnob, &c.card.pushKnob, &c.card.ceilingKnob, &c.card.releaseKnob, &c.card.lookKnob })
        EXPECT_FALSE (knob->isEnabled()) << knob->getName();
    EXPECT_FALSE (c.card.advChip.isEnabled());
    EXPECT_FALSE (c.card.well.limiterEnabled);
    EXPECT_TRUE (c.card.autoChip.isEnabled());

    // Power returns with the limiter off: trim works again, while the ceiling knob and the LIM
    // chip reflect the limiter being off.
    c.fixture.setParameter ("outputOn", 1.0f);
    c.fixture.setParameter ("limiterOn", 0.0f);
    guitest::pumpMessages();
    EXPECT_TRUE (c.card.trimKnob.isEnabled());
    EXPECT_FALSE (c.card.ceilingKnob.isEnabled()) << "limiter off";
    EXPECT_FALSE (c.card.limChip.getToggleState());
}

TEST (OutputViews, HostOpensTheAdvancedViewOnceAndTheHookHearsIt)
{
    OutputCard c;
    std::vector<bool> toggles;
    c.card.onAdvancedToggled = [&] (bool open) { toggles.push_back (open); };
    EXPECT_TRUE (c.card.well.isVisible());
    EXPECT_FALSE (c.card.releaseKnob.isVisible());

    // The advanced view replaces the well with the release and lookahead controls and calls the
    // hook once with true.
    c.fixture.setParameter ("limiterAdvOpen", 1.0f);
    guitest::pumpMessages();
    EXPECT_FALSE (c.card.well.isVisible());
    EXPECT_TRUE (c.card.releaseKnob.isVisible());
    EXPECT_TRUE (c.card.lookCaption.isVisible());
    EXPECT_TRUE (c.card.advChip.getToggleState());
    EXPECT_EQ (toggles, std::vector<bool> { true });

    // Writing the value it already holds triggers no view change, so the hook is not called a
    // second time.
    c.fixture.setParameter ("limiterAdvOpen", 1.0f);
    guitest::pumpMessages();
    EXPECT_EQ (toggles, std::vector<bool> { true }) << "the same value calls nothing";
}

TEST (OutputWell, GainReductionIsLimitedAndNonFiniteReadsZero)
{
    OutputCard c;
    // Stored reduction is clamped to 0 to 24 dB: 30 becomes 24, -1 becomes 0, 6.5 is kept, and NaN
    // or infinity store 0.
    for (const auto& [in, stored] : { std::pair { 30.0f, 24.0f }, std::pair { -1.0f, 0.0f }, std::pair { 6.5f, 6.5f },
                                      std::pair { std::numeric_limits<float>::quiet_NaN(), 0.0f },
                                      std::pair { std::numeric_limits<float>::infinity(), 0.0f } })
    {
        c.card.setGainReduction (in);
        EXPECT_FLOAT_EQ (c.card.getGainReduction(), stored) << in;
    }

    // setWell sets the well's target and flags directly, without going through a parameter.
    c.card.setWell (0.5f, false);
    EXPECT_FLOAT_EQ (c.card.well.target, 0.5f);
    EXPECT_FALSE (c.card.well.active);
    EXPECT_FALSE (c.card.well.limiterEnabled);
}

TEST (OutputLayout, EditorCardSizeGivesTheChipsKnobsAndWell)
{
    OutputCard c;
    for (auto* chip : { &c.card.advChip, &c.card.limChip, &c.card.autoChip })
    {
        EXPECT_EQ (chip->getY(), 27);
        EXPECT_EQ (chip->getHeight(), 18);
    }
    EXPECT_EQ (c.card.advChip.getX(), 10);
    EXPECT_EQ (c.card.limChip.getX(), c.card.advChip.getRight() + 6);
    // 268 sits 10 px in from the right of the 278-px card, matching the ADV chip's x of 10.
    EXPECT_EQ (c.card.autoChip.getRight(), 268) << "AUTO sits at the row's right edge";
    EXPECT_EQ (c.card.well.getBounds(), juce::Rectangle<int> (221, 64, 30, 67));

    // In the basic view the three knobs are 65 px apart; each is 58 px wide with a 47 px text box.
    const int basicCentres[] { 18 + 23, 83 + 23, 148 + 23 };
    DetentRotarySlider* basic[] { &c.card.trimKnob, &c.card.pushKnob, &c.card.ceilingKnob };
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (basic[i]->getBounds().getCentreX(), basicCentres[i]) << i;
        EXPECT_EQ (basic[i]->getWidth(), 40 + 18);
        EXPECT_EQ (basic[i]->getTextBoxWidth(), 47);
    }

    const auto basicImage = guitest::snapshot (c.card);
    guitest::saveSnapshot (basicImage, "output-basic");
    // The snapshot is saved to disk and then sampled where the well sits, which must show some
    // bezel-coloured pixels and many dark-channel pixels.
    EXPECT_GT (guitest::fractionNear (basicImage, { 224, 80, 24, 40 }, juce::Colour (0xffe2e4e6), 40), 0.02) << "the well's light bezel";
    EXPECT_GT (guitest::fractionNear (basicImage, { 230, 85, 12, 40 }, juce::Colour (0xff0b1012), 20), 0.3) << "the well's dark channel";

    c.fixture.setParameter ("limiterAdvOpen", 1.0f);
    guitest::pumpMessages();
    // In the advanced view five smaller knobs sit 50 px apart, starting at x 39.
    const int advancedCentres[] { 39, 89, 139, 189, 239 };
    DetentRotarySlider* advanced[] { &c.card.trimKnob, &c.card.pushKnob, &c.card.ceilingKnob, &c.card.releaseKnob, &c.card.lookKnob };
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ (advanced[i]->getBounds().getCentreX(), advancedCentres[i]) << i;
        EXPECT_EQ (advanced[i]->getWidth(), 30 + 18) << "knob size 30";
        EXPECT_EQ (advanced[i]->getTextBoxWidth(), 38);
    }

    const auto advancedImage = guitest::snapshot (c.card);
    guitest::saveSnapshot (advancedImage, "output-advanced");
    // The same region now has almost no dark-channel pixels, which shows the well is hidden.
    EXPECT_LT (guitest::fractionNear (advancedImage, { 230, 85, 12, 40 }, juce::Colour (0xff0b1012), 20), 0.05) << "no well";
    // Within the top 30 px of the LOOK knob's bounds, the gap between the darkest and lightest
    // colours must exceed 60, so something is drawn there.
    const auto lookArea = c.card.lookKnob.getBounds().withHeight (30);
    const auto look = guitest::measureRegion (advancedImage, lookArea);
    EXPECT_GT (guitest::colourDistance (look.darkest, look.lightest), 60) << "the LOOK knob is drawn";
}
} // namespace
} // namespace outputsectiontest
