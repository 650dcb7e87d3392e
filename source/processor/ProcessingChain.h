#pragma once

#include "dsp/AutoGainMatcher.h"
#include "dsp/dynamics/DeEsser.h"
#include "dsp/dynamics/Dynamics.h"
#include "dsp/dynamics/DynamicsMakeup.h"
#include "dsp/eq/EqModule.h"
#include "dsp/tone/MicPre.h"
#include "dsp/PlacementCrossfade.h"
#include "dsp/tone/TapeStage.h"
#include "dsp/clean/CleanModule.h"
#include "effects/EffectsCore.h"
#include "processor/ScopeFifo.h"

#include <juce_dsp/juce_dsp.h>

// One processing chain. The engine holds three of the same type: the Clean
// chain runs only its Clean part, the LIVE path chain runs at the base rate
// and the POST path chain oversampled at 2X. A path chain runs Mic Pre, EQ
// (with its auto gain and level hold), the de-esser before or after dynamics,
// dynamics and tape; its effects section runs once per block at the base rate.
class ProcessingChain
{
public:
    // The stages that fade in and out when switched.
    enum class Stage
    {
        micPre,
        eq,
        deEsser,
        dynamics
    };

    // Where the de-esser runs ("deesserPlacement").
    enum DeEsserPlacement : int
    {
        deEsserBeforeDynamics = 0,
        deEsserAfterDynamics = 1
    };

    ProcessingChain() = default;

    void prepare (const juce::dsp::ProcessSpec& chainSpec, const juce::dsp::ProcessSpec& fxSpec);

    // The path stages, in place.
    void process (juce::AudioBuffer<float>& buffer);

    // LIVE: no look-ahead, no effects latency. On the Clean chain this
    // switches Clean's look-ahead stages between LIVE and POST.
    void setLive (bool isLive);
    bool isLive() const noexcept { return live; }

    int getEffectsLatency() const;

    // The Clean record with its stage switches (used in the Clean chain only).
    CleanModule& getClean() noexcept { return clean; }
    const CleanModule& getClean() const noexcept { return clean; }

    // Stage settings, pushed once per chunk (audio thread).
    void setMicPreParameters (bool on, int type, int mode, float drive, float mix, bool autoGain);
    void setMicPreScopes (ScopeFifo* before, ScopeFifo* after) { micPre.setScopeFifos (before, after); }
    void setDynamicsParameters (bool on, bool autoGain, int style, float peak, float level, float mix, float peakRatio,
                                float levelRatio, float peakAttackMs, float peakReleaseMs, float levelAttackMs,
                                float levelReleaseMs, bool peakFirst);
    void setEqSwitches (bool on, bool autoGain);
    // While active the chain ends after the EQ with what the EQ cleanup removes.
    void setEqCleanupDelta (bool active);
    EqModule& getEq() noexcept { return eq; }
    void setDeEsserParameters (bool on, float amount, float frequency, float width, float sensitivity, float releaseMs);
    // Audio thread: stores a new de-esser placement, starting the click-free
    // change when it differs from the current one.
    void setDeEsserPlacement (int placement) noexcept;
    void setDeEsserDelta (bool active) noexcept { deEsserDelta = active; }
    // Message thread: the de-esser switch and placement at once, without the
    // placement fade.
    void applyDeEsserSwitchNow (bool on, int placement);
    void setTapeParameters (bool on, int mode, bool autoGain, float saturation, float push, float tone, float bias,
                            float bump, float vibe, float wow);

    EffectsCore& getEffects() noexcept { return effects; }
    const EffectsCore& getEffects() const noexcept { return effects; }
    void setDelayParameters (bool on, int mode, bool sync, float timeMs, int division, float feedback, float tone,
                             float saturation, float duck, float width, float mix);
    void setReverbParameters (bool on, int mode, float size, float predelayMs, float tone, float saturation, float duck,
                              float width, float mix);

    // Read-outs after process().
    // True when the chain's output is an audition delta (EQ cleanup or de-esser).
    bool isDeltaAudition() const noexcept { return eqCleanupDeltaActive || (deEsserOn && deEsserDelta); }
    // Peak-stage reduction, level-stage reduction, input level, total reduction (dB).
    const float* getDynamicsMeters() const noexcept { return dynamicsMeters; }
    // Copies the de-esser's three meter values into the snapshot it returns.
    const float* snapshotDeEsserMeters();
    // The de-esser's look-ahead while it runs, else 0.
    int getDeEsserLatency() const;
    // 0 off .. 1 on: how far a switched stage has faded in.
    float getStageRamp (Stage stage) const noexcept;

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
    // EQ activity, its auto gain's input and the pre-EQ level; returns whether it is active.
    bool measureBeforeEq (juce::AudioBuffer<float>& buffer);
    // Brings the level after the EQ back to the pre-EQ level for dynamics;
    // returns the gain applied (1 when none was).
    float applyLevelHold (juce::AudioBuffer<float>& buffer, bool eqActive);
    // De-esser and dynamics, with the old order beside while the placement changes;
    // returns true when the de-esser delta replaced the output.
    bool runDynamicsSections (juce::AudioBuffer<float>& buffer, float hold);
    // De-esser and dynamics in the given order, undoing the level hold after
    // dynamics; returns true when the de-esser delta replaced the output (the
    // chain ends there).
    bool runDynamicsSection (juce::AudioBuffer<float>& buffer, int placement, const DynamicsSection& section, float hold);
    void updateDynamicsMeters();
    void processTapeStage (juce::AudioBuffer<float>& buffer);

    static float smoothedRms (const juce::AudioBuffer<float>& buffer, float previous, double sampleRate, double seconds);

    bool live = false;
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
    float dynamicsMeters[4] { 0.0f, 0.0f, -100.0f, 0.0f };

    EqModule eq;
    bool eqCleanupDeltaActive = false;

    DeEsser deEsser;
    bool deEsserOn = false;
    bool deEsserDelta = false;
    int deEsserPlacement = deEsserAfterDynamics;
    double deEsserSampleRate = 44100.0;
    float deEsserMeterSnapshot[3] { 0.0f, 0.0f, 0.0f };

    // Changes the de-esser's place without a click: while it runs, the old
    // order is rendered by a forked copy of the de-esser and dynamics.
    PlacementCrossfade placementFade;

    bool tapeOn = false, tapeAutoGain = true;
    int tapeMode = 2;
    AutoGainMatcher tapeMatcher;
    TapeStage tape;

    EffectsCore effects;

    float preEqRms = 0.0f, postEqRms = 0.0f, levelHoldGain = 1.0f;

    AutoGainMatcher harmonyMatcher, characterMatcher;

    DeEsser shadowDeEsser;
    Dynamics shadowDynamics;
    DynamicsMakeup shadowMakeup;
    float shadowDeEsserRamp = 0.0f, shadowDynamicsRamp = 0.0f;
    int previousPlacement = deEsserAfterDynamics;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProcessingChain)
};
