/*
 * The flow timer ticks each analysis tool that has an analyzer, and tickAnalysis picks the step
 * from the tool's status. During a PLAY wait it retries the media lookup and watches the capture.
 * While running, it updates the chip's progress text. When idle, it puts the chip back to AUTO.
 * When ready, it hands the analyzer's suggested values to the editor once and shows a summary. The
 * helpers at the end map a tool id to its flow, chip, status, capture and hooks. Gate and unknown
 * ids get a null status and capture, while flowOf, autoChipOf and the hook lookups fall through to
 * Click.
 */
#include "gui/sections/CleanSection.h"

#include "analysis/BreathAnalyzer.h"
#include "analysis/ClickAnalyzer.h"
#include "analysis/NoiseAnalyzer.h"
#include "analysis/RoomAnalyzer.h"
#include "gui/sections/CleanFlowTexts.h"

using namespace cleanflow;

void CleanSection::timerCallback()
{
    for (int tool : { debreathTool, deroomTool, denoiseTool, clickTool })
        if (statusOf (tool) != nullptr)
            tickAnalysis (tool);
}

void CleanSection::tickAnalysis (int tool)
{
    // The PLAY wait applies only while idle. Once a hook starts the analysis, the state switch
    // below takes over, even though waitingForPlay stays set until ready or idle clears it.
    if (flowOf (tool).waitingForPlay && stateOf (tool) == AnalysisStatus::idle)
    {
        tickPlayWait (tool);
        return;
    }

    switch (stateOf (tool))
    {
        case AnalysisStatus::running: tickRunning (tool); break;
        case AnalysisStatus::idle: returnToIdle (tool); break;
        case AnalysisStatus::ready: applyReadyResult (tool); break;
        default: break;
    }
}

void CleanSection::tickPlayWait (int tool)
{
    auto& flow = flowOf (tool);
    // A retry lookup is sent every ticksBetweenLookups ticks, unless one is still unanswered. The
    // retry can end the wait early if media turns up.
    if (++flow.retryTicks >= ticksBetweenLookups)
    {
        flow.retryTicks = 0;
        if (! flow.lookupPending)
            lookUpMedia (tool, LookupPurpose::retry);
    }

    const auto* capture = captureOf (tool);
    // Nothing is tracked until the capture has a rate and is at least minimumCaptureSeconds long.
    if (capture == nullptr || capture->captureRate <= 0.0)
        return;
    const float seconds = captureSecondsOf (tool);
    if (seconds < minimumCaptureSeconds)
        return;

    // A change under 0.001 s counts as no growth. For example, 12.0 s on two ticks in a row adds
    // one stable tick, while growth to 12.3 s resets the count to zero.
    if (std::abs (seconds - flow.lastCaptureSeconds) < 0.001f)
    {
        if (++flow.stableTicks >= ticksUntilPlaybackStopped)
        {
            // Playback has stopped: analyse what it left in the capture.
            flow.waitingForPlay = false;
            flow.stableTicks = 0;
            callCaptureHook (tool);
            showReading (tool);
            return;
        }
    }
    else
    {
        flow.stableTicks = 0;
    }
    // The chip shows the capture length in whole seconds.
    flow.lastCaptureSeconds = seconds;
    setChipText (autoChipOf (tool), "REC " + whole (seconds) + "s");
}

void CleanSection::tickRunning (int tool)
{
    const auto* status = statusOf (tool);
    if (status == nullptr)
        return;
    const float readingBelow = textsOf (tool).readingBelow;
    const float progress = status->progress.load();
    auto& chip = autoChipOf (tool);
    // Below the tool's readingBelow fraction the chip reads READING. Above it, a progress of 0.42
    // shows as 42 percent. The bar is held between 0.01 and 1.
    setChipText (chip, progress < readingBelow ? juce::String ("READING...") : whole (progress * 100.0f) + "%");
    chip.setProgress (juce::jlimit (0.0f, 1.0f, juce::jmax (progress, 0.01f)));
    chip.repaint();
}

// Runs on every tick while a tool is idle. setChipText skips identical text, so the repeats cost
// no relayout.
void CleanSection::returnToIdle (int tool)
{
    auto& chip = autoChipOf (tool);
    setChipText (chip, "AUTO");
    chip.setProgress (0.0f);
    chip.stopProgress();
    chip.setTooltip (textsOf (tool).idleTooltip);
    flowOf (tool).waitingForPlay = false;
    stopTimerUnlessBusy();
}

void CleanSection::applyReadyResult (int tool)
{
    auto& flow = flowOf (tool);
    auto& chip = autoChipOf (tool);
    // De-Breath hands no values to the editor; its chip just shows the found count. This repeats
    // on every tick while it is ready and the timer runs.
    if (tool == debreathTool && breathStatus != nullptr)
    {
        const auto found = juce::String (breathStatus->status.found.load());
        setChipText (chip, found + " FOUND");
        chip.setTooltip ("De-Breath analysis ready - " + found + " breath regions mapped. Controls are unlocked; click AUTO again to reset the map.");
        finishReady (tool);
        return;
    }
    // resultApplied makes the handover happen once per result, not once per tick.
    if (flow.resultApplied || tool == debreathTool)
        return;
    flow.resultApplied = true;

    if (tool == deroomTool && roomStatus != nullptr)
    {
        const float amount = roomStatus->suggestedAmount.load(), tail = roomStatus->suggestedTailMs.load(), rt60 = roomStatus->physicalRT60();
        const int found = roomStatus->status.found.load();
        // The suggested values are handed over before the stop hook runs. Each hook is skipped
        // when empty.
        if (onRoomAutoValues) onRoomAutoValues (amount, tail);
        if (onRoomAnalysisStop) onRoomAnalysisStop();
        const auto a = whole (amount * 100.0f), t = whole (tail);
        // With no regions found, the chip shows the amount set. Otherwise it shows the region
        // count.
        if (found < 1)
        {
            setChipText (chip, a + "% SET");
            chip.setTooltip ("RT60=" + juce::String (rt60, 2) + "s. Auto-set Amount=" + a + "%, Tail=" + t + "ms. Click to reset.");
        }
        else
        {
            setChipText (chip, juce::String (found) + " FOUND");
            chip.setTooltip (juce::String (found) + " room tail regions. RT60=" + juce::String (rt60, 2) + "s, Amount=" + a + "%, Tail=" + t + "ms. Click to reset.");
        }
    }
    else if (tool == denoiseTool && noiseStatus != nullptr)
    {
        const float amount = noiseStatus->suggestedAmount.load(), presence = noiseStatus->suggestedPresence.load();
        const float smooth = noiseStatus->suggestedSmoothMs.load(), snr = noiseStatus->snrDb.load();
        if (onNoiseAutoValues) onNoiseAutoValues (amount, presence, smooth);
        if (onNoiseAnalysisStop) onNoiseAnalysisStop();
        setChipText (chip, whole (amount * 100.0f) + "% SET");
        chip.setTooltip ("SNR=" + juce::String (snr, 1) + "dB. Amount=" + whole (amount * 100.0f) + "%, Presence=" + whole (presence * 100.0f)
                         + "%, Smooth=" + whole (smooth) + "ms. Click to reset.");
    }
    else if (tool == clickTool && clickStatus != nullptr)
    {
        const int found = clickStatus->status.found.load();
        const float sensitivity = clickStatus->suggestedSensitivity.load();
        if (onClickAutoValues) onClickAutoValues (sensitivity);
        if (onClickAnalysisStop) onClickAnalysisStop();
        setChipText (chip, juce::String (found) + " FOUND");
        chip.setTooltip (juce::String (found) + " click regions detected. Auto-set sensitivity=" + whole (sensitivity * 100.0f) + "%. Click to reset.");
    }
    finishReady (tool);
}

void CleanSection::finishReady (int tool)
{
    auto& chip = autoChipOf (tool);
    // Only De-Breath repaints the chip here. The other tools' chip repaint is left to the card
    // repaint below.
    chip.setProgress (0.0f);
    if (tool == debreathTool)
        chip.repaint();
    chip.stopProgress();
    flowOf (tool).waitingForPlay = false;
    // Once the timer stops, ready tools are not ticked again until something restarts it.
    stopTimerUnlessBusy();
    repaint();
}

// --- the tools' parts -----------------------------------------------------------

CleanSection::AnalysisFlow& CleanSection::flowOf (int tool)
{
    // Any id other than De-Breath, Deroom or Denoise maps to the Click flow, Gate included.
    return tool == debreathTool ? breathFlow : tool == deroomTool ? roomFlow : tool == denoiseTool ? noiseFlow : clickFlow;
}

const CleanSection::AnalysisFlow& CleanSection::flowOf (int tool) const
{
    // The cast only serves to reuse the selection; the non-const overload changes nothing.
    return const_cast<CleanSection&> (*this).flowOf (tool);
}

ChipButton& CleanSection::autoChipOf (int tool)
{
    return tool == debreathTool ? debreathAutoChip : tool == deroomTool ? deroomAutoChip : tool == denoiseTool ? denoiseAutoChip : clickAutoChip;
}

AnalysisStatus* CleanSection::statusOf (int tool) const
{
    // Gate and unknown ids give null, so the timer and the clicks skip them.
    switch (tool)
    {
        case debreathTool: return breathStatus != nullptr ? &breathStatus->status : nullptr;
        case deroomTool: return roomStatus != nullptr ? &roomStatus->status : nullptr;
        case denoiseTool: return noiseStatus != nullptr ? &noiseStatus->status : nullptr;
        case clickTool: return clickStatus != nullptr ? &clickStatus->status : nullptr;
        default: return nullptr;
    }
}

const AnalysisCapture* CleanSection::captureOf (int tool) const
{
    switch (tool)
    {
        case debreathTool: return breathStatus != nullptr ? &breathStatus->capture : nullptr;
        case deroomTool: return roomStatus != nullptr ? &roomStatus->capture : nullptr;
        case denoiseTool: return noiseStatus != nullptr ? &noiseStatus->capture : nullptr;
        case clickTool: return clickStatus != nullptr ? &clickStatus->capture : nullptr;
        default: return nullptr;
    }
}

int CleanSection::stateOf (int tool) const
{
    const auto* status = statusOf (tool);
    // A missing analyzer reads as idle.
    return status != nullptr ? (int) status->state.load() : AnalysisStatus::idle;
}

float CleanSection::captureSecondsOf (int tool) const
{
    // The audio thread advances the count while the analyzer is idle; a value
    // a block old is harmless, as it is only compared from tick to tick.
    const auto* capture = captureOf (tool);
    if (capture == nullptr || capture->captureRate <= 0.0)
        return 0.0f;
    // Seconds are written samples over the capture rate, so 480000 at 48000 gives 10 s. A missing
    // capture or a non-positive rate gives 0.
    return (float) ((double) capture->writtenCount / capture->captureRate);
}

bool CleanSection::callCaptureHook (int tool)
{
    // Ids outside the first three fall to the Click hook.
    std::function<void()>* hook = tool == debreathTool ? &onBreathAnalyseCapture
                                  : tool == deroomTool ? &onRoomAnalyseCapture
                                  : tool == denoiseTool ? &onNoiseAnalyseCapture : &onClickAnalyseCapture;
    // Returns false when the hook is empty, so callers can tell that nothing started.
    if (! *hook)
        return false;
    (*hook)();
    return true;
}

bool CleanSection::hasCaptureHook (int tool) const
{
    return tool == debreathTool ? (bool) onBreathAnalyseCapture
         : tool == deroomTool ? (bool) onRoomAnalyseCapture
         : tool == denoiseTool ? (bool) onNoiseAnalyseCapture : (bool) onClickAnalyseCapture;
}

bool CleanSection::callMediaHook (int tool, const MediaList& media)
{
    // Ids outside the first three fall to the Click media hook. An empty hook returns false
    // without using the media.
    auto* hook = tool == debreathTool ? &onBreathAnalyseMedia
               : tool == deroomTool ? &onRoomAnalyseMedia
               : tool == denoiseTool ? &onNoiseAnalyseMedia : &onClickAnalyseMedia;
    if (! *hook)
        return false;
    (*hook) (media);
    return true;
}

bool CleanSection::hasMediaHook (int tool) const
{
    return tool == debreathTool ? (bool) onBreathAnalyseMedia
         : tool == deroomTool ? (bool) onRoomAnalyseMedia
         : tool == denoiseTool ? (bool) onNoiseAnalyseMedia : (bool) onClickAnalyseMedia;
}

void CleanSection::setChipText (ChipButton& chip, const juce::String& text)
{
    // Identical text returns early, sparing a relayout on every tick that repeats a label.
    if (chip.getButtonText() == text)
        return;
    chip.setButtonText (text);
    // The chip row is laid out from the chips' text widths.
    resized();
}
