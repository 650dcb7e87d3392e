#pragma once

#include "dsp/AutoGainMatcher.h"
#include "effects/EffectsCore.h"
#include "processor/ScopeFifo.h"
#include "processor/pending/PendingModules.h"

#include <juce_dsp/juce_dsp.h>

// One processing chain. The engine holds three of the same type: chain 0 runs
// only its Clean part, chain 1 is the LIVE path at the base rate and chain 2
// the POST path, oversampled at 2X. A path chain runs Mic Pre, EQ (with its
// auto gain and level hold), the de-esser before or after dynamics, dynamics
// and tape; its effects section runs once per block at the base rate.
class ProcessingChain
{
public:
    ProcessingChain() = default;

    void prepare (const juce::dsp::ProcessSpec& chainSpec, const juce::dsp::ProcessSpec& fxSpec);

    // The path stages, in place.
    void process (juce::AudioBuffer<float>& buffer);

    // Chain 0 only: switches Clean's look-ahead stages between LIVE and POST.
    void setLive (bool isLive);

    int getEffectsLatency() const;

    // Clean switches (chain 0).
    bool on = false, live = false, gateOn = false, deroomOn = false, denoiseOn = false, declickOn = false,
         debreathOn = false, auditionDelta = false;
    PendingCleanModule clean;

    float micPreRamp = 0.0f, dynamicsRamp = 0.0f, eqRamp = 0.0f, deEsserRamp = 0.0f;

    bool eqOn = false, eqAutoGain = true;
    AutoGainMatcher eqMatcher;
    float stageRampCoefficient = 0.0f;
    juce::AudioBuffer<float> stageDryBuffer;

    bool micPreOn = false, micPreAutoGain = true;
    PendingMicPre micPre;
    AutoGainMatcher micPreMatcher;

    bool dynamicsOn = false, dynamicsAutoGain = true, peakActive = true, levelActive = true;
    double dynamicsSampleRate = 44100.0;
    PendingDynamics dynamics;

    PendingEqModule eq;
    bool eqCleanupDeltaActive = false;

    PendingDeEsser deEsser;
    bool deEsserOn = false;
    int deEsserPlacement = 1;
    double deEsserSampleRate = 44100.0;
    float deEsserMeterSnapshot[3] { 0.0f, 0.0f, 0.0f };

    bool tapeOn = false, tapeAutoGain = true;
    int tapeMode = 2;
    AutoGainMatcher tapeMatcher;
    PendingTapeStage tape;

    EffectsCore effects;

    float preEqRms = 0.0f, postEqRms = 0.0f, levelHoldGain = 1.0f;

    AutoGainMatcher harmonyMatcher, characterMatcher;

private:
    void processMicPreStage (juce::AudioBuffer<float>& buffer);
    void processEqStage (juce::AudioBuffer<float>& buffer);
    void processDeEsserStage (juce::AudioBuffer<float>& buffer);
    void processDynamicsStage (juce::AudioBuffer<float>& buffer, bool targetOn);
    void processTapeStage (juce::AudioBuffer<float>& buffer);

    static float smoothedRms (const juce::AudioBuffer<float>& buffer, float previous, double sampleRate, double seconds);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProcessingChain)
};
