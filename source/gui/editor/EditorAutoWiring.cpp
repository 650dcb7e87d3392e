// The editor's AUTO analyses and Master AUTO: built on the processor and the
// panels, started from the panels' requests and fed by the editor timer.

#include "gui/editor/KestrelDuneAudioProcessorEditor.h"

#include "gui/foundation/GuiClock.h"
#include "processor/KestrelDuneAudioProcessor.h"

namespace
{
EqModule& pathEq (KestrelDuneAudioProcessor& p, DspEngine::Path path)
{
    return p.getEngine().getPathChain (path).getEq();
}

DspEngine::Path otherPath (DspEngine::Path path)
{
    return path == DspEngine::livePath ? DspEngine::postPath : DspEngine::livePath;
}

bool isRunning (const AnalysisStatus& status)
{
    return status.state.load() == AnalysisStatus::running;
}
} // namespace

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

    env.beginCleanupListen = [&p]
    {
        pathEq (p, DspEngine::livePath).beginCleanupAutoListen();
        pathEq (p, DspEngine::postPath).beginCleanupAutoListen();
    };
    env.runActiveCleanupAnalysis = [&p] { return pathEq (p, p.getEngine().getCurrentPath()).runCleanupAutoAnalysis(); };
    env.isActiveLearnerListening = [this] { return isActiveCleanupLearnerListening(); };
    env.isOtherLearnerListening = [&p]
    {
        return pathEq (p, otherPath (p.getEngine().getCurrentPath())).getCleanupAutoCapture().isListening();
    };
    env.resetOtherLearner = [&p] { pathEq (p, otherPath (p.getEngine().getCurrentPath())).resetCleanupAuto(); };
    env.applyCleanupResult = [&p] (float mudHz, float boxHz, float tune)
    {
        pathEq (p, DspEngine::livePath).applyCleanupAutoResult (mudHz, boxHz, tune);
        pathEq (p, DspEngine::postPath).applyCleanupAutoResult (mudHz, boxHz, tune);
    };
    env.clearOfflineAnalysis = [&p] { p.clearOfflineAnalysis(); };

    autoAnalyses = std::make_unique<EditorAutoAnalyses> (p.getParameters(), masterAutoState, std::move (env));

    cleanSection.onGateAutoStart = [this] { startGateAuto(); };
    eqSection.onEqAutoRequested = [this] { startEqAuto(); };
    eqSection.onColourAutoRequested = [this] { startColourAuto(); };
    eqSection.onCleanupAutoRequested = [this] { startCleanupAuto(); };
}

bool KestrelDuneAudioProcessorEditor::isActiveCleanupLearnerListening()
{
    return pathEq (processorRef, processorRef.getEngine().getCurrentPath()).getCleanupAutoCapture().isListening();
}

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
    env.stopRoomNoiseClickAnalyses = [&p] { p.stopRoomNoiseClickAnalyses(); };
    env.isAnyOfflineAnalysisRunning = [&p]
    {
        return isRunning (p.getRoomAnalyzer().status) || isRunning (p.getNoiseAnalyzer().status) || isRunning (p.getClickAnalyzer().status);
    };
    env.setProgress = [this] (bool active, float progress) { scopeSetMasterAutoProgress (active, progress); };
    env.setRevertMode = [this] (bool revert) { scopeSetRevertMode (revert); };
    env.showInputSpectrum = [this] { scopeShowInputSpectrum(); };

    env.startInputAuto = [this] { inputSection.startInputAuto(); };
    env.isInputListening = [this] { return inputSection.listening; };
    env.pressGateChip = [this] { cleanSection.pressChip(); };
    env.startMicPreAuto = [this] { micPreSection.startMicPreAuto(); };
    env.isMicPreListening = [this] { return micPreSection.listening; };
    env.requestEqAuto = [this] { if (eqSection.onEqAutoRequested) eqSection.onEqAutoRequested(); };
    env.requestColourAuto = [this] { if (eqSection.onColourAutoRequested) eqSection.onColourAutoRequested(); };
    env.resetEqChip = [this] { eqSection.setAutoRunning (false, "AUTO"); };
    env.isDeEsserListening = [this] { return deEsserSection.listening; };
    env.stopSectionListens = [this] { stopSectionAutoListens(); };
    // The De-esser, Dynamics and Tape AUTO starts and the Clean panel's
    // analysis requests join here as those panels land.

    masterAuto = std::make_unique<MasterAuto> (p.getParameters(), masterAutoState, *autoAnalyses, std::move (env));
    wireScopeMasterAutoButton();

    inputSection.onAutoFinished = [this] (bool applied)
    {
        if (masterAuto->reportInput (applied))
            return;
        if (applied)
            showCatComment ("Input AUTO set gain and a safe low-cut from the voice it heard.", 5000);
        else
            showCatComment ("Input AUTO needs a few seconds of clear voice. Existing settings were left alone.", 5600);
    };
    micPreSection.onAutoFinished = [this] (bool applied)
    {
        if (masterAuto->reportMicPre (applied))
            return;
        if (applied)
            showCatComment ("Mic Pre AUTO set a clean voice starting point. Drive and Mix are still the main taste controls.", 5200);
        else
            showCatComment ("Mic Pre AUTO needs a few seconds of clear voice. Existing settings were left alone.", 5600);
    };
}

void KestrelDuneAudioProcessorEditor::stopSectionAutoListens()
{
    inputSection.listening = false;
    inputSection.listener.active = false;
    inputSection.autoChip.stopProgress();
    micPreSection.listening = false;
    micPreSection.listener.active = false;
    micPreSection.autoChip.stopProgress();
}

void KestrelDuneAudioProcessorEditor::tickAutoAnalyses()
{
    const EditorAutoAnalyses::LevelFeed feed { inputLevelFeed.level, inputLevelFeed.peak, inputLevelFeed.timeSec };
    autoAnalyses->tickGate (feed);
    autoAnalyses->tickEq (feed);
    autoAnalyses->tickColour (feed);
    autoAnalyses->tickCleanup();
}

bool KestrelDuneAudioProcessorEditor::isMasterAutoRunning() const noexcept
{
    return masterAutoState.active;
}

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

void KestrelDuneAudioProcessorEditor::cancelMasterAuto()
{
    if (masterAuto != nullptr)
        masterAuto->cancel();
}

void KestrelDuneAudioProcessorEditor::tickMasterAuto (double nowMs)
{
    masterAuto->withdrawOfferWhenDue (nowMs);
    masterAuto->tick (nowMs);
}
