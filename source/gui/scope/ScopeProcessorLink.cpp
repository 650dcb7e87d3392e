#include "gui/scope/ScopeProcessorLink.h"

#include "gui/scope/ScopePanel.h"
#include "processor/KestrelDuneAudioProcessor.h"
#include "processor/ParameterIds.h"

namespace
{
float rawValue (KestrelDuneAudioProcessor& processor, const char* id, float fallback)
{
    auto* value = processor.getParameters().getRawParameterValue (id);
    return value != nullptr ? value->load() : fallback;
}
} // namespace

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

    const auto live = juce::roundToInt (rawValue (processor, parameterIdTable::mode, 1.0f)) == 0;
    const auto oversampled = ! live && rawValue (processor, parameterIdTable::oversampling, 1.0f) >= 0.5f;
    panel.setMicPreSampleRate (oversampled ? rate * 2.0 : rate);

    if (live != panel.getAnalyzer().isLiveMode())
        panel.setLiveMode (live);
}
