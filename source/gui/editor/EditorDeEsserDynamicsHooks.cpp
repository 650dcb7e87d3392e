#include "gui/editor/KestrelDuneAudioProcessorEditor.h"

#include "gui/foundation/ParameterWrites.h"
#include "processor/KestrelDuneAudioProcessor.h"

// The De-esser and Dynamics cards' hooks: their AUTO starts point the scope
// at the input, one-time hints explain AUTO and ADV, and AUTO results are
// either commented on or, while Master AUTO runs, recorded for it.

void KestrelDuneAudioProcessorEditor::wireDeEsserAndDynamicsHooks()
{
    deEsserSection.onAutoStarted = [this]
    {
        scopePanel.setAnalyzerSource (0);
        scopePanel.resetAnalyzer();
        if (! masterAutoFlags.active)
            showHintOnce (11, "De-Esser AUTO listens for clear S, SH, or CH events, then sets a conservative band and timing. Without reliable sibilance it leaves the settings alone.");
    };
    deEsserSection.onAutoFinished = [this] (bool applied)
    {
        if (! masterAutoFlags.active)
            return;
        masterAutoFlags.deesserFound = masterAutoFlags.deesserFound || applied;
        if (! masterAutoFlags.deesserFound)
            writeBoolParameter (processorRef.getParameters(), "deesserOn", false);
        masterAutoFlags.deesserDone = true;
    };
    deEsserSection.onAdvancedToggled = [this] (bool open)
    {
        if (open)
            showHintOnce (12, "De-Esser ADV adds WIDTH, SENS, and REL. Use WIDTH for broad or whistly esses, SENS for detection, and REL for recovery speed.");
    };

    dynamicsSection.onAdvancedToggled = [this] (bool open)
    {
        if (open)
            showHintOnce (15, "Dynamics ADV opens separate Peak and Level ratio, attack, and release. Peak catches transients; Level controls slower phrase movement.");
    };
    dynamicsSection.onAutoStarted = [this]
    {
        scopePanel.setAnalyzerSource (0);
        if (! masterAutoFlags.active)
            showHintOnce (14, "Dynamics AUTO listens to level, crest, and density, then sets both stages, Flow, Parallel, timing, and slow average-reduction Auto Gain.");
    };
    dynamicsSection.onAutoFinished = [this] (bool applied)
    {
        if (masterAutoFlags.active)
            masterAutoFlags.dynamicsDone = applied;
        else if (applied)
            showCatComment ("Dynamics AUTO set both stages from the voice it heard. Tweak Peak, Level, and Parallel from there; Auto Gain moves slowly by design.", 5200);
        else
            showCatComment ("Dynamics AUTO needs a few seconds of clear voice. Existing settings were left alone.", 5600);
    };
}
