// What the editor's AUTO analyses, Master AUTO and the EQ node handlers ask
// of the scope panel, and the scope callbacks that reach them: kept in one
// place so the scope's interface meets the editor here only.

#include "gui/editor/KestrelDuneAudioProcessorEditor.h"

#include "gui/scope/ScopePanelButtons.h"

void KestrelDuneAudioProcessorEditor::scopeShowInputSpectrum()
{
    scopePanel.setAnalyzerSource (0);
    scopePanel.resetAnalyzer();
}

EditorAutoAnalyses::SpectrumView KestrelDuneAudioProcessorEditor::scopeSpectrumView() const
{
    const auto& analyzer = scopePanel.getAnalyzer();
    return { analyzer.getDisplaySpectrum(), analyzer.getNumBins(), scopePanel.getSampleRate() };
}

void KestrelDuneAudioProcessorEditor::scopeSetMasterAutoProgress (bool active, float progress)
{
    scopePanel.setMasterAutoProgress (active, progress);
}

void KestrelDuneAudioProcessorEditor::scopeSetRevertMode (bool revert)
{
    scopePanel.getMasterAutoButton().setRevertMode (revert);
}

void KestrelDuneAudioProcessorEditor::scopeSetEqCurveState (const EqCurveState& state)
{
    scopePanel.setEqCurveState (state);
}

void KestrelDuneAudioProcessorEditor::wireScopeMasterAutoButton()
{
    scopePanel.onMasterAuto = [this] { armMasterAuto(); };
    scopePanel.onRevertAuto = [this] { revertMasterAuto(); };

    scopePanel.onNodeDragged = [this] (ScopePanel::DraggedNode node, float hz, float db) { handleScopeNodeDrag ((int) node, hz, db); };
    scopePanel.onNodeReset = [this] (ScopePanel::DraggedNode node) { resetScopeNodeParameters ((int) node); };
    scopePanel.onBandAdded = [this] (float hz, float db) { addCustomEqBand (hz, db); };
    scopePanel.onBandRemoved = [this] (int band) { removeCustomEqBand (band); };
    scopePanel.onNodeTypeChanged = [this] (ScopePanel::DraggedNode node, int type) { setScopeNodeType ((int) node, type); };
    scopePanel.onNodeQChanged = [this] (ScopePanel::DraggedNode node, float q) { setScopeNodeQ ((int) node, q); };
}
