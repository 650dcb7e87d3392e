/*
 * Processing modules that accept the engine's calls (prepare, parameter setters, process, meter
 * and latency queries) while leaving audio as it came. Two calls change samples: the gain module's
 * process, which runs a smoothed unity gain, and processCleanupDelta, which clears its buffer.
 * Every other process call returns the buffer untouched. The queries report fixed neutral results:
 * no lookahead or latency, no gain reduction, and false from the clean module's process.
 */
#pragma once

// Stand-ins for the processing modules that are not built yet. Each keeps the
// calls the engine makes and passes audio through unchanged; each is replaced
// by its real module as that lands.

#include "processor/ScopeFifo.h"

#include <juce_dsp/juce_dsp.h>

struct PendingMicPre
{
    double sampleRate = 44100.0;
    ScopeFifo* inputTap = nullptr;
    ScopeFifo* outputTap = nullptr;
    void prepare (double rate) { sampleRate = rate; }
    void setParameters (int, int, float, float) {}
    void process (juce::AudioBuffer<float>&) {}
};

struct PendingEqModule
{
    bool active = false;
    bool cleanupMode = false;
    bool cleanupDeltaActive = false;
    void prepare (const juce::dsp::ProcessSpec&) {}
    void markNewlyActivated() {}
    void captureCleanupAutoInput (const juce::AudioBuffer<float>&) {}
    void process (juce::AudioBuffer<float>&) {}
    void processCleanupDelta (juce::AudioBuffer<float>& buffer) { buffer.clear(); }
    void resetCleanupAuto() {}
};

struct PendingDeEsser
{
    bool active = false;
    bool live = false;
    bool deltaListen = false;
    float meters[3] { 0.0f, 0.0f, 0.0f };
    void prepare (const juce::dsp::ProcessSpec&) {}
    void setLiveMode (bool isLive) { live = isLive; }
    int getLookaheadInUse() const { return 0; }
    void process (juce::AudioBuffer<float>&) {}
};

struct PendingDynamics
{
    // resetMeters restores these same four starting values, with -100 in the third slot and 0 in
    // the others.
    float meters[4] { 0.0f, 0.0f, -100.0f, 0.0f };
    void prepare (const juce::dsp::ProcessSpec&) {}
    void resetMeters() { meters[0] = 0.0f; meters[1] = 0.0f; meters[2] = -100.0f; meters[3] = 0.0f; }
    void process (juce::AudioBuffer<float>&) {}
};

struct PendingTapeStage
{
    float enable = 0.0f;
    void prepare (double) {}
    // enable follows the last on flag as 1 or 0; the audio is not touched either way.
    void process (juce::AudioBuffer<float>&, bool on) { enable = on ? 1.0f : 0.0f; }
};

struct PendingCleanModule
{
    bool live = true;
    // Each position starts at -1, and nothing in this module changes it.
    int64_t debreathPosition = -1, deroomPosition = -1, denoiseTimelinePosition = -1, declickPosition = -1;
    void setParameters (float, float, float, bool, float, float, float, float, float, float, float, float, float, float) {}
    void prepare (const juce::dsp::ProcessSpec&) {}
    void setLive (bool isLive) { live = isLive; }
    int getLatencySamples (bool, bool, bool, bool, bool, bool) const { return 0; }
    bool process (juce::AudioBuffer<float>&) { return false; }
};

struct PendingLimiter
{
    bool on = true;
    bool live = false;
    float lookaheadMs = 2.0f;
    double sampleRate = 44100.0;
    int maxDelay = 0;
    void prepare (const juce::dsp::ProcessSpec& spec)
    {
        sampleRate = spec.sampleRate;
        // Room for 5 ms of delay, rounded up: 220.5 becomes 221 samples at 44100 Hz, and 48000 Hz
        // gives 240.
        maxDelay = (int) std::ceil (0.005 * spec.sampleRate);
    }
    void process (juce::AudioBuffer<float>&) {}
    float getGainReductionDb() const { return 0.0f; }
};

struct PendingGainModule
{
    bool bypassed = false;
    juce::dsp::Gain<float> gain;
    void prepare (const juce::dsp::ProcessSpec& spec)
    {
        gain.prepare (spec);
        // A 10 ms ramp smooths later gain changes; calling reset after setGainLinear starts the
        // smoother at unity instead of ramping toward it.
        gain.setRampDurationSeconds (0.01);
        gain.setGainLinear (1.0f);
        gain.reset();
    }
    void process (juce::AudioBuffer<float>& buffer)
    {
        // A bypassed module returns before the smoother runs, so its ramp picks up from where it
        // stopped once bypass ends.
        if (bypassed)
            return;
        juce::dsp::AudioBlock<float> block (buffer);
        gain.process (juce::dsp::ProcessContextReplacing<float> (block));
    }
};

struct PendingLevelMeter
{
    void prepare (double) {}
    void measureInput (const juce::AudioBuffer<float>&) {}
    void measureOutput (const juce::AudioBuffer<float>&) {}
};
