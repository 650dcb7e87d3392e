#include "gui/scope/ScopeProcessorLink.h"

#include "gui/scope/ScopePanel.h"
#include "processor/KestrelDuneAudioProcessor.h"

void connectScopeToProcessor (ScopePanel& panel, KestrelDuneAudioProcessor& processor)
{
    panel.setFifos ({ &processor.getScopeFifoIn(), &processor.getScopeFifoOut(), &processor.getMicPreFifoBefore(),
                      &processor.getMicPreFifoAfter() });
    syncScopeWithProcessor (panel, processor);
}

void syncScopeWithProcessor (ScopePanel& panel, KestrelDuneAudioProcessor& processor)
{
    // The host's current rate; before a host has set one, the rate of the last prepare.
    const auto rate = processor.getSampleRate() > 0.0 ? processor.getSampleRate() : processor.getPreparedSampleRate();
    panel.setSampleRate (rate);

    // Read on every tick, so through the processor's table of value
    // pointers rather than by ID.
    const auto& parameters = processor.getParameterPointers();
    const auto live = juce::roundToInt (readValue (parameters.mode)) == 0;
    const auto oversampled = ! live && readBool (parameters.oversampling);
    panel.setMicPreSampleRate (oversampled ? rate * 2.0 : rate);

    if (live != panel.getAnalyzer().isLiveMode())
        panel.setLiveMode (live);
}
