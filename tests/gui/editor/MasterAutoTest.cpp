/*
 * Drives MasterAuto on a real parameter tree through a fixture whose outside services are lambdas:
 * section starts are counted by name, listening probes read flags the test sets, comments and
 * progress are recorded, and time moves only when tickUntil advances it by 33 ms. The tests follow
 * the run's stages by elapsed time, check which sections start, repeat or wait, read the final
 * report, and check that revert, cancel and closing the editor restore the parameters, output trim
 * and tree properties held at arming.
 */
#include "gui/editor/EditorParameterWrites.h"
#include "gui/editor/KestrelDuneAudioProcessorEditor.h"
#include "gui/editor/MasterAuto.h"
#include "gui/support/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <map>

namespace masterautotest
{
namespace
{
// The 0.034 s tolerances in the tests are one tick of this length.
constexpr double tickMs = 33.0;

// Master AUTO on a real parameter tree, with the panels, scope and processor
// services scripted: probes read flags the test sets, starts are counted,
// and the clock moves only when the test ticks it.
struct MasterFixture
{
    guitest::GuiFixture fixture;
    MasterAutoState state;
    double nowMs = 50000.0;
    juce::StringArray comments;
    juce::Array<int> commentMs;
    std::map<juce::String, int> calls;
    std::map<juce::String, bool> listening;
    float progress = -1.0f;
    bool progressActive = false, revertMode = false;
    float trim = 1.0f;

    EditorAutoAnalyses analyses { fixture.parameters(), state, makeAnalysesEnvironment() };
    MasterAuto run { fixture.parameters(), state, analyses, makeEnvironment() };

    // What each section start does, for the test to script; by default nothing.
    std::map<juce::String, std::function<void()>> onStart;

    EditorAutoAnalyses::Environment makeAnalysesEnvironment()
    {
        EditorAutoAnalyses::Environment env;
        env.nowMs = [this] { return nowMs; };
        return env;
    }

    // Increments calls[name], then runs the scripted action if one is set; std::map::operator[]
    // starts an unseen name at 0, so tests can read counts of sections never started.
    std::function<void()> counter (const juce::String& name)
    {
        return [this, name]
        {
            ++calls[name];
            if (auto it = onStart.find (name); it != onStart.end() && it->second)
                it->second();
        };
    }

    // An unset name reads false, so every section looks idle unless a test marks it as listening.
    std::function<bool()> probe (const juce::String& name)
    {
        return [this, name] { return listening[name]; };
    }

    MasterAuto::Environment makeEnvironment()
    {
        MasterAuto::Environment env;
        env.nowMs = [this] { return nowMs; };
        env.comment = [this] (const juce::String& text, int ms) { comments.add (text); commentMs.add (ms); };
        env.getOutputAutoTrim = [this] { return trim; };
        env.setOutputAutoTrim = [this] (float t) { trim = t; };
        env.clearOfflineAnalysis = counter ("clearOfflineAnalysis");
        env.isActiveLearnerListening = probe ("learner");
        env.stopRoomNoiseClickAnalyses = counter ("stopRoomNoiseClick");
        env.isAnyOfflineAnalysisRunning = probe ("offline");
        env.setProgress = [this] (bool active, float p) { progressActive = active; progress = p; };
        env.setRevertMode = [this] (bool revert) { revertMode = revert; };
        env.showInputSpectrum = counter ("showInputSpectrum");
        env.startInputAuto = counter ("input");
        env.isInputListening = probe ("input");
        env.pressGateChip = counter ("gate");
        env.startMicPreAuto = counter ("micPre");
        env.isMicPreListening = probe ("micPre");
        env.requestEqAuto = counter ("eq");
        env.requestColourAuto = counter ("colour");
        env.resetEqChip = counter ("resetEqChip");
        env.startDeEsserAuto = counter ("deesser");
        env.isDeEsserListening = probe ("deesser");
        env.startDynamicsAuto = counter ("dynamics");
        env.isDynamicsListening = probe ("dynamics");
        env.startTapeAuto = counter ("tape");
        env.isTapeListening = probe ("tape");
        env.requestCleanAnalyses = counter ("cleanAnalyses");
        env.stopSectionListens = counter ("stopSectionListens");
        return env;
    }

    float plain (const char* id) { return editorwrites::readPlain (fixture.parameters(), id, -1.0f); }
    // nowMs starts at 50000, so 51500 ms reads as 1.5 s into the run.
    double elapsedS() const { return nowMs / 1000.0 - 50.0; }

    // Ticks every 33 ms until the condition holds or the time runs out.
    void tickUntil (std::function<bool()> condition, double maxSeconds)
    {
        const auto end = nowMs + maxSeconds * 1000.0;
        while (! condition() && nowMs < end)
        {
            nowMs += tickMs;
            run.withdrawOfferWhenDue (nowMs);
            run.tick (nowMs);
        }
    }

    // Every chain AUTO reports a confident read at once.
    void everySectionSucceeds()
    {
        onStart["gate"] = [this] { state.gateDone = true; };
        onStart["micPre"] = [this] { run.reportMicPre (true); };
        onStart["eq"] = [this] { state.eqDone = state.eqOk = true; };
        onStart["colour"] = [this] { state.colourDone = true; };
        onStart["deesser"] = [this] { run.reportDeEsser (true); };
        onStart["dynamics"] = [this] { run.reportDynamics (true); };
        onStart["tape"] = [this] { run.reportTape (true); };
    }
};
} // namespace

// Arming turns the chain's switches on but turns deesserOn, cleanModeView and outputAutoLevel off
// and sets the limiter to a -1 dB ceiling, 80 ms release and 2 ms lookahead, whatever they were
// before.
TEST (MasterAuto, ArmingSwitchesTheChainAndStartsStageA)
{
    MasterFixture f;
    f.fixture.setParameter ("deesserOn", 1.0f);
    f.fixture.setParameter ("cleanModeView", 2.0f);
    f.fixture.setParameter ("outputAutoLevel", 1.0f);
    f.fixture.setParameter ("limiterCeilingDb", -3.0f);
    f.run.arm();

    for (auto* id : { "inputEnabled", "cleanOn", "micPreOn", "micPreAutoGain", "eqOn", "dynamicsOn", "dynAutoGain", "tapeOn",
                      "tapeAutoGain", "outputOn", "limiterOn" })
        EXPECT_FLOAT_EQ (f.plain (id), 1.0f) << id;
    EXPECT_FLOAT_EQ (f.plain ("deesserOn"), 0.0f);
    EXPECT_FLOAT_EQ (f.plain ("cleanModeView"), 0.0f);
    EXPECT_FLOAT_EQ (f.plain ("outputAutoLevel"), 0.0f);
    EXPECT_NEAR (f.plain ("limiterCeilingDb"), -1.0f, 1e-3f);
    EXPECT_NEAR (f.plain ("limiterReleaseMs"), 80.0f, 1e-3f);
    EXPECT_NEAR (f.plain ("limiterLookaheadMs"), 2.0f, 1e-3f);

    EXPECT_TRUE (f.progressActive);
    EXPECT_FLOAT_EQ (f.progress, 0.01f);
    EXPECT_EQ (f.calls["input"], 1);
    EXPECT_EQ (f.calls["deesser"], 1);
    EXPECT_EQ (f.calls["cleanAnalyses"], 1);
    EXPECT_EQ (f.calls["gate"], 0) << "the chain waits for the input gain";
    EXPECT_EQ (f.state.deesserStarts, 1);
    EXPECT_EQ (f.comments.joinIntoString ("|"), MasterAuto::armedText);
    EXPECT_EQ (f.commentMs[0], 7600);

    // A second arm while active starts nothing; input stays at one start.
    f.run.arm();
    EXPECT_EQ (f.calls["input"], 1) << "arming during a run does nothing";
}

// Stage A spans progress 0.02 to 0.26 over 11 s, so at 5.5 s it reads 0.14. Busy stage B spans
// 0.28 to 0.64 over 18 s, so 9 s in it reads 0.46. Output matching never finishes, so stage C
// stops after 4.55 s and the report lists every section without a confident read.
TEST (MasterAuto, WithoutVoiceTheStagesRunToTheirLimits)
{
    MasterFixture f;
    f.listening["input"] = true;     // Input AUTO never hears voice
    f.listening["dynamics"] = true;  // and a section keeps listening
    f.run.arm();

    f.tickUntil ([&] { return f.elapsedS() >= 5.5; }, 60);
    EXPECT_NEAR (f.progress, 0.02 + 0.24 * 0.5, 0.005) << "stage A";
    f.tickUntil ([&] { return f.state.chainStageStarted; }, 60);
    EXPECT_NEAR (f.elapsedS(), 11.0, 0.034) << "stage A ends at 11 s";
    EXPECT_EQ (f.calls["gate"], 1);
    EXPECT_EQ (f.calls["micPre"], 1);
    EXPECT_EQ (f.calls["eq"], 1);
    EXPECT_EQ (f.calls["colour"], 1);
    EXPECT_EQ (f.calls["tape"], 1);

    f.tickUntil ([&] { return f.elapsedS() >= 20.0; }, 60);
    EXPECT_NEAR (f.progress, 0.28 + 0.36 * (9.0 / 18.0), 0.005) << "stage B, busy";
    f.tickUntil ([&] { return f.state.outputStage; }, 60);
    EXPECT_NEAR (f.elapsedS(), 11.0 + 18.0, 0.07) << "busy stage B lasts 18 s";
    EXPECT_FLOAT_EQ (f.plain ("outputAutoLevel"), 1.0f);

    f.tickUntil ([&] { return ! f.state.active; }, 60);
    EXPECT_NEAR (f.elapsedS(), 11.0 + 18.0 + 4.55, 0.07) << "unmatched output ends stage C at 4.55 s";
    EXPECT_FLOAT_EQ (f.plain ("outputAutoLevel"), 0.0f);
    EXPECT_FALSE (f.progressActive);
    EXPECT_EQ (f.comments[1],
               "Master AUTO finished the chain pass. Output matching may need another clean playback pass. No confident read for: "
               "input, gate, mic pre, EQ, colour, de-esser, dynamics, tape. Not what you wanted? Click REVERT AUTO in the scope bar to undo everything.");
    EXPECT_EQ (f.commentMs[1], 7600);
}

// Input is idle, so stage A ends on the first tick at 0.033 s; a running offline analysis
// stretches stage B to 21.25 s.
TEST (MasterAuto, AnalysesRunningExtendStageB)
{
    MasterFixture f;
    f.listening["offline"] = true;
    f.run.arm();
    f.tickUntil ([&] { return f.state.outputStage; }, 60);
    EXPECT_NEAR (f.elapsedS(), 0.033 + 21.25, 0.07) << "stage B starts at once (input idle) and lasts 21.25 s";
    f.tickUntil ([&] { return ! f.state.active; }, 60);
    EXPECT_LT (f.elapsedS(), 39.0);
}

// Input reports success at 2 s. Stage C then starts 3.2 s into stage B and lasts until
// outputAutoLevel falls back to 0, which the processor uses to mark the output matched.
TEST (MasterAuto, EverySectionSucceedingEndsWithTheSuccessReport)
{
    MasterFixture f;
    f.everySectionSucceeds();
    f.listening["input"] = true;
    f.run.arm();
    f.tickUntil ([&] { return f.elapsedS() >= 2.0; }, 10);
    f.listening["input"] = false;
    f.run.reportInput (true);

    f.tickUntil ([&] { return f.state.outputStage; }, 30);
    EXPECT_NEAR (f.nowMs / 1000.0 - f.state.chainStageStartS, 3.2, 0.034) << "stage C waits at least 3.2 s into stage B";
    EXPECT_EQ (f.calls["input"], 1) << "no retry when everything is done";

    const auto stageC = f.nowMs;
    f.tickUntil ([&] { return f.nowMs - stageC >= 1000.0; }, 5);
    EXPECT_TRUE (f.state.active) << "the processor is still matching";
    f.fixture.setParameter ("outputAutoLevel", 0.0f); // matched 1 s into stage C
    const auto matched = f.nowMs;
    f.tickUntil ([&] { return ! f.state.active; }, 5);
    EXPECT_LE (f.nowMs - matched, 34.0) << "the run ends at the next tick";

    EXPECT_EQ (f.comments[1], "Master AUTO set the voice chain and matched output level. Use section knobs from here for taste."
                              " Not what you wanted? Click REVERT AUTO in the scope bar to undo everything.");
    EXPECT_EQ (f.commentMs[1], 6200);
    EXPECT_TRUE (f.revertMode);
}

// Each start reports no sibilance: one at arming, one at stage B and one repeat at least 1 s later
// but within 10.5 s of stage B, after which the de-esser is left off.
TEST (MasterAuto, DeEsserWithoutSibilanceRunsAtMostThreeTimes)
{
    MasterFixture f;
    juce::Array<double> starts;
    f.onStart["deesser"] = [&] { starts.add (f.nowMs / 1000.0); f.run.reportDeEsser (false); };
    f.listening["dynamics"] = true;
    f.run.arm();
    f.tickUntil ([&] { return f.state.outputStage; }, 60);

    ASSERT_EQ (starts.size(), 3) << "the start at arming, at stage B and one repeat";
    EXPECT_GE (starts[2] - starts[1], 1.0);
    EXPECT_LT (starts[2] - f.state.chainStageStartS, 10.5);
    EXPECT_FLOAT_EQ (f.plain ("deesserOn"), 0.0f);
}

// 3.45 s into stage B every section not yet done is started once more; the gate set gateDone on
// its first start and is skipped.
TEST (MasterAuto, RetryStartsEverySectionNotDoneOnce)
{
    MasterFixture f;
    f.onStart["gate"] = [&] { f.state.gateDone = true; };
    f.run.arm();
    f.tickUntil ([&] { return f.state.retryDone; }, 30);
    EXPECT_NEAR (f.nowMs / 1000.0 - f.state.chainStageStartS, 3.45, 0.034);
    EXPECT_EQ (f.calls["input"], 2);
    EXPECT_EQ (f.calls["gate"], 1) << "done sections are not restarted";
    EXPECT_EQ (f.calls["micPre"], 2);
    EXPECT_EQ (f.calls["tape"], 2);
}

// The snapshot covers parameter values, the output trim and tree properties. Finishing stops the
// EQ listen the run started, the offer still stands 19 s after the report, and a revert restores 4
// dB, 0.5 and 7.
TEST (MasterAuto, RevertRestoresTheWholeStateOnceAndDropsLateResults)
{
    MasterFixture f;
    f.fixture.setParameter ("inputGainDb", 4.0f);
    f.fixture.setParameter ("body", 0.0f);
    f.fixture.parameters().state.setProperty ("someProperty", 7, nullptr);
    f.trim = 0.5f;

    // EQ AUTO is a real listen here: it is still running when the run ends.
    f.onStart["eq"] = [&] { f.analyses.startEqAuto(); };
    f.run.arm();
    f.tickUntil ([&] { return f.state.chainStageStarted; }, 5);
    ASSERT_TRUE (f.analyses.getEqAuto().listening);
    f.fixture.setParameter ("inputGainDb", -9.0f);
    f.trim = 2.0f;
    f.fixture.parameters().state.setProperty ("someProperty", 8, nullptr);
    f.run.finish (true);
    EXPECT_FALSE (f.analyses.getEqAuto().listening) << "finishing stops the listens the run started";
    EXPECT_GE (f.calls["stopSectionListens"], 1);
    EXPECT_GE (f.calls["stopRoomNoiseClick"], 1);

    f.nowMs += 19000.0;
    f.run.withdrawOfferWhenDue (f.nowMs);
    EXPECT_TRUE (f.revertMode) << "still offered 19 s after the report";
    f.run.revert();
    EXPECT_NEAR (f.plain ("inputGainDb"), 4.0f, 1e-3f);
    EXPECT_FLOAT_EQ (f.trim, 0.5f);
    EXPECT_EQ ((int) f.fixture.parameters().state.getProperty ("someProperty"), 7);
    EXPECT_FALSE (f.revertMode);
    EXPECT_EQ (f.comments.getReference (f.comments.size() - 1), MasterAuto::revertedText);

    // A result arriving later changes nothing: the listen was stopped.
    f.analyses.tickEq ({ 0.1f, 0.3f, f.nowMs / 1000.0 });
    f.fixture.setParameter ("inputGainDb", 1.0f);
    const auto commentCount = f.comments.size();
    f.run.revert();
    EXPECT_NEAR (f.plain ("inputGainDb"), 1.0f, 1e-3f) << "a second revert does nothing";
    EXPECT_EQ (f.comments.size(), commentCount);
}

// finish(true) opens the offer at 50000 ms; it lapses about 20000 ms later, within one tick, and
// revertOfferUntilMs is cleared to 0.
TEST (MasterAuto, TheOfferEndsTwentySecondsAfterTheReport)
{
    MasterFixture f;
    f.run.arm();
    f.run.finish (true);
    EXPECT_TRUE (f.revertMode);
    f.tickUntil ([&] { return ! f.revertMode; }, 30);
    EXPECT_NEAR (f.nowMs - (50000.0), 20000.0, 34.0);
    EXPECT_EQ (f.state.revertOfferUntilMs, 0.0);
}

// Cancel restores the snapshot like revert but adds no comment, invalidates the snapshot and hides
// the progress.
TEST (MasterAuto, CancelRestoresTheSnapshotWithoutAComment)
{
    MasterFixture f;
    f.fixture.setParameter ("inputGainDb", 3.0f);
    f.trim = 0.8f;
    f.run.arm();
    f.tickUntil ([&] { return f.state.chainStageStarted; }, 5);
    f.fixture.setParameter ("inputGainDb", -5.0f);
    f.trim = 1.6f;

    f.run.cancel();
    EXPECT_FALSE (f.state.active);
    EXPECT_NEAR (f.plain ("inputGainDb"), 3.0f, 1e-3f);
    EXPECT_FLOAT_EQ (f.trim, 0.8f);
    EXPECT_FALSE (f.state.snapshot.isValid());
    EXPECT_FALSE (f.progressActive);
    EXPECT_EQ (f.comments.size(), 1) << "only the arming comment";
    EXPECT_GE (f.calls["stopRoomNoiseClick"], 1);
}

// Deleting the editor mid-run restores the state held at arming: inputGainDb returns to 2 and
// tapeOn, which arming switched on, returns to 0.
TEST (MasterAuto, ClosingTheEditorMidRunRestoresTheSnapshot)
{
    guitest::ScopedEnvironmentVariable noWelcome ("KD_SCREEN_BOOT", "0");
    guitest::GuiFixture fixture;
    fixture.setParameter ("inputGainDb", 2.0f);
    fixture.setParameter ("tapeOn", 0.0f);
    {
        std::unique_ptr<KestrelDuneAudioProcessorEditor> editor (
            dynamic_cast<KestrelDuneAudioProcessorEditor*> (fixture.processor.createEditor()));
        editor->armMasterAuto();
        ASSERT_TRUE (editor->isMasterAutoRunning());
        EXPECT_FLOAT_EQ (editorwrites::readPlain (fixture.parameters(), "tapeOn"), 1.0f);
        fixture.setParameter ("inputGainDb", -7.0f);
    }
    EXPECT_NEAR (editorwrites::readPlain (fixture.parameters(), "inputGainDb"), 2.0f, 1e-3f);
    EXPECT_FLOAT_EQ (editorwrites::readPlain (fixture.parameters(), "tapeOn"), 0.0f);
}
} // namespace masterautotest
