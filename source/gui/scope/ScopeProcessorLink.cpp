#include "gui/scope/ScopeProcessorLink.h"

#include "gui/scope/ScopePanel.h"
#include "processor/KestrelDuneAudioProcessor.h"

namespace
{
// Read on every tick, so through the processor's table of value pointers
// rather than by ID.
float rawValue (const std::atomic<float>* value, float fallback)
{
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

    const auto& parameters = processor.getParameterPointers();
    const auto live = juce::roundToInt (rawValue (parameters.mode, 1.0f)) == 0;
    const auto oversampled = ! live && rawValue (parameters.oversampling, 1.0f) >= 0.5f;
    panel.setMicPreSampleRate (oversampled ? rate * 2.0 : rate);

    if (live != panel.getAnalyzer().isLiveMode())
        panel.setLiveMode (live);
}
