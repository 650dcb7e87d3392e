/*
 * Tests for the input card: gain, high-pass and low-pass controls, three shortcut chips that set
 * or read the filter state, and an auto listen that chooses the gain. InputCard attaches the focus
 * log and records curve refreshes and the preset names reported. Table rows may prepare the card
 * before acting on it. The auto tests feed AutoVoiceStats built so that their weighted means and
 * spreads are known, then check computeAutoGain and what finishing a listen writes and reports.
 */
#include "gui/sections/InputSection.h"
#include "gui/sections/SectionTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace inputsectiontest
{
namespace
{
using sectiontest::plainValue;

struct InputCard
{
    InputCard()
    {
        card.setLookAndFeel (&fixture.lookAndFeel);
        card.setSize (200, 170);
        focus.attach (card);
        card.onEqCurveChanged = [this] { ++curveChanges; };
        // Every preset the card reports is recorded, including FLAT reported again when the
        // filters are already flat.
        card.onInputFilterPreset = [this] (const juce::String& name) { presets.add (name); };
    }
    ~InputCard() { card.setLookAndFeel (nullptr); }

    float value (const char* id) { return plainValue (fixture.parameters(), id); }

    guitest::GuiFixture fixture;
    InputSection card { fixture.parameters() };
    sectiontest::FocusLog focus;
    int curveChanges = 0;
    juce::StringArray presets;
};

struct EventCase
{
    const char* name;
    std::function<void (InputCard&)> setUp;
    std::function<void (InputCard&)> act;
    const char* parameterId;
    float expectedValue;
    // -1 skips all event checks, for actions whose effect is checked only through the parameter.
    int focusKind;          // -1: no focus event expected
    const char* focusText;
    float focusNorm;
    float bandLowHz = 0.0f, bandHighHz = 0.0f; // a cutoff as the band edge its filter sketch reads
};

// A press and release at the centre with no movement: enough to start a gesture, which must switch
// the filter on without moving its cutoff.
void dragStart (juce::Slider& knob)
{
    const auto centre = knob.getLocalBounds().getCentre().toFloat();
    knob.mouseDown (guitest::mouseEventAt (knob, centre));
    knob.mouseUp (guitest::mouseEventAt (knob, centre));
}

// The norms are offset over span: gain -6.5 gives (-6.5 + 24) / 48, HPF 120 gives (120 - 20) / 180
// and LPF 12400 gives (12400 - 2000) / 18000. The HPF cutoff is the band's upper edge and the LPF
// cutoff its lower edge.
const std::vector<EventCase> eventCases {
    { "GainKnob", nullptr, [] (InputCard& c) { c.card.gainKnob.setValue (-6.5); },
      "inputGainDb", -6.5f, 9, "GAIN -6.5 dB", 17.5f / 48.0f },
    { "GainKnobAtZeroReadsPlus", [] (InputCard& c) { c.fixture.setParameter ("inputGainDb", 3.0f); },
      [] (InputCard& c) { c.card.gainKnob.setValue (0.0); }, "inputGainDb", 0.0f, 9, "GAIN +0.0 dB", 0.5f },
    { "HpfKnobLeavesSwitchOff", nullptr, [] (InputCard& c) { c.card.hpfKnob.setValue (120.0); },
      "inputHpfEnable", 0.0f, 1, "HPF 120 Hz", 100.0f / 180.0f, 0.0f, 120.0f },
    { "LpfKnob", nullptr, [] (InputCard& c) { c.card.lpfKnob.setValue (12400.0); },
      "inputLpfHz", 12400.0f, 2, "LPF 12 k", 10400.0f / 18000.0f, 12400.0f, 0.0f },
    { "HpfDragStartSwitchesOn", nullptr, [] (InputCard& c) { dragStart (c.card.hpfKnob); },
      "inputHpfEnable", 1.0f, -1, "", 0.0f },
    { "LpfDragStartSwitchesOn", nullptr, [] (InputCard& c) { dragStart (c.card.lpfKnob); },
      "inputLpfEnable", 1.0f, -1, "", 0.0f },
    { "LowCutChip", nullptr, [] (InputCard& c) { c.card.lowCutChip.triggerClick(); },
      "inputHpfHz", 80.0f, -1, "", 0.0f },
    { "PhoneChip", nullptr, [] (InputCard& c) { c.card.phoneChip.triggerClick(); },
      "inputLpfHz", 5000.0f, -1, "", 0.0f },
    { "FlatChip", [] (InputCard& c) { c.card.toggleInputPhone(); }, [] (InputCard& c) { c.card.flatChip.triggerClick(); },
      "inputLpfEnable", 0.0f, -1, "", 0.0f },
    { "AutoChipStartsListen", nullptr, [] (InputCard& c) { c.card.autoChip.triggerClick(); },
      "inputGainDb", 0.0f, 9, "AUTO LISTEN", 0.35f },
};

class InputEventTable : public ::testing::TestWithParam<EventCase> {};

TEST_P (InputEventTable, WritesItsParameterAndPostsItsFocusEvent)
{
    const auto& testCase = GetParam();
    InputCard c;
    if (testCase.setUp)
        testCase.setUp (c);
    // The log is cleared after setUp, so events caused by preparation are not checked.
    c.focus.events.clear();

    testCase.act (c);
    guitest::pumpMessages();

    // A relative tolerance takes over for large values: 12400 Hz allows ±0.124, and small values
    // keep ±0.001.
    EXPECT_NEAR (c.value (testCase.parameterId), testCase.expectedValue, std::max (1.0e-3f, 1.0e-5f * std::abs (testCase.expectedValue)));
    if (testCase.focusKind < 0)
        return;
    ASSERT_NE (c.focus.last(), nullptr);
    EXPECT_EQ (c.focus.last()->kind, testCase.focusKind);
    EXPECT_EQ (c.focus.last()->text, testCase.focusText);
    EXPECT_EQ (c.focus.last()->section, "INPUT");
    EXPECT_NEAR (c.focus.last()->norm, testCase.focusNorm, 1.0e-3f);
    EXPECT_NEAR (c.focus.last()->bandLowHz, testCase.bandLowHz, 0.5f);
    EXPECT_NEAR (c.focus.last()->bandHighHz, testCase.bandHighHz, 0.5f);
}

INSTANTIATE_TEST_SUITE_P (Controls, InputEventTable, ::testing::ValuesIn (eventCases),
                          sectiontest::CaseName());

struct ShortcutCase
{
    const char* name;
    bool hpfOn;
    float hpfHz;
    bool lpfOn;
    float lpfHz;
    bool flat, lowCut, phone;
};

class InputShortcutLights : public ::testing::TestWithParam<ShortcutCase> {};

TEST_P (InputShortcutLights, FollowTheFilterParameters)
{
    const auto& s = GetParam();
    InputCard c;
    c.fixture.setParameter ("inputHpfEnable", s.hpfOn ? 1.0f : 0.0f);
    c.fixture.setParameter ("inputHpfHz", s.hpfHz);
    c.fixture.setParameter ("inputLpfEnable", s.lpfOn ? 1.0f : 0.0f);
    c.fixture.setParameter ("inputLpfHz", s.lpfHz);
    // refreshInputShortcuts is called directly after the writes, so the chip lights and alphas can
    // be read at once.
    c.card.refreshInputShortcuts();

    EXPECT_EQ (c.card.flatChip.getToggleState(), s.flat);
    EXPECT_EQ (c.card.lowCutChip.getToggleState(), s.lowCut);
    EXPECT_EQ (c.card.phoneChip.getToggleState(), s.phone);
    // A switched-off filter dims its controls to 48% opacity.
    EXPECT_NEAR (c.card.hpfKnob.getAlpha(), s.hpfOn ? 1.0f : 0.48f, 0.005f);
    EXPECT_NEAR (c.card.lpfLabel.getAlpha(), s.lpfOn ? 1.0f : 0.48f, 0.005f);
}

INSTANTIATE_TEST_SUITE_P (States, InputShortcutLights, ::testing::Values (
    ShortcutCase { "BothOffAnyCutoffIsFlat", false, 150.0f, false, 5000.0f, true, false, false },
    ShortcutCase { "HpfAt76IsLowCut", true, 76.0f, false, 20000.0f, false, true, false },
    ShortcutCase { "HpfAt85IsNotLowCut", true, 85.0f, false, 20000.0f, false, false, false },
    ShortcutCase { "LowCutNeedsLpfOff", true, 80.0f, true, 20000.0f, false, false, false },
    ShortcutCase { "PhoneNearEdges", true, 154.9f, true, 4751.0f, false, false, true },
    ShortcutCase { "PhoneOutsideLpfWindow", true, 150.0f, true, 5300.0f, false, false, false }),
    sectiontest::CaseName());

TEST (InputShortcuts, LitShortcutReturnsToFlatAndFlatAlwaysReports)
{
    InputCard c;
    c.card.toggleInputLowCut();
    ASSERT_TRUE (c.card.isInputLowCut());
    // A second toggle of a lit shortcut goes back to flat: the HPF is switched off and its cutoff
    // reset to 20 Hz.
    c.card.toggleInputLowCut();
    EXPECT_TRUE (c.card.flatChip.getToggleState());
    EXPECT_FLOAT_EQ (c.value ("inputHpfEnable"), 0.0f);
    EXPECT_NEAR (c.value ("inputHpfHz"), 20.0f, 0.01f);

    c.card.toggleInputPhone();
    c.card.toggleInputPhone();
    guitest::pumpMessages();
    const int curveChangesBefore = c.curveChanges;
    c.card.applyInputFlat(); // already flat: writes nothing, still reports
    guitest::pumpMessages();
    // Two presets per toggle pair, and then one more FLAT, because applying flat always reports
    // even when nothing changes.
    EXPECT_EQ (c.presets, juce::StringArray ({ "LOWCUT", "FLAT", "PHONE", "FLAT", "FLAT" }));
    // The extra flat still triggers exactly one curve refresh.
    EXPECT_EQ (c.curveChanges, curveChangesBefore + 1);
}

TEST (InputFrequencyText, RoundsAtTheUnitBoundaries)
{
    const std::vector<std::pair<float, const char*>> cases {
        { 80.0f, "80 Hz" }, { 999.6f, "1000 Hz" }, { 1500.0f, "1.5 k" }, { 5000.0f, "5.0 k" },
        { 9960.0f, "10.0 k" }, { 12400.0f, "12 k" }, { 20000.0f, "20 k" } };
    for (const auto& [hz, text] : cases)
        EXPECT_EQ (InputSection::formatFrequency (hz), text) << hz;
}

// Statistics whose weighted means and spreads are exactly the given values.
AutoVoiceStats statsWith (float meanLevel, float levelSpread, float meanPeak, float peakSpread, float maxPeak)
{
    // Only 10 of the 20 frames are voiced, and the weight sum of 10 makes every mean sum / 10.
    AutoVoiceStats s;
    s.countedFrames = 20;
    s.voicedFrames = 10;
    s.weightSum = 10.0f;
    s.levelSum = 10.0f * meanLevel;
    // Storing 10 × (mean² + spread²) makes the variance exactly spread².
    s.levelSquareSum = 10.0f * (meanLevel * meanLevel + levelSpread * levelSpread);
    s.peakSum = 10.0f * meanPeak;
    s.peakSquareSum = 10.0f * (meanPeak * meanPeak + peakSpread * peakSpread);
    s.maxPeakDb = maxPeak;
    return s;
}

TEST (InputAuto, GainFollowsLevelPeaksAndNoiseFloor)
{
    const float levelRef = -30.0f + 2.0f, peakRef = -15.0f + 1.65f * 3.0f;
    // Worked case: levelRef -28, peakRef -10.05. The candidates are -3 - maxPeak = 3, -6 - peakRef
    // = 4.05, -18 - levelRef = 10 and -46 - floor = 24. The smallest, rounded to 0.5 dB, is 3.0.
    const float expected = std::round (std::min ({ -3.0f + 6.0f, -6.0f - peakRef, -18.0f - levelRef, -46.0f + 70.0f }) * 2.0f) / 2.0f;
    EXPECT_NEAR (*InputSection::computeAutoGain (statsWith (-30.0f, 2.0f, -15.0f, 3.0f, -6.0f), -70.0f), expected, 1.0e-4f);

    // The floor would be raised above -46 dB: the floor rules.
    EXPECT_NEAR (*InputSection::computeAutoGain (statsWith (-40.0f, 1.0f, -25.0f, 1.0f, -20.0f), -50.0f), 4.0f, 1.0e-4f);
    // A loud voice clamps to -12 dB.
    EXPECT_NEAR (*InputSection::computeAutoGain (statsWith (-4.0f, 1.0f, 0.0f, 1.0f, 10.2f), -120.0f), -12.0f, 1.0e-4f);

    auto tooLittle = statsWith (-30.0f, 2.0f, -15.0f, 3.0f, -6.0f);
    // 7 voiced frames are too few, so no gain is returned.
    tooLittle.voicedFrames = 7;
    EXPECT_FALSE (InputSection::computeAutoGain (tooLittle, -70.0f).has_value());
}

TEST (InputAuto, FinishWritesGainAndLowCutUnlessWithinTolerance)
{
    InputCard c;
    c.fixture.setParameter ("inputEnabled", 0.0f);
    c.fixture.setParameter ("inputGainDb", 2.6f);
    c.fixture.setParameter ("inputLpfEnable", 1.0f);
    std::vector<bool> finished;
    c.card.onAutoFinished = [&] (bool applied) { finished.push_back (applied); };

    c.card.startInputAuto();
    EXPECT_TRUE (c.card.listening);
    c.card.stats = statsWith (-30.0f, 2.0f, -15.0f, 3.0f, -6.0f); // computes +3.0 dB
    c.card.listener.noiseFloorDb = -70.0f;
    // The stats give +3.0 dB, close enough to the current 2.6 dB that the gain is kept, while the
    // listen still switches the input on and applies low cut.
    c.card.finishInputAuto();

    EXPECT_FALSE (c.card.listening);
    EXPECT_NEAR (c.value ("inputGainDb"), 2.6f, 0.01f);
    EXPECT_FLOAT_EQ (c.value ("inputEnabled"), 1.0f);
    EXPECT_TRUE (c.card.isInputLowCut());
    EXPECT_EQ (c.focus.last()->text, "AUTO INPUT");
    // The event's norm maps gain linearly from -12 dB → 0 to +12 dB → 1 ((g + 12) / 24), so 2.6 dB
    // gives about 0.608.
    EXPECT_NEAR (c.focus.last()->norm, (2.6f + 12.0f) / 24.0f, 1.0e-3f);
    EXPECT_EQ (finished, std::vector<bool> { true });
}

TEST (InputAuto, TooLittleVoiceChangesNothingAndReportsFirst)
{
    InputCard c;
    c.fixture.setParameter ("inputGainDb", -3.0f);
    juce::StringArray order;
    c.card.onAutoFinished = [&] (bool applied) { order.add (applied ? "applied" : "refused"); };
    c.card.onFocusEvent = [&] (const ScopeFocusEvent& e) { order.add (e.text); };

    c.card.startInputAuto();
    c.card.startInputAuto(); // ignored while listening
    auto few = AutoVoiceStats();
    few.countedFrames = 30;
    few.voicedFrames = 7;
    few.weightSum = 5.0f;
    c.card.stats = few;
    c.card.finishInputAuto();

    // The order is fixed: the listen's start event, then the refused callback, then the
    // needs-voice event. The second start added no second AUTO LISTEN.
    EXPECT_EQ (order, juce::StringArray ({ "AUTO LISTEN", "refused", "AUTO NEEDS VOICE" }));
    EXPECT_NEAR (c.value ("inputGainDb"), -3.0f, 0.01f);
}

TEST (InputLayout, NarrowCardHidesChipsThatDoNotFit)
{
    InputCard c;
    c.card.setSize (300, 170);
    for (auto* chip : { &c.card.autoChip, &c.card.flatChip, &c.card.lowCutChip, &c.card.phoneChip })
        EXPECT_TRUE (chip->isVisible());

    // At 130 px wide the phone chip is dropped while the auto chip stays, 18 px tall.
    c.card.setSize (130, 170);
    EXPECT_TRUE (c.card.autoChip.isVisible());
    EXPECT_FALSE (c.card.phoneChip.isVisible());
    EXPECT_EQ (c.card.autoChip.getHeight(), 18);
    EXPECT_GT (c.card.gainKnob.getWidth(), 0);
}

TEST (InputPower, AutoStaysUsableWhileBypassed)
{
    InputCard c;
    c.fixture.setParameter ("inputEnabled", 0.0f);
    // Called directly after bypassing. The gain is disabled while auto stays usable.
    c.card.updatePowerState();
    EXPECT_FALSE (c.card.gainKnob.isEnabled());
    EXPECT_TRUE (c.card.autoChip.isEnabled());
}
} // namespace
} // namespace inputsectiontest
