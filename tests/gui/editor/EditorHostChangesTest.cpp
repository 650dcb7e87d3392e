#include "gui/editor/KestrelDuneAudioProcessorEditor.h"
#include "gui/sections/SectionTestSupport.h"
#include "gui/support/GuiTestSupport.h"
#include "processor/KestrelDuneAudioProcessor.h"

#include <gtest/gtest.h>

#include <thread>

namespace editorhostchangestest
{
// What changes from outside the editor (the host, a preset, a restore, the
// running EQ) while it is open: it shows where the user looks, at once or
// within one editor tick, and it starts nothing.
namespace
{
using Editor = KestrelDuneAudioProcessorEditor;

struct OpenEditor
{
    OpenEditor()
    {
        fixture.processor.prepareToPlay (48000.0, 512);
        editor.reset (dynamic_cast<Editor*> (fixture.processor.createEditor()));
        guitest::pumpMessages();
    }
    ~OpenEditor()
    {
        editor.reset();
        fixture.processor.releaseResources();
    }

    float value (const char* id) { return sectiontest::plainValue (fixture.parameters(), id); }
    const EqCurveState& scopeEq() { return editor->getScopePanel().getEqState(); }

    guitest::ScopedEnvironmentVariable noWelcome { "KD_SCREEN_BOOT", juce::String ("0") };
    guitest::GuiFixture fixture;
    std::unique_ptr<Editor> editor;
};

TEST (EditorHostChanges, GateAutoSwitchedByTheHostStartsNoListenAndWritesNothing)
{
    OpenEditor e;
    e.fixture.setParameter ("cleanOn", 0.0f);
    const auto amount = e.value ("cleanGateAmount"), attack = e.value ("cleanGateAttackMs");

    // Off and on again from the message thread, then from the audio thread.
    for (const auto value : { 0.0f, 1.0f })
        e.fixture.setParameter ("cleanGateAuto", value);
    for (const auto value : { 0.0f, 1.0f })
        std::thread ([&] { e.fixture.setParameter ("cleanGateAuto", value); }).join();
    guitest::pumpMessages();
    e.editor->timerCallback();

    EXPECT_FALSE (e.editor->getAutoAnalyses().getGateAuto().listening);
    EXPECT_TRUE (e.editor->getCleanSection().gateAutoChip.getToggleState()) << "the chip shows the parameter";
    EXPECT_EQ (e.value ("cleanOn"), 0.0f);
    EXPECT_EQ (e.value ("cleanGateAmount"), amount);
    EXPECT_EQ (e.value ("cleanGateAttackMs"), attack);

    e.fixture.setParameter ("cleanOn", 1.0f); // a person's click on the enabled chip still starts it
    guitest::pumpMessages();
    e.editor->getCleanSection().gateAutoChip.triggerClick();
    guitest::pumpMessages();
    EXPECT_TRUE (e.editor->getAutoAnalyses().getGateAuto().listening);
}

TEST (EditorHostChanges, TheScopeCurveFollowsTheEqWithinOneTick)
{
    OpenEditor e;
    e.fixture.setParameter ("eqOn", 0.0f);
    e.editor->timerCallback();
    ASSERT_FALSE (e.scopeEq().on);

    // The power button, a host change of a band, and the running EQ's cuts.
    e.editor->getEqSection().onPowerToggle();
    e.fixture.setParameter ("peqOn_2", 1.0f);
    e.fixture.setParameter ("peqGain_2", 5.0f);
    e.fixture.setParameter ("peqFreq_2", 2500.0f);
    auto& display = e.fixture.processor.getEngine().getShownChain().getEq().display;
    display.mudCutDb = -4.5f;
    display.colourMaxBoostDb = 2.0f;
    e.editor->timerCallback();

    EXPECT_TRUE (e.scopeEq().on);
    EXPECT_TRUE (e.scopeEq().bands[1].on);
    EXPECT_NEAR (e.scopeEq().bands[1].gainDb, 5.0f, 0.01f);
    EXPECT_NEAR (e.scopeEq().bands[1].freqHz, 2500.0f, 1.0f);
    EXPECT_FLOAT_EQ (e.scopeEq().mudReductionDb, -4.5f);
    EXPECT_FLOAT_EQ (e.scopeEq().colourBoostDb, 2.0f);
}

// A cache image that records the card's repaint requests.
struct RepaintRecorder : juce::CachedComponentImage
{
    explicit RepaintRecorder (juce::Component& c) : owner (c) {}
    void paint (juce::Graphics& g) override { owner.paintEntireComponent (g, false); }
    bool invalidateAll() override { ++whole; return true; }
    bool invalidate (const juce::Rectangle<int>&) override { return true; }
    void releaseResources() override {}

    juce::Component& owner;
    int whole = 0;
};

// "Swap to B" switches the EQ off while its knobs move: a knob's repaint
// paints the card only in the knob's corner. The badge still reads ON there,
// so the editor's tick must ask for the whole card.
TEST (EditorHostChanges, APartialRepaintLeavesTheWholeCardToTheNextTick)
{
    OpenEditor e;
    auto& eq = e.editor->getEqSection();
    e.fixture.setParameter ("eqOn", 1.0f);
    guitest::snapshot (eq);
    e.fixture.setParameter ("eqOn", 0.0f);
    guitest::pumpMessages();

    // Installing the recorder repaints once; what counts comes after.
    auto tickRepaintsWholeCard = [&]
    {
        auto* recorder = new RepaintRecorder (eq);
        eq.setCachedComponentImage (recorder);
        recorder->whole = 0;
        e.editor->timerCallback();
        const auto whole = recorder->whole;
        eq.setCachedComponentImage (nullptr);
        return whole > 0;
    };

    eq.createComponentSnapshot (eq.knob (EqSection::body).getBoundsInParent());
    EXPECT_TRUE (tickRepaintsWholeCard()) << "the badge still shows ON";
    guitest::snapshot (eq);
    EXPECT_FALSE (tickRepaintsWholeCard()) << "drawn whole: nothing more to do";
}

// REVERT AUTO and presets move the filter switches without touching the
// cutoffs: the shortcut chips and the scope follow the switches.
TEST (EditorHostChanges, FilterSwitchesMoveTheShortcutChipsAndTheScopeFilters)
{
    OpenEditor e;
    auto& input = e.editor->getInputSection();
    input.lowCutChip.triggerClick();
    guitest::pumpMessages();
    e.editor->timerCallback();
    ASSERT_TRUE (input.lowCutChip.getToggleState());
    EXPECT_NEAR (e.scopeEq().hpfHz, 80.0f, 0.5f);

    e.fixture.setParameter ("inputHpfEnable", 0.0f);
    guitest::pumpMessages();
    e.editor->timerCallback();
    EXPECT_FALSE (input.lowCutChip.getToggleState());
    EXPECT_TRUE (input.flatChip.getToggleState());
    EXPECT_NEAR (e.value ("inputHpfHz"), 80.0f, 0.5f) << "the cutoff stays where it was";
    EXPECT_LE (e.scopeEq().hpfHz, 21.0f) << "a filter that is off is not drawn";

    e.fixture.setParameter ("inputLpfHz", 6000.0f);
    guitest::pumpMessages();
    e.editor->timerCallback();
    EXPECT_GE (e.scopeEq().lpfHz, 19900.0f) << "nor is a low-pass that is off, wherever its knob stands";
}
} // namespace
} // namespace editorhostchangestest
