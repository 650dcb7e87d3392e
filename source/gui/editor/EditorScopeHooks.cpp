// What the editor's AUTO analyses and Master AUTO ask of the scope panel:
// the input spectrum, the MASTER AUTO progress and button mode, and the
// button's callbacks. Kept in one place so the scope's interface meets the
// editor here only.

#include "gui/editor/KestrelDuneAudioProcessorEditor.h"

void KestrelDuneAudioProcessorEditor::scopeShowInputSpectrum()
{
    scopePanel.setAnalyzerSource (0);
    scopePanel.clearFrameState();
}

EditorAutoAnalyses::SpectrumView KestrelDuneAudioProcessorEditor::scopeSpectrumView() const
{
    // The stand-in scope computes no spectrum; the listens then accept no
    // frames and report that they heard too little.
    return {};
}

void KestrelDuneAudioProcessorEditor::scopeSetMasterAutoProgress (bool, float) {}

void KestrelDuneAudioProcessorEditor::scopeSetRevertMode (bool) {}

void KestrelDuneAudioProcessorEditor::scopeSetEqCurveState (const EqCurveState&) {}

void KestrelDuneAudioProcessorEditor::wireScopeMasterAutoButton()
{
    scopePanel.onMasterAutoClicked = [this] { armMasterAuto(); };
    scopePanel.onRevertAutoClicked = [this] { revertMasterAuto(); };
}
