// The editor's AUTO analyses and Master AUTO: built on the processor and the
// panels, started from the panels' requests and fed by the editor timer.

#include "gui/editor/KestrelDuneAudioProcessorEditor.h"

#include "gui/foundation/GuiClock.h"
#include "processor/KestrelDuneAudioProcessor.h"
#include "processor/ParameterIds.h"

namespace
{
// Returns the EQ module of the chain for the given path, looked up anew on every call.
EqModule& pathEq (KestrelDuneAudioProcessor& p, DspEngine::Path path)
{
    return p.getEngine().getPathChain (path).getEq();
}

// Maps livePath to postPath and any other path to livePath, so the two cleanup learners can be
// addressed as the active one and the other one.
DspEngine::Path otherPath (DspEngine::Path path)
{
    return path == DspEngine::livePath ? DspEngine::postPath : DspEngine::livePath;
}

} // namespace

// Builds the environment the AUTO analyses run against, hands it to autoAnalyses, and points the
// panels' AUTO requests at the editor's start methods. The lambdas capture the editor and the
// processor by reference, so they are valid only while both exist. This must run before
// createMasterAuto, which dereferences autoAnalyses.
void KestrelDuneAudioProcessorEditor::createAutoAnalyses()
{
    auto& p = processorRef;
    EditorAutoAnalyses::Environment env;
    env.comment = [this] (const juce::String& text, int ms) { showCatComment (text, ms); };
    env.hintOnce = [this] (int slot, const juce::String& text) { showHintOnce (slot, text); };
    env.setGateChip = [this] (bool listening, float progress) { cleanSection.setGateAutoListening (listening, progress); };
    env.setEqChip = [this] (bool running, const juce::String& text) { eqSection.setAutoRunning (running, text); };
    env.refreshEqCurve = [this] { syncEqCurveToScope(); };
    env.showInputSpectrum = [this] { scopeShowInputSpectrum(); };
    env.spectrum = [this] { return scopeSpectrumView(); };
    env.nowMs = [] { return GuiClock::nowMs(); };

    // Arms the cleanup learners of both path chains, so each path holds a capture whichever one is
    // current when the analysis runs.
    env.beginCleanupListen = [&p]
    {
        pathEq (p, DspEngine::livePath).beginCleanupAutoListen();
        pathEq (p, DspEngine::postPath).beginCleanupAutoListen();
    };
    // The current path is read on each call rather than at wiring time, so a path switch during a
    // listen makes the analysis use the chain that is active when it runs.
    env.runActiveCleanupAnalysis = [&p] { return pathEq (p, p.getEngine().getCurrentPath()).runCleanupAutoAnalysis(); };
    env.isActiveLearnerListening = [this] { return isActiveCleanupLearnerListening(); };
    // The other path is resolved the same way, on each call, from the current one.
    env.isOtherLearnerListening = [&p]
    {
        return pathEq (p, otherPath (p.getEngine().getCurrentPath())).getCleanupAutoCapture().isListening();
    };
    env.resetOtherLearner = [&p] { pathEq (p, otherPath (p.getEngine().getCurrentPath())).resetCleanupAuto(); };
    // The same MUD and BOX frequencies and tune go to both chains, so switching path afterwards
    // keeps the result.
    env.applyCleanupResult = [&p] (float mudHz, float boxHz, float tune)
    {
        pathEq (p, DspEngine::livePath).applyCleanupAutoResult (mudHz, boxHz, tune);
        pathEq (p, DspEngine::postPath).applyCleanupAutoResult (mudHz, boxHz, tune);
    };
    env.clearOfflineAnalysis = [&p] { p.clearOfflineAnalysis(); };

    // The environment is moved in; the local env is not used again after this line.
    autoAnalyses = std::make_unique<EditorAutoAnalyses> (p.getParameters(), masterAutoFlags, std::move (env));

    // Each panel request goes through the editor's start method, which forwards to autoAnalyses;
    // Master AUTO later triggers EQ and Colour through these same callbacks.
    cleanSection.onGateAutoStart = [this] { startGateAuto(); };
    eqSection.onEqAutoRequested = [this] { startEqAuto(); };
    eqSection.onColourAutoRequested = [this] { startColourAuto(); };
    eqSection.onCleanupAutoRequested = [this] { startCleanupAuto(); };
}

// Both environments use this check, so the AUTO analyses and Master AUTO agree on which learner
// counts as active.
bool KestrelDuneAudioProcessorEditor::isActiveCleanupLearnerListening()
{
    return pathEq (processorRef, processorRef.getEngine().getCurrentPath()).getCleanupAutoCapture().isListening();
}

// Builds Master AUTO on the shared masterAutoFlags and on autoAnalyses, then wires the scope
// button and the section result callbacks. autoAnalyses is dereferenced below, so
// createAutoAnalyses must have run first.
void KestrelDuneAudioProcessorEditor::createMasterAuto()
{
    auto& p = processorRef;
    MasterAuto::Environment env;
    env.nowMs = [] { return GuiClock::nowMs(); };
    env.comment = [this] (const juce::String& text, int ms) { showCatComment (text, ms); };
    env.getOutputAutoTrim = [&p] { return p.getOutputAutoTrim(); };
    env.setOutputAutoTrim = [&p] (float trim) { p.setOutputAutoTrim (trim); };
    env.clearOfflineAnalysis = [&p] { p.clearOfflineAnalysis(); };
    env.isActiveLearnerListening = [this] { return isActiveCleanupLearnerListening(); };
    env.setProgress = [this] (bool active, float progress) { scopeSetMasterAutoProgress (active, progress); };
    env.setRevertMode = [this] (bool revert) { scopeSetRevertMode (revert); };
    env.showInputSpectrum = [this] { scopeShowInputSpectrum(); };

    env.startInputAuto = [this] { inputSection.startInputAuto(); };
    env.isInputListening = [this] { return inputSection.listening; };
    env.pressGateChip = [this] { cleanSection.pressChip(); };
    env.startMicPreAuto = [this] { micPreSection.startMicPreAuto(); };
    env.isMicPreListening = [this] { return micPreSection.listening; };
    // Goes through the panel callback that createAutoAnalyses set, so Master AUTO starts EQ AUTO
    // the same way a click would; the check skips the call when the callback is empty.
    env.requestEqAuto = [this] { if (eqSection.onEqAutoRequested) eqSection.onEqAutoRequested(); };
    env.requestColourAuto = [this] { if (eqSection.onColourAutoRequested) eqSection.onColourAutoRequested(); };
    env.resetEqChip = [this] { eqSection.setAutoRunning (false, "AUTO"); };
    env.startDeEsserAuto = [this] { deEsserSection.startDeEsserAuto(); };
    env.isDeEsserListening = [this] { return deEsserSection.listening; };
    env.startDynamicsAuto = [this] { dynamicsSection.startDynamicsAuto(); };
    env.isDynamicsListening = [this] { return dynamicsSection.listening; };
    env.startTapeAuto = [this] { tapeSection.startTapeAuto(); };
    env.isTapeListening = [this] { return tapeSection.listening; };
    env.requestCleanAnalyses = [this]
    {
        cleanSection.requestRoomAnalysis();
        cleanSection.requestNoiseAnalysis();
        cleanSection.requestClickAnalysis();
    };
    env.isAnyOfflineAnalysisRunning = [this] { return cleanSection.isAnyOfflineAnalysisRunning(); };
    // Each analysis is stopped and its status is then forced to idle with an atomic exchange, so
    // the status reads idle after this call even if it was running or ready.
    env.stopRoomNoiseClickAnalyses = [&p]
    {
        p.stopRoomAnalysis();
        p.getRoomAnalyzer().status.state.exchange (AnalysisStatus::idle);
        p.stopNoiseAnalysis();
        p.getNoiseAnalyzer().status.state.exchange (AnalysisStatus::idle);
        p.stopClickAnalysis();
        p.getClickAnalyzer().status.state.exchange (AnalysisStatus::idle);
    };
    env.stopSectionListens = [this] { stopSectionAutoListens(); };

    masterAuto = std::make_unique<MasterAuto> (p.getParameters(), masterAutoFlags, *autoAnalyses, std::move (env));
    wireScopeMasterAutoButton();
    wireSectionResults();
}

void KestrelDuneAudioProcessorEditor::wireSectionResults()
{
    // De-esser results always go to Master AUTO. For Dynamics and Tape, a true return from the
    // report means Master AUTO took the result and the panel's own comment is skipped; otherwise a
    // success or failure comment is shown, and the failure comment stays 400 ms longer.
    deEsserSection.onAutoFinished = [this] (bool applied) { masterAuto->reportDeEsser (applied); };
    dynamicsSection.onAutoFinished = [this] (bool applied)
    {
        if (masterAuto->reportDynamics (applied))
            return;
        if (applied)
            showCatComment ("Dynamics AUTO set both stages from the voice it heard. Tweak Peak, Level, and Parallel from there; Auto Gain moves slowly by design.", 5200);
        else
            showCatComment ("Dynamics AUTO needs a few seconds of clear voice. Existing settings were left alone.", 5600);
    };
    tapeSection.onAutoFinished = [this] (bool applied)
    {
        if (masterAuto->reportTape (applied))
            return;
        if (applied)
            showCatComment ("Tape AUTO set speed, restrained oxide colour, tone, and tiny transport motion. PUSH controls density; BUMP controls low-end weight.", 5200);
        else
            showCatComment ("Tape AUTO needs a few seconds of clear voice. Existing settings were left alone.", 5600);
    };

    eqCurveRefresh = [this] { syncEqCurveToScope(); };
    eqSection.onEqCurveChanged = [this] { syncEqCurveToScope(); };
    inputSection.onEqCurveChanged = [this] { syncEqCurveToScope(); };
    inputSection.onInputFilterPreset = [this] (const juce::String& text) { commentOnInputFilterChange (text); };
    // Tape speed and mic pre type changes produce their comments through parameter callbacks
    // rather than panel hooks.
    addParameterCallback (parameterIdTable::tapeMode, [this] (float value) { commentOnTapeSpeedChange (value); });
    addParameterCallback (parameterIdTable::micPreType, [this] (float value) { commentOnMicPreTypeChange (value); });
    // Syncs once at wiring time, so the scope curve matches the EQ before any change callback
    // fires.
    syncEqCurveToScope();
}

// Clears each section's listening flag, deactivates its listener and stops its chip progress,
// without applying any result. For the de-esser section, only the flag and the chip are reset
// here.
void KestrelDuneAudioProcessorEditor::stopSectionAutoListens()
{
    inputSection.listening = false;
    inputSection.listener.active = false;
    inputSection.autoChip.stopProgress();
    micPreSection.listening = false;
    micPreSection.listener.active = false;
    micPreSection.autoChip.stopProgress();
    deEsserSection.listening = false;
    deEsserSection.autoChip.stopProgress();
    dynamicsSection.listening = false;
    dynamicsSection.listener.active = false;
    dynamicsSection.autoChip.stopProgress();
    tapeSection.listening = false;
    tapeSection.listener.active = false;
    tapeSection.autoChip.stopProgress();
}

void KestrelDuneAudioProcessorEditor::feedInputAndMicPreAuto()
{
    // A shared step for the two sections that listen on the input level. It feeds one reading,
    // records it in the section's stats, updates the chip, and calls finish once the listener
    // reports done. The stats receive the finishing reading before finish runs.
    auto feed = [this] (AutoListener& listener, AutoVoiceStats& stats, ChipButton& chip, auto finish)
    {
        const auto tick = listener.feed (inputLevelFeed.level, inputLevelFeed.peak, inputLevelFeed.timeSec);
        stats.addReading (tick);
        // Progress is voiced time divided by the required time, with the divisor held to at least
        // 0.1 s. For example, 2.25 s voiced against a 4.5 s requirement gives 0.5.
        const auto progress = listener.voicedTotalSec / juce::jmax (listener.minVoicedSec, 0.1);
        // Clamped to 0.01..0.999, so a chip that is still listening never reads as empty or
        // complete.
        chip.setProgress (juce::jlimit (0.01f, 0.999f, (float) progress));
        if (tick.done)
            finish();
    };

    if (inputSection.listening)
        feed (inputSection.listener, inputSection.stats, inputSection.autoChip, [this] { inputSection.finishInputAuto(); });
    if (micPreSection.listening)
        feed (micPreSection.listener, micPreSection.stats, micPreSection.autoChip, [this] { micPreSection.finishMicPreAuto(); });
}

// Runs from the timer. Input and Mic Pre are fed first, then Gate, EQ, Colour and Cleanup, all
// from the same level reading of this tick.
void KestrelDuneAudioProcessorEditor::tickAutoAnalyses()
{
    feedInputAndMicPreAuto();
    const EditorAutoAnalyses::LevelFeed feed { inputLevelFeed.level, inputLevelFeed.peak, inputLevelFeed.timeSec };
    autoAnalyses->tickGate (feed);
    autoAnalyses->tickEq (feed);
    autoAnalyses->tickColour (feed);
    autoAnalyses->tickCleanup();
}

// True while masterAutoFlags is active; the Clean hooks use this to choose Master AUTO's gentler
// limits.
bool KestrelDuneAudioProcessorEditor::isMasterAutoRunning() const noexcept
{
    return masterAutoFlags.active;
}

// Only shows hint slot 7, with the same text the Clean hooks use for that slot.
void KestrelDuneAudioProcessorEditor::startCleanAuto()
{
    showHintOnce (7, "Clean AUTO builds track-specific maps when needed. In REAPER, save the project first; if AUTO asks for PLAY, run a representative passage and stop.");
}

void KestrelDuneAudioProcessorEditor::startGateAuto() { autoAnalyses->startGateAuto(); }
void KestrelDuneAudioProcessorEditor::startEqAuto() { autoAnalyses->startEqAuto(); }
void KestrelDuneAudioProcessorEditor::startColourAuto() { autoAnalyses->startColourAuto(); }
void KestrelDuneAudioProcessorEditor::startCleanupAuto() { autoAnalyses->startCleanupAuto(); }
void KestrelDuneAudioProcessorEditor::armMasterAuto() { masterAuto->arm(); }
void KestrelDuneAudioProcessorEditor::revertMasterAuto() { masterAuto->revert(); }

// Unlike the other Master AUTO calls, this one tolerates masterAuto not having been built yet.
void KestrelDuneAudioProcessorEditor::cancelMasterAuto()
{
    if (masterAuto != nullptr)
        masterAuto->cancel();
}

void KestrelDuneAudioProcessorEditor::tickMasterAuto (double nowMs)
{
    // Any due offer is withdrawn before the tick runs, and both steps use the same time.
    masterAuto->withdrawOfferWhenDue (nowMs);
    masterAuto->tick (nowMs);
}
