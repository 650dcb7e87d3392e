#include "gui/editor/KestrelDuneAudioProcessorEditor.h"

#include "gui/foundation/ParameterWrites.h"
#include "processor/KestrelDuneAudioProcessor.h"

// The De-esser and Dynamics cards' hooks: their AUTO starts point the scope
// at the input and one-time hints explain AUTO and ADV. Their AUTO results go
// through Master AUTO's wiring (EditorAutoWiring.cpp).

void KestrelDuneAudioProcessorEditor::wireDeEsserAndDynamicsHooks()
{
    deEsserSection.onAutoStarted = [this]
    {
        scopePanel.setAnalyzerSource (0);
        scopePanel.resetAnalyzer();
        if (! masterAutoFlags.active)
            showHintOnce (11, "De-Esser AUTO listens for clear S, SH, or CH events, then sets a conservative band and timing. Without reliable sibilance it leaves the settings alone.");
    };
    deEsserSection.onAdvancedToggled = hintWhenOn (12, "De-Esser ADV adds WIDTH, SENS, and REL. Use WIDTH for broad or whistly esses, SENS for detection, and REL for recovery speed.");
    dynamicsSection.onAdvancedToggled = hintWhenOn (15, "Dynamics ADV opens separate Peak and Level ratio, attack, and release. Peak catches transients; Level controls slower phrase movement.");
    dynamicsSection.onAutoStarted = autoStartHook (14, "Dynamics AUTO listens to level, crest, and density, then sets both stages, Flow, Parallel, timing, and slow average-reduction Auto Gain.");
}
