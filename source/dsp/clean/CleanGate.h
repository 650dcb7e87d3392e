#pragma once

#include "dsp/clean/CleanGateSidechain.h"
#include "dsp/clean/CleanStageDelta.h"

#include <juce_dsp/juce_dsp.h>

// The last Clean stage: a look-ahead noise gate for a voice.
//
// The detector mixes the RMS and peak of an 80 Hz high-passed side chain and is
// raised (by up to 6 dB) by a 3.5 kHz presence band, so consonants hold the
// gate open. It opens 2 dB above the threshold, fades in a smoothstep zone
// below it, holds, then closes towards the range floor. In automatic mode the
// threshold follows the tracked noise floor and the release stretches while
// the gate is nearly open. In POST the signal is delayed by 3 ms so the gate
// opens before the onset; in LIVE there is no delay.
class CleanGate
{
public:
    CleanDeltaBuffer* delta = nullptr;

    CleanGate();

    // Resets all state: the gate starts fully closed and opens with its attack.
    void prepare (const juce::dsp::ProcessSpec& spec);

    // Clears the delay line, the side-chain filters, the detector and the gain
    // (the gate starts fully closed again); keeps the targets and the mode.
    void reset() noexcept;

    void process (const juce::dsp::AudioBlock<float>& block);

    // While the gate is out of the signal path and Clean is on, its look-ahead
    // ring keeps taking the input (LIVE has none), so that it holds real audio
    // when the gate comes back.
    void feedDelayLine (const juce::dsp::AudioBlock<float>& block) noexcept;

    // Brings the gate back into the signal path over the ring it was fed: the
    // detector starts again from rest with the gate open (the signal passed
    // while it was out), and threshold and range glide to their targets from
    // the given values, those of the amount it comes back from.
    void resumeWithDelayLine (float thresholdFromDb, float rangeFromDb) noexcept;

    // Targets of the smoothers (threshold and range over 30 ms, times over 20 ms).
    void setTargets (float thresholdDb, float rangeDb, float attackMs, float releaseMs, float holdMs, bool automatic) noexcept;

    // LIVE runs without look-ahead; either way the delay ring restarts empty.
    void setLive (bool live) noexcept;

    int getLatencySamples() const noexcept { return latencySamples; }
    int getConfiguredLookahead() const noexcept { return lookaheadSamples; }
    float getReductionDb() const noexcept { return reductionDb; }
    float getCurrentThresholdDb() const noexcept { return currentThresholdDb; }
    float getGain() const noexcept { return gain; }

private:
    using Smoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    // What one sample of the gate takes from the smoothed settings.
    struct SampleParameters
    {
        float threshold, thresholdRise, release, attackCoef, releaseCoef, rangeGain;
        int holdSamples;
    };

    // Everything but the look-ahead ring, the smoothers and the mode.
    void clearDetector() noexcept;

    // Advances the smoothers by a sample; rebuilds the coefficients they moved.
    SampleParameters nextParameters (double msToSamples) noexcept;

    // The gate's gain for each detector level of a chunk: advances the
    // smoothers, the hold, the auto threshold and the gain followers.
    void computeGains (const float* levelDbs, float* gains, int count, double msToSamples) noexcept;

    template <typename NextParameters>
    void computeGainsWith (const float* levelDbs, float* gains, int count, double msToSamples, NextParameters&& next) noexcept;

    // The ring's samples from the latency ago for count samples of one
    // channel, storing the input in their place; leaves writeIndex as it is.
    void delayThroughRing (float* ring, const float* input, float* output, int count, int ringLength) const noexcept;

    // The look-ahead delay and the gains on samples [start, start + count) of
    // each channel, adding what is removed to the delta.
    void applyGains (float* const* blockData, float* const* ringData, int channels, int start, int count,
                     const float* gains, int ringLength) noexcept;

    double sampleRate = 44100.0;
    int numChannels = 2;
    juce::AudioBuffer<float> delayBuffer;
    std::vector<float*> blockChannels; // the current block's channels, one slot per delay channel
    int lookaheadSamples = 0;
    int latencySamples = 0;
    int writeIndex = 0;
    CleanGateSidechain sidechain;
    float rmsEnvelope = 0.0f;
    float peakEnvelope = 0.0f;
    float presenceEnvelope = 0.0f;
    float noiseFloorDb = -80.0f;
    float gainTarget = 0.0f;
    float gain = 0.0f;
    int holdCounter = 0;
    Smoother thresholdDb, rangeDb, attackMs, releaseMs, holdMs;
    bool autoTiming = true;
    float currentThresholdDb = -60.0f;
    float rmsCoef = 0.0f;
    float peakAttackCoef = 0.0f, peakReleaseCoef = 0.0f, presenceCoef = 0.0f;
    float floorFastCoef = 0.0f, floorSlowCoef = 0.0f, gainSmoothCoef = 0.0f;
    float reductionDb = 0.0f;

    // Coefficients derived from the smoothed values, rebuilt only when those move.
    float lastAttackMs = -1.0f, lastReleaseMs = -1.0f, lastRangeDb = 1.0f;
    float attackCoef = 0.0f, releaseCoef = 0.0f, rangeGain = 0.0f;
    float lastStretch = -1.0f, lastStretchedRelease = -1.0f, stretchedReleaseCoef = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CleanGate)
};
