#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// The parts of the processor that a state save reads and a restore writes beyond
// the parameter tree, the analyzers and the A/B slots. The processor connects
// each hook to its own member; an unconnected hook is skipped (a getter then
// gives the neutral value), so the state code also runs against a bare processor
// and against test doubles.
struct ProcessorStateHooks
{
    // Whether processing is prepared, and the rate it was prepared at.
    std::function<bool()> isPrepared;
    std::function<double()> preparedSampleRate;
    // juce::AudioProcessor::suspendProcessing around the analysis readers.
    std::function<void (bool)> suspendProcessing;

    // The gain-module bypass flag the save writes as "gainBypass", and both of
    // its copies set together on restore.
    std::function<bool()> isGainBypassed;
    std::function<void (bool)> setGainBypassed;

    // The output auto trim (linear). The restore hook stores the clamped value
    // into outputAutoTrim (atomic exchange) and persistedAutoTrim.
    std::function<float()> outputAutoTrim;
    std::function<void (float)> restoreOutputAutoTrim;
    // The trim set from outside (reset to defaults): clamped, written into the
    // tree's "outputAutoTrim", and the output auto level switched off.
    std::function<void (float)> setOutputAutoTrim;

    // Global bypass at rest with no fade: lastBypassState = bypassed and the
    // bypass crossfader settled on the dry (bypassed) or processed signal.
    std::function<void (bool bypassed)> settleGlobalBypass;

    // Prepared: applyModes, then pendingLatency = the engine's latency.
    std::function<void()> applyModesAndLatency;
    // Not prepared: DspEngine::setMode with the restored mode.
    std::function<void (int mode)> setEngineMode;
    // oversamplingChangePending = true, so the timer re-prepares when needed.
    std::function<void()> requestOversamplingCheck;
    // auditionSelector, by atomic exchange.
    std::function<void (int selector)> setAuditionSelector;

    // One line of the load log.
    std::function<void (const juce::String&)> writeLoadLog;
};
