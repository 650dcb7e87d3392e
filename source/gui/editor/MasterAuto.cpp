/*
 * Runs the one-click voice-chain AUTO as a timed sequence driven by tick. arm snapshots the
 * parameter tree (with the output trim stored on it), switches the chain on and starts the input
 * AUTO. tick then opens the chain stage, restarts the de-esser, retries missing sections once,
 * opens the output stage and calls finish. The panels' report calls write done flags into the
 * shared MasterAutoState, which tick reads through allDone. finish, revert and cancel each call
 * stopEverythingStarted. revert only works after finish, while the snapshot is still valid.
 */
#include "gui/editor/MasterAuto.h"

#include "dsp/core/Clamp.h"
#include "gui/editor/EditorParameterWrites.h"
#include "processor/ParameterIds.h"
#include "state/LiveStateReplacement.h"

using namespace editorwrites;

namespace
{
// Seconds into the chain stage before the single retry of missing sections, which also needs
// nothing busy.
constexpr double retryAfterS = 3.45;
// The output stage never opens before 3.2 s of chain stage. With nothing busy it opens at 10.5 s
// even if sections are missing. It is forced at 18 s even while busy.
constexpr double stageBMinS = 3.2;
constexpr double stageBQuietS = 10.5;
constexpr double stageBBusyS = 18.0;
// Added to the busy limit and to the progress span while an offline analysis or cleanup listen
// runs.
constexpr double analysingExtraS = 3.25;
// The output stage ends 0.85 s in once level matching reads off, or at 4.55 s regardless.
constexpr double outputMinS = 0.85;
constexpr double outputMaxS = 4.55;
// The start made in arm counts toward the cap of 3 de-esser starts.
constexpr double deesserRepeatGapS = 1.0;
constexpr int maxDeesserStarts = 3;

using dspcore::clamp01;
} // namespace

const char* const MasterAuto::armedText =
    "Master AUTO is armed and waits for voice. Play a normal voice section; it sets input gain first, then tunes the chain on the corrected signal and matches output level.";
const char* const MasterAuto::revertedText = "Reverted. Every setting is back to how it was before Master AUTO.";

MasterAuto::MasterAuto (juce::AudioProcessorValueTreeState& parameters, MasterAutoState& runState, EditorAutoAnalyses& autoAnalyses,
                        Environment environment)
    : tree (parameters), state (runState), analyses (autoAnalyses), env (std::move (environment))
{
}

// Returns milliseconds, from the injected clock if one is set, else from JUCE's hi-res counter.
double MasterAuto::now() const
{
    return env.nowMs ? env.nowMs() : juce::Time::getMillisecondCounterHiRes();
}

//==============================================================================
void MasterAuto::arm()
{
    // A second arm during a run is ignored, so the run's snapshot is never overwritten.
    if (state.active)
        return;

    // The trim is stored as a tree property before copying, so the snapshot carries it and
    // restoreSnapshot can read it back. It falls back to 1.0 without the hook.
    const auto trim = env.getOutputAutoTrim ? env.getOutputAutoTrim() : 1.0f;
    tree.state.setProperty ("outputAutoTrim", trim, nullptr);
    auto snapshot = tree.copyState();

    // The reset clears every done flag and any pending revert offer from a previous run. The
    // snapshot is assigned afterwards because the reset would drop it.
    state = MasterAutoState();
    state.snapshot = snapshot;
    if (env.setRevertMode)
        env.setRevertMode (false);
    state.active = true;
    state.armTimeS = now() / 1000.0;
    if (env.setProgress)
        env.setProgress (true, 0.01f);

    // Switching happens after the snapshot, so a revert returns the switches to their pre-run
    // values too.
    switchChainOn();

    if (analyses.getCleanupAuto().listening || probe (env.isActiveLearnerListening))
        call (env.clearOfflineAnalysis);
    analyses.getCleanupAuto().listening = false;
    analyses.getCleanupAuto().fromTrack = false;

    call (env.resetEqChip);
    call (env.showInputSpectrum);
    call (env.startInputAuto);

    // The start is counted even when the de-esser was already listening, and its time feeds the 1
    // s repeat gap.
    if (! probe (env.isDeEsserListening))
        call (env.startDeEsserAuto);
    state.deesserStarts = 1;
    state.lastDeesserStartS = state.armTimeS;

    call (env.requestCleanAnalyses);
    comment (armedText, 7600);
}

void MasterAuto::switchChainOn()
{
    // Turns the sections on, forces the first clean mode view, and switches the de-esser off. It
    // pins the limiter to -1 dB ceiling, 80 ms release and 2 ms lookahead. Output auto level is
    // left off, so the output stage can switch it on and tick can watch it turn off.
    for (auto* id : { parameterIdTable::inputEnabled, parameterIdTable::cleanOn })
        setBoolOnIfOff (tree, id);
    if (juce::roundToInt (readPlain (tree, parameterIdTable::cleanModeView)) != 0)
        setChoiceIndex (tree, parameterIdTable::cleanModeView, 0);
    for (auto* id : { parameterIdTable::micPreOn, parameterIdTable::micPreAutoGain, parameterIdTable::eqOn })
        setBoolOnIfOff (tree, id);
    setBoolOffIfOn (tree, parameterIdTable::deesserOn);
    for (auto* id : { parameterIdTable::dynamicsOn, parameterIdTable::dynAutoGain, parameterIdTable::tapeOn, parameterIdTable::tapeAutoGain, parameterIdTable::outputOn, parameterIdTable::limiterOn })
        setBoolOnIfOff (tree, id);
    setParameterPlainIfChanged (tree, parameterIdTable::limiterCeilingDb, -1.0f);
    setParameterPlainIfChanged (tree, parameterIdTable::limiterReleaseMs, 80.0f);
    setParameterPlainIfChanged (tree, parameterIdTable::limiterLookaheadMs, 2.0f);
    setBoolOffIfOn (tree, parameterIdTable::outputAutoLevel);
}

//==============================================================================
void MasterAuto::tick (double nowMs)
{
    if (! state.active)
        return;

    const auto t = nowMs / 1000.0;
    // Clamped to zero so a clock earlier than the arm time cannot go negative.
    const auto elapsed = juce::jmax (t - state.armTimeS, 0.0);

    // Stage A ends when the input AUTO stops listening or after 11 s. With no input probe set, it
    // ends on the first tick.
    if (! state.chainStageStarted && (! probe (env.isInputListening) || elapsed >= stageALimitS))
        startChainStage (t);

    const auto chainElapsed = state.chainStageStarted ? juce::jmax (t - state.chainStageStartS, 0.0) : 0.0;
    const auto busy = isBusy();
    const auto analysing = isAnalysing();

    if (! state.outputStage)
    {
        // Restarts only after the previous start reported without a confident result. Example: a
        // no-find report at 2.0 s with the last start at 1.5 s waits until 2.5 s. No restart
        // happens after 10.5 s of chain stage.
        if (state.chainStageStarted && state.deesserDone && ! state.deesserFound && ! probe (env.isDeEsserListening)
            && state.deesserStarts < maxDeesserStarts && chainElapsed < stageBQuietS
            && t - state.lastDeesserStartS >= deesserRepeatGapS)
            startDeEsser (t);

        // retryDone is set inside, so this runs at most once per run.
        if (! state.retryDone && state.chainStageStarted && chainElapsed >= retryAfterS && ! busy && ! allDone())
            retryMissingSections();
    }

    setProgress (t, elapsed, chainElapsed, busy, analysing);

    // Example: 18 s normally, 21.25 s while an analysis runs.
    const auto stageBLimit = analysing ? stageBBusyS + analysingExtraS : stageBBusyS;
    // Example: if every section reports done at 2 s with nothing busy, the output stage still
    // waits until 3.2 s.
    if (! state.outputStage && state.chainStageStarted && chainElapsed >= stageBMinS
        && ((! busy && (allDone() || chainElapsed >= stageBQuietS)) || chainElapsed >= stageBLimit))
        startOutputStage (t);

    const auto levelOn = readPlain (tree, parameterIdTable::outputAutoLevel) >= 0.5f;
    if (state.outputStage)
    {
        const auto c = juce::jmax (t - state.outputStageStartS, 0.0);
        // outputAutoLevel reading off counts as matched. Example: it goes off 0.5 s in, and the
        // run finishes at 0.85 s as matched. If it is still on at 4.55 s, the run finishes as not
        // matched.
        if ((c >= outputMinS && ! levelOn) || c >= outputMaxS)
        {
            finish (! levelOn);
            return;
        }
    }

    // Hard 39 s cap from arm. It counts as matched only if the output stage began and level
    // matching already reads off.
    if (elapsed >= runLimitS)
        finish (state.outputStage && ! levelOn);
}

void MasterAuto::startChainStage (double t)
{
    state.chainStageStarted = true;
    state.chainStageStartS = t;

    call (env.pressGateChip);
    call (env.startMicPreAuto);
    call (env.requestEqAuto);
    call (env.requestColourAuto);
    // The de-esser is skipped if it is still listening from arm or has already found a result.
    if (! probe (env.isDeEsserListening) && ! state.deesserFound)
        startDeEsser (t);
    call (env.startDynamicsAuto);
    call (env.startTapeAuto);
}

void MasterAuto::startDeEsser (double t)
{
    // The count and the cleared done flag come first, so a result reported
    // at once by the start belongs to this start.
    ++state.deesserStarts;
    state.lastDeesserStartS = t;
    state.deesserDone = false;
    call (env.startDeEsserAuto);
}

void MasterAuto::retryMissingSections()
{
    // Set first so a later tick cannot retry again.
    state.retryDone = true;
    if (! state.inputDone)
        call (env.startInputAuto);
    if (! state.gateDone)
        call (env.pressGateChip);
    if (! state.micPreDone)
        call (env.startMicPreAuto);
    if (! state.eqDone && env.requestEqAuto)
    {
        // The EQ and cleanup flags are cleared before the new EQ request, so results from the
        // earlier request do not carry over.
        state.eqOk = state.cleanupStarted = state.cleanupDone = false;
        env.requestEqAuto();
    }
    if (! state.colourDone)
        call (env.requestColourAuto);
    if (! state.deesserDone && ! probe (env.isDeEsserListening))
        call (env.startDeEsserAuto);
    if (! state.dynamicsDone)
        call (env.startDynamicsAuto);
    if (! state.tapeDone)
        call (env.startTapeAuto);
}

bool MasterAuto::isBusy() const
{
    // Any listen or analysis still running counts as busy. Empty probes count as idle.
    return probe (env.isInputListening) || analyses.getGateAuto().listening || probe (env.isAnyOfflineAnalysisRunning)
           || probe (env.isMicPreListening) || analyses.getEqAuto().listening || analyses.getColourAuto().listening
           || analyses.getCleanupAuto().listening || probe (env.isActiveLearnerListening)
           || probe (env.isDeEsserListening) || probe (env.isDynamicsListening) || probe (env.isTapeListening);
}

bool MasterAuto::isAnalysing() const
{
    return probe (env.isAnyOfflineAnalysisRunning) || analyses.getCleanupAuto().listening
           || probe (env.isActiveLearnerListening);
}

bool MasterAuto::allDone() const
{
    // eqOk and the cleanup flags are not part of completion, only the eight section flags.
    return state.inputDone && state.gateDone && state.micPreDone && state.eqDone && state.colourDone && state.deesserDone
           && state.dynamicsDone && state.tapeDone;
}

void MasterAuto::setProgress (double t, double elapsed, double chainElapsed, bool busy, bool analysing)
{
    // Bands are 2–26 % for stage A, 28–64 % for the chain stage and 66–99 % for output. Example: a
    // chain stage at 5.25 s, not busy and not analysing, gives 0.28 + 0.36 × 0.5 = 0.46.
    double p;
    if (state.outputStage)
        p = 0.66 + 0.33 * clamp01 ((t - state.outputStageStartS) / outputMaxS);
    else if (state.chainStageStarted)
        p = 0.28 + 0.36 * clamp01 (chainElapsed / ((analysing ? analysingExtraS : 0.0) + (busy ? stageBBusyS : stageBQuietS)));
    else
        p = 0.02 + 0.24 * clamp01 (elapsed / stageALimitS);

    if (env.setProgress)
        env.setProgress (true, (float) juce::jlimit (0.01, 0.999, p));
}

void MasterAuto::startOutputStage (double t)
{
    state.outputStage = true;
    state.outputStageStartS = t;
    setBoolOnIfOff (tree, parameterIdTable::outputOn);
    setBoolOnIfOff (tree, parameterIdTable::limiterOn);
    // Set unconditionally, unlike the on-if-off calls above.
    setBoolOn (tree, parameterIdTable::outputAutoLevel);
}

//==============================================================================
void MasterAuto::finish (bool outputMatched)
{
    if (! state.active)
        return;

    // Taken before the flags below are cleared, so the report names sections as they stood at the
    // end.
    const auto missing = missingList();
    state.active = state.outputStage = state.chainStageStarted = state.retryDone = false;
    state.eqOk = state.cleanupStarted = state.cleanupDone = state.colourDone = state.deesserFound = false;
    state.deesserStarts = 0;
    state.chainStageStartS = state.lastDeesserStartS = state.armTimeS = state.outputStageStartS = 0.0;
    // Stopping before the report keeps late results from changing the chain after it is shown.
    stopEverythingStarted();

    if (! outputMatched)
        setBoolOffIfOn (tree, parameterIdTable::outputAutoLevel);
    if (env.setProgress)
        env.setProgress (false, 0.0f);

    juce::String report;
    if (outputMatched)
        report = missing.isEmpty() ? "Master AUTO set the voice chain and matched output level. Use section knobs from here for taste."
                                   : "Master AUTO finished, but these never got a confident voice read: " + missing
                                         + ". Replay a normal voice section and rerun those AUTOs.";
    else
        report = "Master AUTO finished the chain pass. Output matching may need another clean playback pass."
                 + (missing.isEmpty() ? juce::String() : " No confident read for: " + missing + ".");

    // REVERT AUTO is offered for 20 s. withdrawOfferWhenDue takes it back once now() passes
    // revertOfferUntilMs.
    if (state.snapshot.isValid())
    {
        if (env.setRevertMode)
            env.setRevertMode (true);
        state.revertOfferUntilMs = now() + revertOfferMs;
        report << " Not what you wanted? Click REVERT AUTO in the scope bar to undo everything.";
    }

    // Full success shows for 6200 ms. Anything with missing sections or unmatched output shows for
    // 7600 ms.
    comment (report, outputMatched && missing.isEmpty() ? 6200 : 7600);
}

juce::String MasterAuto::missingList() const
{
    juce::StringArray missing;
    // The order here sets the report order. Example: gate and tape missing give "gate, tape".
    const std::pair<bool, const char*> sections[] = {
        { state.inputDone, "input" }, { state.gateDone, "gate" }, { state.micPreDone, "mic pre" }, { state.eqDone, "EQ" },
        { state.colourDone, "colour" }, { state.deesserDone, "de-esser" }, { state.dynamicsDone, "dynamics" }, { state.tapeDone, "tape" },
    };
    for (const auto& [done, name] : sections)
        if (! done)
            missing.add (name);
    return missing.joinIntoString (", ");
}

void MasterAuto::stopEverythingStarted()
{
    // A listen or analysis left running would apply its result after the
    // report (or after a revert), so every one the run started ends here.
    analyses.stopAllListens();
    call (env.clearOfflineAnalysis);
    call (env.stopSectionListens);
    call (env.stopRoomNoiseClickAnalyses);
}

void MasterAuto::withdrawOfferWhenDue (double nowMs)
{
    // Zero means no offer is pending.
    if (state.revertOfferUntilMs <= 0.0 || nowMs < state.revertOfferUntilMs)
        return;

    state.revertOfferUntilMs = 0.0;
    if (env.setRevertMode)
        env.setRevertMode (false);
}

void MasterAuto::restoreSnapshot()
{
    // The trim saved at arm is clamped to 1e-6–1024 before going back to the processor. It is 1.0
    // if the property is absent.
    const auto trim = (float) (double) state.snapshot.getProperty ("outputAutoTrim", 1.0);
    replaceLiveState (tree, state.snapshot.createCopy());
    if (env.setOutputAutoTrim)
        env.setOutputAutoTrim (juce::jlimit (0.000001f, 1024.0f, trim));
    // Clearing the snapshot makes a second revert do nothing.
    state.snapshot = {};
}

void MasterAuto::revert()
{
    // Only allowed between runs. A run in progress is undone through cancel instead.
    if (state.active || ! state.snapshot.isValid())
        return;

    state.revertOfferUntilMs = 0.0;
    if (env.setRevertMode)
        env.setRevertMode (false);
    stopEverythingStarted();
    restoreSnapshot();
    comment (revertedText, 5600);
}

void MasterAuto::cancel()
{
    if (! state.active)
        return;

    // Cleared before stopping, so any report arriving while listens stop returns false and is not
    // recorded.
    state.active = false;
    stopEverythingStarted();
    // Unlike finish, cancel restores at once and offers no revert.
    if (state.snapshot.isValid())
        restoreSnapshot();

    state.snapshot = {};
    state.revertOfferUntilMs = 0.0;
    if (env.setProgress)
        env.setProgress (false, 0.0f);
    if (env.setRevertMode)
        env.setRevertMode (false);
}

//==============================================================================
bool MasterAuto::reportInput (bool applied)
{
    // A later false overwrites an earlier true, so the last report decides.
    if (state.active)
        state.inputDone = applied;
    return state.active;
}

bool MasterAuto::reportMicPre (bool applied)
{
    if (state.active)
        state.micPreDone = applied;
    return state.active;
}

bool MasterAuto::reportDynamics (bool applied)
{
    if (state.active)
        state.dynamicsDone = applied;
    return state.active;
}

bool MasterAuto::reportTape (bool applied)
{
    if (state.active)
        state.tapeDone = applied;
    return state.active;
}

bool MasterAuto::reportDeEsser (bool applied)
{
    if (! state.active)
        return false;

    // A confident result stays found across restarts. While none is found, the de-esser is kept
    // off. Done is set either way, which lets tick decide on another start.
    state.deesserFound = state.deesserFound || applied;
    if (! state.deesserFound)
        setBoolOffIfOn (tree, parameterIdTable::deesserOn);
    state.deesserDone = true;
    return true;
}
