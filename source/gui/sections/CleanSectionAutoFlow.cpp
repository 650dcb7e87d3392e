/*
 * Starts and resets the AUTO flows of the four analysis tools. A click on an idle tool asks the
 * media lookup for the host track's media. When the answer comes, answerLookup starts from that
 * media through the media hook, or else from a capture of at least minimumCaptureSeconds, or else
 * switches the chip to a PLAY wait. A click on a ready tool resets it. Master AUTO calls
 * requestAnalysis, which answers at once from the previous lookup's media and the capture length
 * while a fresh lookup runs. stopTimerUnlessBusy stops the flow timer only when no tool is
 * waiting, retrying or running.
 */
#include "gui/sections/CleanSection.h"

#include "analysis/BreathAnalyzer.h"
#include "analysis/ClickAnalyzer.h"
#include "analysis/NoiseAnalyzer.h"
#include "analysis/RoomAnalyzer.h"
#include "gui/sections/CleanFlowTexts.h"

using cleanflow::flowTimerMs;
using cleanflow::minimumCaptureSeconds;
using cleanflow::textsOf;

// --- clicks -----------------------------------------------------------------

void CleanSection::onAnalysisAuto (int tool)
{
    // A tool whose analyzer pointer is null ignores clicks.
    if (statusOf (tool) == nullptr)
        return;

    switch (stateOf (tool))
    {
        case AnalysisStatus::ready: resetAnalysis (tool); break;
        case AnalysisStatus::idle:
            // A lookup already pending is not doubled, so repeated clicks before the answer add
            // nothing.
            if (! flowOf (tool).lookupPending)
                lookUpMedia (tool, LookupPurpose::click);
            break;
        default: break; // running: nothing
    }
}

// Calls the tool's reset hook and clears resultApplied, so the next ready result is handed to the
// editor again. The chip then returns to AUTO.
void CleanSection::resetAnalysis (int tool)
{
    auto& flow = flowOf (tool);
    switch (tool)
    {
        case debreathTool: if (onBreathAnalysisReset) onBreathAnalysisReset(); break;
        case deroomTool: if (onRoomAnalysisReset) onRoomAnalysisReset(); break;
        case denoiseTool: if (onNoiseAnalysisReset) onNoiseAnalysisReset(); break;
        // The default branch serves the Click tool, because only the four analysis tools reach
        // this method.
        default: if (onClickAnalysisReset) onClickAnalysisReset(); break;
    }
    flow.resultApplied = false;
    auto& chip = autoChipOf (tool);
    setChipText (chip, "AUTO");
    chip.setTooltip (textsOf (tool).idleTooltip);
    chip.stopProgress();
    flow.waitingForPlay = false;
    // Only De-Breath clears its retry count here. For the other tools, startPlayWait clears it.
    if (tool == debreathTool)
        flow.retryTicks = 0;
    stopTimerUnlessBusy();
    updateToolControls();
    repaint();
}

// --- the media lookup ---------------------------------------------------------

void CleanSection::lookUpMedia (int tool, LookupPurpose purpose)
{
    // Marked pending before the request, so clicks and master requests arriving before the answer
    // do not start a second lookup. Without a name hook, an empty track name is sent.
    flowOf (tool).lookupPending = true;
    const auto name = getHostTrackName ? getHostTrackName() : juce::String();
    mediaLookup.request (name, [this, tool, purpose] (MediaList media) { answerLookup (tool, purpose, media); });
}

void CleanSection::answerLookup (int tool, LookupPurpose purpose, const MediaList& media)
{
    auto& flow = flowOf (tool);
    flow.lookupPending = false;
    // Stored even when the answer is then dropped, so requestAnalysis can judge later requests by
    // it.
    lastMediaFound = media;

    // The analysis may have started or finished another way meanwhile.
    if (statusOf (tool) == nullptr || stateOf (tool) != AnalysisStatus::idle)
        return;

    // A click may end in a PLAY wait. A master request never starts one and defers to a wait
    // already shown. A retry acts only during a wait, and only when media came back and a media
    // hook exists.
    switch (purpose)
    {
        case LookupPurpose::click: startFromLookup (tool, media, true); break;
        case LookupPurpose::masterRequest:
            if (! flow.waitingForPlay)
                startFromLookup (tool, media, false);
            break;
        case LookupPurpose::retry:
            if (flow.waitingForPlay && ! media.empty() && hasMediaHook (tool))
            {
                flow.waitingForPlay = false;
                callMediaHook (tool, media);
                showReading (tool);
            }
            break;
    }
}

void CleanSection::startFromLookup (int tool, const MediaList& media, bool allowPlayWait)
{
    // Media takes priority over the capture, and the capture over waiting for playback.
    if (! media.empty() && hasMediaHook (tool))
    {
        callMediaHook (tool, media);
        showReading (tool);
    }
    else if (captureSecondsOf (tool) >= minimumCaptureSeconds)
    {
        // On a click, the chip shows READING even when no capture hook is set. A master request
        // shows it only when the hook ran.
        if (callCaptureHook (tool) || allowPlayWait)
            showReading (tool);
    }
    else if (allowPlayWait)
    {
        startPlayWait (tool);
    }
}

void CleanSection::startPlayWait (int tool)
{
    auto& flow = flowOf (tool);
    flow.waitingForPlay = true;
    // Resets the growth tracking, so the first tick compares the capture against 0 seconds.
    // De-Breath keeps its retry count.
    flow.lastCaptureSeconds = 0.0f;
    flow.stableTicks = 0;
    if (tool != debreathTool)
        flow.retryTicks = 0;
    auto& chip = autoChipOf (tool);
    setChipText (chip, cleanflow::playText());
    chip.setTooltip (textsOf (tool).playTooltip);
    startTimer (flowTimerMs);
}

void CleanSection::showReading (int tool)
{
    // De-Breath is left out because its ready result is shown on every ready tick rather than
    // handed over once.
    if (tool != debreathTool)
        flowOf (tool).resultApplied = false;
    auto& chip = autoChipOf (tool);
    setChipText (chip, "READING...");
    chip.setTooltip (textsOf (tool).readingTooltip);
    // Starts the bar at 0.01 so it is visible before the analyzer reports progress.
    chip.setProgress (0.01f);
    chip.repaint();
    startTimer (flowTimerMs);
}

// --- Master AUTO --------------------------------------------------------------

bool CleanSection::requestAnalysis (int tool)
{
    if (statusOf (tool) == nullptr)
        return false;

    switch (stateOf (tool))
    {
        // A ready result is handed over again now: clearing resultApplied lets the single
        // tickAnalysis call pass the suggested values to the editor.
        case AnalysisStatus::ready:
            flowOf (tool).resultApplied = false;
            tickAnalysis (tool);
            return true;
        case AnalysisStatus::running: showReading (tool); return true;
        case AnalysisStatus::idle: break;
        // Any state other than idle, running or ready refuses the request.
        default: return false;
    }

    // The lookup answers on the worker's time; the analysis starts then, from
    // the media it finds or else from the capture. The answer promised here
    // rests on what the last lookup found and on the capture.
    const bool mediaLikely = ! lastMediaFound.empty() && hasMediaHook (tool);
    const bool captureReady = captureSecondsOf (tool) >= minimumCaptureSeconds && hasCaptureHook (tool);
    if (! flowOf (tool).lookupPending)
        lookUpMedia (tool, LookupPurpose::masterRequest);
    return mediaLikely || captureReady;
}

bool CleanSection::isAnyOfflineAnalysisRunning() const
{
    // De-Breath is left out; only Deroom, Denoise and Click count here.
    for (int tool : { deroomTool, denoiseTool, clickTool })
        if (statusOf (tool) != nullptr && stateOf (tool) == AnalysisStatus::running)
            return true;
    return false;
}

bool CleanSection::isAnyAnalysisBusy() const
{
    for (int tool : { debreathTool, deroomTool, denoiseTool, clickTool })
    {
        const auto& flow = flowOf (tool);
        // A nonzero retry count counts as busy, as does a PLAY wait or a running analysis.
        if (flow.waitingForPlay || flow.retryTicks > 0)
            return true;
        if (statusOf (tool) != nullptr && stateOf (tool) == AnalysisStatus::running)
            return true;
    }
    return false;
}

void CleanSection::stopTimerUnlessBusy()
{
    if (! isAnyAnalysisBusy())
        stopTimer();
}
