/*
 * Wires the Clean panel to the processor. It sets status pointers to the four analyzers, one
 * callback per capture, media, reset and stop action, and the auto-values callbacks that write
 * suggested settings into the parameters. While Master AUTO runs, those values are scaled or
 * clamped before the write and the values hint is skipped. syncCleanToolLocks runs each tick and
 * refreshes the panel only when the lock or running state it computes differs from the panel's
 * flags.
 */
#include "gui/editor/KestrelDuneAudioProcessorEditor.h"

#include "gui/foundation/ParameterWrites.h"
#include "processor/KestrelDuneAudioProcessor.h"
#include "processor/ParameterIds.h"

// The Clean panel's analysis hooks: each starts, stops or resets one of the
// processor's analyses, or applies a ready result's suggested values. While
// Master AUTO runs the values are held to its gentler limits.

namespace
{
// Hint slot 7 holds this text; startCleanAuto shows the same slot with the same words.
const char* const cleanAutoHint = "Clean AUTO builds track-specific maps when needed. In REAPER, save the project first; if AUTO asks for PLAY, run a representative passage and stop.";
const char* const cleanValuesHint = "Clean analysis applied suggested settings. Use DELTA to hear what is being removed, then back off AMOUNT if the source thins out.";
} // namespace

void KestrelDuneAudioProcessorEditor::wireCleanSection()
{
    auto& p = processorRef;
    auto& clean = cleanSection;
    // The panel reads analysis status through these pointers, which point into analyzers held by
    // the processor.
    clean.breathStatus = &p.getBreathAnalyzer();
    clean.roomStatus = &p.getRoomAnalyzer();
    clean.noiseStatus = &p.getNoiseAnalyzer();
    clean.clickStatus = &p.getClickAnalyzer();

    // Breath capture and breath media show the hint directly, even under Master AUTO. Room, noise
    // and click go through cleanAnalysisHint, which skips the hint while Master AUTO runs.
    clean.onBreathAnalyseCapture = [this, &p] { showHintOnce (7, cleanAutoHint); p.startBreathAnalysis(); };
    clean.onBreathAnalysisReset = [&p] { p.resetBreathAnalysis(); };
    // Breath media is passed to the processor's offline analysis.
    clean.onBreathAnalyseMedia = [this, &p] (const CleanSection::MediaList& media) { showHintOnce (7, cleanAutoHint); p.startOfflineAnalysis (media); };
    clean.onRoomAnalyseCapture = [this, &p] { cleanAnalysisHint(); p.startRoomAnalysis(); };
    clean.onRoomAnalysisReset = [&p] { p.resetRoomAnalysis(); };
    clean.onRoomAnalyseMedia = [this, &p] (const CleanSection::MediaList& media) { cleanAnalysisHint(); p.startRoomAnalysis (media); };
    clean.getHostTrackName = [&p] { return p.getTrackName(); };
    clean.onRoomAnalysisStop = [&p] { p.stopRoomAnalysis(); };
    clean.onRoomAutoValues = [this, &p] (float amount, float tailMs)
    {
        if (isMasterAutoRunning())
        {
            // Under Master AUTO, amount is cut to 78% and capped at 0.3, and the tail is held to
            // 50..260 ms. For example, 0.5 and 400 ms become 0.3 and 260 ms.
            amount = juce::jlimit (0.0f, 0.3f, amount * 0.78f);
            tailMs = juce::jlimit (50.0f, 260.0f, tailMs);
        }
        writePlainParameterAlways (p.getParameters(), parameterIdTable::cleanDeroomAmount, amount);
        writePlainParameterAlways (p.getParameters(), parameterIdTable::cleanDeroomTailMs, tailMs);
        if (! isMasterAutoRunning())
            showHintOnce (9, cleanValuesHint);
    };
    clean.onNoiseAnalyseCapture = [this, &p] { cleanAnalysisHint(); p.startNoiseAnalysis(); };
    clean.onNoiseAnalysisReset = [&p] { p.resetNoiseAnalysis(); };
    clean.onNoiseAnalyseMedia = [this, &p] (const CleanSection::MediaList& media) { cleanAnalysisHint(); p.startNoiseAnalysis (media); };
    clean.onNoiseAnalysisStop = [&p] { p.stopNoiseAnalysis(); };
    clean.onNoiseAutoValues = [this, &p] (float amount, float presence, float smoothMs)
    {
        if (isMasterAutoRunning())
        {
            // Amount is cut to 72% and capped at 0.26, presence is raised to at least 0.58, and
            // smoothing is held to 35..120 ms. For example, amount 0.3 becomes 0.216 and presence
            // 0.4 becomes 0.58.
            amount = juce::jlimit (0.0f, 0.26f, amount * 0.72f);
            presence = juce::jmax (presence, 0.58f);
            smoothMs = juce::jlimit (35.0f, 120.0f, smoothMs);
        }
        writePlainParameterAlways (p.getParameters(), parameterIdTable::cleanDenoiseAmount, amount);
        writePlainParameterAlways (p.getParameters(), parameterIdTable::cleanDenoisePresence, presence);
        writePlainParameterAlways (p.getParameters(), parameterIdTable::cleanDenoiseSmoothMs, smoothMs);
        if (! isMasterAutoRunning())
            showHintOnce (9, cleanValuesHint);
    };
    clean.onClickAnalyseCapture = [this, &p] { cleanAnalysisHint(); p.startClickAnalysis(); };
    clean.onClickAnalysisReset = [&p] { p.resetClickAnalysis(); };
    clean.onClickAnalyseMedia = [this, &p] (const CleanSection::MediaList& media) { cleanAnalysisHint(); p.startClickAnalysis (media); };
    clean.onClickAnalysisStop = [&p] { p.stopClickAnalysis(); };
    clean.onClickAutoValues = [this, &p] (float sensitivity)
    {
        // Under Master AUTO, any sensitivity above 0.55 is capped at 0.55.
        if (isMasterAutoRunning())
            sensitivity = juce::jlimit (0.0f, 0.55f, sensitivity);
        writePlainParameterAlways (p.getParameters(), parameterIdTable::cleanClickSensitivity, sensitivity);
        if (! isMasterAutoRunning())
            showHintOnce (9, cleanValuesHint);
    };
}

void KestrelDuneAudioProcessorEditor::cleanAnalysisHint()
{
    // Suppressed while Master AUTO runs, so its run shows no Clean AUTO hint.
    if (! isMasterAutoRunning())
        showHintOnce (7, cleanAutoHint);
}

// A tick's check of the Clean tool lock: an analysis that started or finished
// elsewhere (a worker, Master AUTO, a restored state) locks or unlocks the
// selected tool within one tick.
void KestrelDuneAudioProcessorEditor::syncCleanToolLocks()
{
    auto& clean = cleanSection;
    const int tool = clean.selectedTool;
    const int state = clean.getToolAnalysisState (tool);
    const bool analysisTool = tool == CleanSection::deroomTool || tool == CleanSection::denoiseTool || tool == CleanSection::debreathTool;
    // Only De-Room, De-Noise and De-Breath can need analysis. Clean being off, a post-only lock or
    // a ready result means no lock.
    const bool needsAnalysis = clean.isCleanOn() && ! clean.postOnlyLocked && analysisTool && state != AnalysisStatus::ready;
    // Counts as running only when a lock is needed. With Clean on and De-Room selected, a running
    // analysis gives locked and running, while a ready result gives neither.
    const bool analysing = needsAnalysis && state == AnalysisStatus::running;
    // When both values already match the panel's flags, nothing is updated or repainted.
    if (needsAnalysis == clean.analysisLocked && analysing == clean.analysisRunning)
        return;
    clean.updateToolControls();
    clean.repaint();
}
