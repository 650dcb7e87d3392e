// The editor's handlers for the header rockers and the once-only hints: they
// write parameters inside change gestures and comment in the speech bubble.

#include "gui/editor/KestrelDuneAudioProcessorEditor.h"

#include "gui/editor/EditorParameterWrites.h"
#include "gui/foundation/GuiClock.h"
#include "processor/KestrelDuneAudioProcessor.h"
#include "processor/ParameterIds.h"

namespace
{
// Each once-only hint stays in the bubble for 8000 ms.
constexpr int hintMs = 8000;
} // namespace

void KestrelDuneAudioProcessorEditor::wireHeaderHandlers()
{
    // Without a header bar, none of its callbacks is set.
    if (headerBar == nullptr)
        return;

    // Each header callback forwards to one handler in this file, except the gear button, which
    // opens the settings menu.
    headerBar->onProcessingModeChanged = [this] (bool isLive) { setModeFromHeader (isLive); };
    headerBar->onOversamplingClicked = [this] { toggleOversamplingFromHeader(); };
    headerBar->onChannelModeChanged = [this] (bool mono) { setInputMonoFromHeader (mono); };
    headerBar->onGearClicked = [this] (juce::Component* gear) { showSettingsMenu (gear); };
}

void KestrelDuneAudioProcessorEditor::showHintOnce (int slot, const juce::String& text)
{
    // A slot outside 0 to hintSlotCount - 1, or one already used, does nothing. With comments off
    // or no bubble the slot stays unused, so the hint can still appear later.
    if (slot < 0 || slot >= hintSlotCount || hintShown[(size_t) slot] || ! catCommentsEnabled || catBubble == nullptr)
        return;

    hintShown[(size_t) slot] = true;
    // Restarting the random-comment clock keeps random comments from covering the hint for 8000
    // ms.
    lastRandomCommentMs = GuiClock::nowMs();
    showCatComment (text, hintMs);
}

void KestrelDuneAudioProcessorEditor::setModeFromHeader (bool isLive)
{
    auto& tree = processorRef.getParameters();
    // The value is written only when the parameter is a choice, with LIVE as index 0 and POST as
    // index 1. The comment follows whether or not anything was written.
    if (dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter (parameterIdTable::mode)) != nullptr)
        editorwrites::setChoiceIndex (tree, parameterIdTable::mode, isLive ? 0 : 1);

    if (isLive)
        showRandomCatComment ({ "LIVE is the zero-latency tracking path. Gate and Live Safe tuning stay available; analysis cleanup, Harmony, and Character wait for POST.",
                                "LIVE forces oversampling off and removes lookahead. Track here, then return to POST before the final mix or render." });
    else
        showRandomCatComment ({ "POST is the complete finishing path: analysis cleanup, full tuning, aligned Harmony/Character, lookahead, and optional 2x oversampling.",
                                "POST reports processing latency to the host for compensation. Use it for editing, mixing, and the final render." });
}

void KestrelDuneAudioProcessorEditor::toggleOversamplingFromHeader()
{
    auto& tree = processorRef.getParameters();
    if (tree.getParameter (parameterIdTable::oversampling) == nullptr)
        return;

    const auto current = juce::roundToInt (editorwrites::readPlain (tree, parameterIdTable::oversampling));
    // Any value other than 1 becomes 1, and 1 becomes 0, so from 0 the click turns 2X on.
    const auto next = current != 1 ? 1 : 0;
    editorwrites::setChoiceIndex (tree, parameterIdTable::oversampling, next);

    // Each single-line list makes pickOtherIndex return 0, and the comment still obeys the
    // random-comment spacing.
    if (next == 0)
        showRandomCatComment ({ "Oversampling is OFF. This is lighter on CPU; click the quality display again for the 2X POST pass." });
    else
        showRandomCatComment ({ "OS 2X is on for cleaner nonlinear processing in POST. Quality changes may briefly re-prepare the chain." });
}

void KestrelDuneAudioProcessorEditor::setInputMonoFromHeader (bool mono)
{
    auto& tree = processorRef.getParameters();
    // The value is written only when the parameter is a bool, as plain 1 for MONO and 0 for
    // STEREO.
    if (dynamic_cast<juce::AudioParameterBool*> (tree.getParameter (parameterIdTable::inputMono)) != nullptr)
        editorwrites::setParameterPlain (tree, parameterIdTable::inputMono, mono ? 1.0f : 0.0f);

    if (mono)
        showRandomCatComment ({ "MONO sums the input before processing. Good for a single centered mic or fixing uneven stereo capture.",
                                "MONO gives the chain one centered signal to work on. Use it when the source is really one voice." });
    else
        showRandomCatComment ({ "STEREO preserves width for doubles, music stems, or sources that already have useful space.",
                                "STEREO keeps left-right movement intact. Good when width is part of the sound." });
}
