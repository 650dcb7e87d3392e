/*
 * Runs the panels' hooks in a live editor on a processor prepared at 48 kHz with 512-sample
 * blocks, against a scratch REAPER home that can hold a saved project. The tests call section
 * callbacks directly, or click a control and pump messages, and then read the written parameters,
 * the scope panel's state, the bubble text and which hint slots were used. The editor's
 * timerCallback is called by hand wherever a result appears only on the next tick.
 */
#include "analysis/MediaFixture.h"
#include "analysis/ReaperFixture.h"
#include "gui/editor/KestrelDuneAudioProcessorEditor.h"
#include "gui/sections/SectionTestSupport.h"
#include "gui/support/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace editorpanelhookstest
{
// The panels' hooks in a real editor on a real processor: the Clean AUTO flow
// from a saved REAPER project through the processor's worker to the written
// parameters, and the hooks of the Input, Mic Pre and scope edits.
namespace
{
using Editor = KestrelDuneAudioProcessorEditor;

// Members are built top to bottom, so the scratch home and the welcome-off variable exist before
// the processor and editor, and they are destroyed in reverse order.
struct EditorFixture
{
    EditorFixture()
    {
        // The processor is prepared before the editor is created, so the editor opens on a running
        // processor.
        fixture.processor.prepareToPlay (48000.0, 512);
        editor.reset (dynamic_cast<Editor*> (fixture.processor.createEditor()));
        guitest::pumpMessages();
    }
    ~EditorFixture()
    {
        // The editor is dropped before releaseResources, so it never sees a released processor.
        editor.reset();
        fixture.processor.releaseResources();
    }

    float value (const char* id) { return sectiontest::plainValue (fixture.parameters(), id); }
    CleanSection& clean() { return editor->getCleanSection(); }
    juce::String bubbleText() { return editor->getCatBubble()->getText(); }

    reapertest::ScratchHome home;
    guitest::ScopedEnvironmentVariable noWelcome { "KD_SCREEN_BOOT", juce::String ("0") };
    guitest::GuiFixture fixture;
    std::unique_ptr<Editor> editor;
};

// Six seconds of a voiced tone in phrases with decaying tails, saved as the
// only take of the track "Vox" in a project REAPER last saved.
void saveVoiceProject (const reapertest::ScratchHome& home)
{
    const auto folder = home.projectsFolder().getChildFile ("show");
    const auto take = folder.getChildFile ("vox.wav");
    folder.createDirectory();
    // Each second is one phrase: full level for 0.6 s, then an exponential tail; at 0.9 s into a
    // phrase the envelope is exp(-3.6) ≈ 0.027. The tone is 160 Hz plus 480 Hz at 0.4, which peaks
    // at most at 0.3 × 1.4 = 0.42.
    const auto signal = mediatest::makeSignal (1, 6 * 48000, [] (int, int i)
    {
        const double t = i / 48000.0, inPhrase = std::fmod (t, 1.0);
        const double envelope = inPhrase < 0.6 ? 1.0 : std::exp (-(inPhrase - 0.6) * 12.0);
        return (float) (0.3 * envelope * (std::sin (2 * M_PI * 160 * t) + 0.4 * std::sin (2 * M_PI * 480 * t)));
    });
    ASSERT_TRUE (mediatest::writeAudioFile (take, signal, 48000.0));
    const auto project = folder.getChildFile ("show.rpp");
    // A Drums track sits beside Vox, and the processor's track is later named "Vox".
    project.replaceWithText (reapertest::projectText ({ { "Drums", false, { { "drums.wav" } } },
                                                        { "Vox", true, { { "vox.wav", "0", "6", "0" } } } }));
    // The ini's lastproject entry points at the project just written.
    home.writeIni ({ "[REAPER]", "lastproject=" + project.getFullPathName() });
}
} // namespace

TEST (EditorCleanHooks, DeroomAutoReadsTheSavedTakeOnTheWorkerAndWritesTheSuggestedValues)
{
    EditorFixture f;
    saveVoiceProject (f.home);
    juce::AudioProcessor::TrackProperties track;
    track.name = "Vox";
    f.fixture.processor.updateTrackProperties (track);
    f.fixture.setParameter ("mode", 1.0f); // POST: the analysis tools work
    f.fixture.setParameter ("cleanOn", 1.0f);
    f.fixture.setParameter ("cleanDeroomAmount", 0.9f);
    f.fixture.setParameter ("cleanDeroomTailMs", 340.0f);

    auto& room = f.fixture.processor.getRoomAnalyzer();
    // Selecting id 2 with a synchronous notification opens Deroom, which the next assertion
    // expects to be locked.
    f.clean().toolDropdown.setSelectedId (2, juce::sendNotificationSync);
    guitest::pumpMessages();
    ASSERT_TRUE (f.clean().analysisLocked) << "Deroom waits for its analysis";
    f.clean().onDeroomAuto();
    // Right after the click the analyzer is still idle, so the project lookup and analysis happen
    // on the processor's worker.
    EXPECT_EQ (room.status.state.load(), AnalysisStatus::idle) << "the lookup runs on the worker, not in the click";
    // Waits for both the analyzer to be ready and the panel to apply the result; on failure it
    // prints the chip text.
    ASSERT_TRUE (guitest::pumpUntil ([&] { return room.status.state.load() == AnalysisStatus::ready && f.clean().roomFlow.resultApplied; }))
        << "chip: " << f.clean().deroomAutoChip.getButtonText();

    f.editor->timerCallback();
    EXPECT_FALSE (f.clean().analysisLocked) << "the editor's tick unlocks the tool once its analysis is ready";

    const auto amount = room.suggestedAmount.load(), tail = room.suggestedTailMs.load();
    EXPECT_NEAR (f.value ("cleanDeroomAmount"), amount, 1.0e-4f);
    EXPECT_NEAR (f.value ("cleanDeroomTailMs"), tail, 0.05f);
    const auto text = f.clean().deroomAutoChip.getButtonText();
    // The chip may report either a set percentage or a find, depending on the analysis.
    EXPECT_TRUE (text.endsWith ("% SET") || text.endsWith (" FOUND")) << text;
    EXPECT_TRUE (f.editor->isHintShown (7));
    EXPECT_EQ (f.bubbleText(), "Clean analysis applied suggested settings. Use DELTA to hear what is being removed, then back off AMOUNT if the source thins out.");

    // A second click resets the analysis and locks the tool again.
    f.clean().onDeroomAuto();
    // The second click returns the analyzer to idle and the chip to AUTO.
    EXPECT_EQ (room.status.state.load(), AnalysisStatus::idle);
    EXPECT_EQ (f.clean().deroomAutoChip.getButtonText(), "AUTO");
    EXPECT_TRUE (f.clean().analysisLocked);
}

TEST (EditorCleanHooks, WithoutProjectAndWithAShortCaptureThePanelAsksForPlay)
{
    EditorFixture f;
    // No project is saved and nothing has played, so once the lookups finish the chip should ask
    // for playback and the analyzer should stay idle.
    f.clean().onDenoiseAuto();
    ASSERT_TRUE (guitest::pumpUntil ([&] { return f.clean().pendingMediaLookups() == 0; }));
    EXPECT_EQ (f.clean().denoiseAutoChip.getButtonText(), juce::String::fromUTF8 ("\xe2\x96\xb6 PLAY"));
    EXPECT_EQ (f.fixture.processor.getNoiseAnalyzer().status.state.load(), AnalysisStatus::idle);
}

// room holds amount and tail ms; noise holds amount, presence and smooth ms; the Written fields
// hold what each call should leave in the parameters.
struct ValueCase
{
    const char* name;
    bool masterAuto;
    std::vector<float> room, noise;
    float click;
    std::vector<float> roomWritten, noiseWritten;
    float clickWritten;
};

class EditorCleanValues : public ::testing::TestWithParam<ValueCase> {};

TEST_P (EditorCleanValues, AreWrittenAndHeldToMasterAutoLimits)
{
    const auto& t = GetParam();
    EditorFixture f;
    // Master AUTO is marked active directly, with no Master AUTO run behind it.
    f.editor->getMasterAutoFlags().active = t.masterAuto;
    f.clean().onRoomAutoValues (t.room[0], t.room[1]);
    f.clean().onNoiseAutoValues (t.noise[0], t.noise[1], t.noise[2]);
    f.clean().onClickAutoValues (t.click);

    EXPECT_NEAR (f.value ("cleanDeroomAmount"), t.roomWritten[0], 1.0e-4f);
    EXPECT_NEAR (f.value ("cleanDeroomTailMs"), t.roomWritten[1], 0.05f);
    EXPECT_NEAR (f.value ("cleanDenoiseAmount"), t.noiseWritten[0], 1.0e-4f);
    EXPECT_NEAR (f.value ("cleanDenoisePresence"), t.noiseWritten[1], 1.0e-4f);
    EXPECT_NEAR (f.value ("cleanDenoiseSmoothMs"), t.noiseWritten[2], 0.05f);
    EXPECT_NEAR (f.value ("cleanClickSensitivity"), t.clickWritten, 1.0e-4f);
    // Hint slot 9 is used only when Master AUTO is not active.
    EXPECT_EQ (f.editor->isHintShown (9), ! t.masterAuto) << "no hint while Master AUTO runs";
}

INSTANTIATE_TEST_SUITE_P (Runs, EditorCleanValues, ::testing::Values (
    ValueCase { "OnItsOwn", false, { 0.62f, 300.0f }, { 0.34f, 0.05f, 80.0f }, 0.6f, { 0.62f, 300.0f }, { 0.34f, 0.05f, 80.0f }, 0.6f },
    ValueCase { "DuringMasterAutoHigh", true, { 0.62f, 300.0f }, { 0.38f, 0.05f, 150.0f }, 0.65f, { 0.3f, 260.0f }, { 0.26f, 0.58f, 120.0f }, 0.55f },
    ValueCase { "DuringMasterAutoLow", true, { 0.2f, 40.0f }, { 0.1f, 0.7f, 20.0f }, 0.3f, { 0.2f * 0.78f, 50.0f }, { 0.1f * 0.72f, 0.7f, 35.0f }, 0.3f }),
    sectiontest::CaseName());

TEST (EditorPanelHooks, InteractionsFocusAndAutoResultsReachTheScopeAndTheBubble)
{
    EditorFixture f;
    auto& scope = f.editor->getScopePanel();
    // Mic Pre's interaction keeps its id 2, but Input's id 0 arrives at the scope as 3.
    f.editor->getMicPreSection().onInteraction (2);
    EXPECT_EQ (scope.lastSectionId, 2);
    f.editor->getInputSection().onInteraction (0);
    EXPECT_EQ (scope.lastSectionId, 3) << "the Input card emphasises the EQ layer, whose curve holds its filters";
    EXPECT_GT (scope.lastSectionTime, 0.0);

    ScopeFocusEvent event;
    event.text = "THRESH 40%";
    f.clean().onFocusEvent (event);
    ASSERT_TRUE (scope.getFocusEvent().has_value());
    EXPECT_EQ (scope.getFocusEvent()->text, "THRESH 40%");

    // The analyzer source starts at 1, so the return to 0 shows that Input AUTO moved it.
    scope.setAnalyzerSource (1);
    f.editor->getInputSection().onAutoStarted();
    EXPECT_EQ (scope.getAnalyzerSource(), 0);
    EXPECT_TRUE (f.editor->isHintShown (6));
    f.editor->getInputSection().onAutoFinished (false);
    EXPECT_EQ (f.bubbleText(), "Input AUTO needs a few seconds of clear voice. Existing settings were left alone.");

    // With Master AUTO active, Mic Pre's start uses no hint slot. Its finish sets micPreDone, and
    // the bubble still shows Input's earlier line.
    f.editor->getMasterAutoFlags().active = true;
    f.editor->getMicPreSection().onAutoStarted();
    EXPECT_FALSE (f.editor->isHintShown (10)) << "Master AUTO shows no start hints";
    f.editor->getMicPreSection().onAutoFinished (true);
    EXPECT_TRUE (f.editor->getMasterAutoFlags().micPreDone);
    EXPECT_EQ (f.bubbleText(), "Input AUTO needs a few seconds of clear voice. Existing settings were left alone.");
}

TEST (EditorPanelHooks, GateLineFollowsTheThresholdAndScopeEditsResetTheirParameters)
{
    EditorFixture f;
    f.fixture.setParameter ("cleanGateAmount", 0.5f);
    guitest::pumpMessages();
    // A gate amount of 0.5 should display as -47.5 dB.
    EXPECT_FLOAT_EQ (f.editor->getGateThresholdDisplayDb(), -47.5f);

    f.fixture.setParameter ("body", 0.7f);
    f.fixture.setParameter ("bodyHz", 400.0f);
    f.fixture.setParameter ("clarity", 0.5f);
    // Resetting the Body node returns body and bodyHz to their defaults and leaves clarity at 0.5.
    // Node 8 is asked to reset as well.
    f.editor->getScopePanel().onNodeReset (ScopePanel::body); // the scope's double-click on the Body node
    f.editor->resetScopeNodeParameters (8); // outside the fixed nodes: nothing
    auto* body = f.fixture.parameters().getParameter ("body");
    EXPECT_FLOAT_EQ (body->getValue(), body->getDefaultValue());
    auto* bodyHz = f.fixture.parameters().getParameter ("bodyHz");
    EXPECT_FLOAT_EQ (bodyHz->getValue(), bodyHz->getDefaultValue());
    EXPECT_NEAR (f.value ("clarity"), 0.5f, 1.0e-4f);

    f.fixture.setParameter ("peqOn_3", 1.0f);
    f.fixture.setParameter ("peqGain_3", 6.0f);
    // Band index 2 maps to the "_3" parameters: removing it switches peqOn_3 off and resets its
    // gain to the default. Index 8 is removed as well.
    f.editor->getScopePanel().onBandRemoved (2);
    f.editor->removeCustomEqBand (8);
    EXPECT_LT (f.value ("peqOn_3"), 0.5f);
    auto* gain = f.fixture.parameters().getParameter ("peqGain_3");
    EXPECT_FLOAT_EQ (gain->getValue(), gain->getDefaultValue());
}

// Tape AUTO points the scope at the input; Tape LINK and Output ADV explain
// themselves once, when they switch on.
TEST (EditorPanelHooks, TapeAndOutputHooksAreInstalled)
{
    EditorFixture f;
    auto& tape = f.editor->getTapeSection();
    auto& output = f.editor->getOutputSection();
    ASSERT_TRUE (tape.onAutoStarted && tape.onLinkChanged && output.onAdvancedToggled);

    auto& scope = f.editor->getScopePanel();
    scope.setAnalyzerSource (1);
    // The analyzer source starts at 1; Tape AUTO returns it to 0 and uses hint slot 21.
    tape.onAutoStarted();
    EXPECT_EQ (scope.getAnalyzerSource(), 0);
    EXPECT_TRUE (f.editor->isHintShown (21));

    // Switch-off calls come first, so slots 22 and 16 are still unused when the switch-on calls
    // below mark them.
    tape.onLinkChanged (false);
    output.onAdvancedToggled (false);
    EXPECT_FALSE (f.editor->isHintShown (22) || f.editor->isHintShown (16)) << "switching off explains nothing";
    tape.onLinkChanged (true);
    EXPECT_TRUE (f.editor->isHintShown (22));
    EXPECT_EQ (f.bubbleText(), "Tape LINK copies WOW into FLUTTER, then moves both transport depths together. Keep it low for polish; raise it only for audible motion.");
    output.onAdvancedToggled (true);
    EXPECT_TRUE (f.editor->isHintShown (16));
    EXPECT_EQ (f.bubbleText(), "Output ADV exposes limiter Release and Lookahead. POST can use lookahead for cleaner peaks; LIVE always stays zero-latency.");
}
} // namespace editorpanelhookstest
