#pragma once

#include "dsp/AutoGainMatcher.h"
#include "dsp/DeEsser.h"
#include "dsp/Dynamics.h"
#include "dsp/DynamicsMakeup.h"
#include "dsp/EqModule.h"
#include "dsp/MicPre.h"
#include "dsp/PlacementCrossfade.h"
#include "dsp/TapeStage.h"
#include "dsp/clean/CleanModule.h"
#include "effects/EffectsCore.h"
#include "processor/ScopeFifo.h"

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

    // LIVE path flag: no look-ahead, no effects latency.
    bool live = false;

    // The Clean record with its stage switches (used in chain 0 only).
    CleanModule clean;

    float micPreRamp = 0.0f, dynamicsRamp = 0.0f, eqRamp = 0.0f, deEsserRamp = 0.0f;

    bool eqOn = false, eqAutoGain = true;
    AutoGainMatcher eqMatcher;
    float stageRampCoefficient = 0.0f;
    juce::AudioBuffer<float> stageDryBuffer;

    bool micPreOn = false, micPreAutoGain = true;
    MicPre micPre;
    AutoGainMatcher micPreMatcher;

    bool dynamicsOn = false, dynamicsAutoGain = true, peakActive = true, levelActive = true;
    float dynamicsMix = 1.0f;
    double dynamicsSampleRate = 44100.0;
    Dynamics dynamics;
    DynamicsMakeup dynamicsMakeup;
    // Peak-stage reduction, level-stage reduction, input level, total reduction (dB).
    float dynamicsMeters[4] { 0.0f, 0.0f, -100.0f, 0.0f };

    EqModule eq;
    bool eqCleanupDeltaActive = false;

    DeEsser deEsser;
    bool deEsserOn = false;
    bool deEsserDelta = false;
    int deEsserPlacement = 1;
    double deEsserSampleRate = 44100.0;
    float deEsserMeterSnapshot[3] { 0.0f, 0.0f, 0.0f };

    // Changes the de-esser's place without a click: while it runs, the old
    // order is rendered by a forked copy of the de-esser and dynamics.
    PlacementCrossfade placementFade;

    bool tapeOn = false, tapeAutoGain = true;
    int tapeMode = 2;
    AutoGainMatcher tapeMatcher;
    TapeStage tape;

    // Audio thread: stores a new de-esser placement, starting the click-free
    // change when it differs from the current one.
    void setDeEsserPlacement (int placement) noexcept;

    EffectsCore effects;

    float preEqRms = 0.0f, postEqRms = 0.0f, levelHoldGain = 1.0f;

    AutoGainMatcher harmonyMatcher, characterMatcher;

private:
    // One copy of the stages between the EQ and tape, so a placement change can
    // run the old order beside the new one.
    struct DynamicsSection
    {
        DeEsser* deEsser;
        Dynamics* dynamics;
        DynamicsMakeup* makeup;
        float* deEsserRamp;
        float* dynamicsRamp;
    };

    void processMicPreStage (juce::AudioBuffer<float>& buffer);
    void processEqStage (juce::AudioBuffer<float>& buffer);
    void processDeEsserStage (juce::AudioBuffer<float>& buffer, const DynamicsSection& section);
    void processDynamicsStage (juce::AudioBuffer<float>& buffer, bool targetOn, const DynamicsSection& section);
    // De-esser and dynamics in the given order; returns true when the de-esser
    // delta replaced the output (the chain ends there).
    bool runDynamicsSection (juce::AudioBuffer<float>& buffer, int placement, const DynamicsSection& section,
                             float hold, bool holdApplied);
    void processTapeStage (juce::AudioBuffer<float>& buffer);

    DeEsser shadowDeEsser;
    Dynamics shadowDynamics;
    DynamicsMakeup shadowMakeup;
    float shadowDeEsserRamp = 0.0f, shadowDynamicsRamp = 0.0f;
    int previousPlacement = 1;

    static float smoothedRms (const juce::AudioBuffer<float>& buffer, float previous, double sampleRate, double seconds);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProcessingChain)
};
