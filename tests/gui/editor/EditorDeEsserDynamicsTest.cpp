/*
 * Checks how the editor wires its de-esser and dynamics cards. The de-esser card gets the
 * processor's capture FIFO, a history sized for 12 s and a hook that updates the scope view. The
 * editor's timer drives the dynamics listen to its end. Each AUTO start switches the analyzer to
 * the input and shows its hint, and results are commented. Under Master AUTO, results are recorded
 * and a de-esser that found nothing is switched off.
 */
#include "gui/editor/KestrelDuneAudioProcessorEditor.h"
#include "gui/support/GuiTestSupport.h"
#include "processor/KestrelDuneAudioProcessor.h"

#include <gtest/gtest.h>

namespace editordeesserdynamicstest
{
namespace
{
using Editor = KestrelDuneAudioProcessorEditor;

struct EditorFixture
{
    // Built before the fixture and editor, so the editor is created with the welcome line off.
    guitest::ScopedEnvironmentVariable noWelcome { "KD_SCREEN_BOOT", juce::String ("0") };
    guitest::GuiFixture fixture;
    std::unique_ptr<Editor> editor { dynamic_cast<Editor*> (fixture.processor.createEditor()) };
};

TEST (EditorDeEsserCard, GetsTheCaptureRingAndFeedsTheScopeThroughItsHook)
{
    EditorFixture f;
    auto& card = f.editor->getDeEsserSection();
    EXPECT_EQ (card.captureRing, &f.fixture.processor.getDeEsserFifo());
    // The card's history must match the capacity that capacityFor gives for its own sample rate,
    // 12 s and 1152000.
    EXPECT_EQ (card.history.capacity(), CaptureHistory::capacityFor (card.sampleRate, 12.0, 1152000));
    EXPECT_EQ (f.editor->getSections()[4], &card);
    EXPECT_EQ (card.sectionId, 4);

    f.fixture.setParameter ("deesserOn", 1.0f);
    card.freqKnob.setValue (8000.0, juce::sendNotificationSync);
    const auto& view = f.editor->getScopePanel().deesserView;
    EXPECT_TRUE (view.on);
    EXPECT_NEAR (view.freqHz, 8000.0f, 1.0f) << "the card's hook reaches the scope at once";
}

TEST (EditorDynamicsCard, TheEditorTickFeedsItsListenToTheEnd)
{
    EditorFixture f;
    guitest::ManualClock clock;
    auto& card = f.editor->getDynamicsSection();
    EXPECT_EQ (f.editor->getSections()[5], &card);
    std::vector<bool> finished;
    card.onAutoFinished = [&] (bool applied) { finished.push_back (applied); };

    card.startDynamicsAuto();
    int ticks = 0;
    while (card.listening && ticks < 400)
    {
        // The clock moves 33 ms before each timer call; about 303 ticks make up the 10 s limit.
        clock.advanceMs (33.0);
        f.editor->timerCallback();
        ++ticks;
    }
    EXPECT_FALSE (card.listening);
    EXPECT_NEAR (ticks * 0.033, 10.0, 0.1) << "no input: the listen ends after 10 s";
    // The callback fires exactly once, with false because nothing was applied.
    EXPECT_EQ (finished, std::vector<bool> { false });
}
} // namespace

namespace
{
TEST (EditorDeEsserDynamicsHooks, AutoStartsHintOnceAndResultsAreCommented)
{
    EditorFixture f;
    auto& editor = *f.editor;
    // Source 1 is set first so the switch back to 0 by each AUTO start can be seen.
    editor.getScopePanel().setAnalyzerSource (1);
    editor.getDeEsserSection().startDeEsserAuto();
    EXPECT_EQ (editor.getScopePanel().getAnalyzerSource(), 0) << "AUTO listens to the input";
    EXPECT_TRUE (editor.isHintShown (11));

    editor.getScopePanel().setAnalyzerSource (1);
    editor.getDynamicsSection().startDynamicsAuto();
    EXPECT_EQ (editor.getScopePanel().getAnalyzerSource(), 0);
    EXPECT_TRUE (editor.isHintShown (14));

    editor.getDynamicsSection().finishDynamicsAuto();
    EXPECT_EQ (editor.getCatBubble()->getText(), "Dynamics AUTO needs a few seconds of clear voice. Existing settings were left alone.");

    f.fixture.setParameter ("dynamicsOn", 1.0f);
    // Pumping lets the parameter change reach the card before the chip click, and lets the click's
    // effects land before the hint is checked.
    guitest::pumpMessages();
    editor.getDynamicsSection().advChip.triggerClick();
    guitest::pumpMessages();
    EXPECT_TRUE (editor.isHintShown (15)) << "ADV opened";
}

TEST (EditorDeEsserDynamicsHooks, MasterAutoRecordsResultsAndSwitchesAnUnfoundDeEsserOff)
{
    EditorFixture f;
    auto& editor = *f.editor;
    f.fixture.setParameter ("deesserOn", 1.0f);
    editor.getMasterAutoFlags().active = true;

    // The card's callback is invoked directly with false, the outcome of a de-esser listen that
    // applied nothing.
    editor.getDeEsserSection().onAutoFinished (false);
    EXPECT_LT (f.fixture.parameters().getRawParameterValue ("deesserOn")->load(), 0.5f);
    EXPECT_TRUE (editor.getMasterAutoFlags().deesserDone);
    EXPECT_FALSE (editor.isHintShown (11));

    editor.getDynamicsSection().onAutoFinished (true);
    EXPECT_TRUE (editor.getMasterAutoFlags().dynamicsDone);

    editor.getMasterAutoFlags().active = false;
    f.fixture.setParameter ("deesserOn", 1.0f);
    editor.getDeEsserSection().onAutoFinished (false);
    EXPECT_GE (f.fixture.parameters().getRawParameterValue ("deesserOn")->load(), 0.5f) << "outside Master AUTO nothing happens";
}
} // namespace
} // namespace editordeesserdynamicstest
