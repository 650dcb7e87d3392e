#pragma once

#include "dsp/BiquadFilter.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <vector>

// The sibilance reducer of a path chain. The voice is split at a crossover
// below the sibilance frequency; a band-pass on the high band, compared with
// the low band's envelope, detects sibilance, and only the band-passed part of
// the high band is cut, through a short look-ahead (none in LIVE). With delta
// on it outputs what it removes instead.
class DeEsser
{
public:
    DeEsser() = default;

    // Message thread, processing stopped.
    void prepare (const juce::dsp::ProcessSpec& spec);

    // Audio thread: processes the block in place.
    void process (const juce::dsp::AudioBlock<float>& block) noexcept;

    // Look-ahead 0 when live, else the prepared look-ahead; clears the delay.
    void setLiveMode (bool live) noexcept;

    // Targets set every chunk by the block road; clamped here, smoothed per block.
    void setAmount (float amount) noexcept { amountSmoothed.setTargetValue (juce::jlimit (0.0f, 1.0f, amount)); }
    void setFrequency (float hz) noexcept { splitSmoothed.setTargetValue (juce::jlimit (2000.0f, 12000.0f, hz)); }
    void setWidth (float width) noexcept { widthSmoothed.setTargetValue (juce::jlimit (0.0f, 1.0f, width)); }
    void setSensitivity (float s) noexcept { sensitivitySmoothed.setTargetValue (juce::jlimit (0.0f, 1.0f, s)); }
    void setReleaseMs (float ms) noexcept { releaseSmoothed.setTargetValue (juce::jlimit (20.0f, 250.0f, ms)); }
    void setDelta (bool shouldOutputDelta) noexcept { delta = shouldOutputDelta; }
    bool isDeltaOn() const noexcept { return delta; }

    // Set by the chain each block: enable ramp above 1e-4 or the stage switched on.
    void setActive (bool isActive) noexcept { active = isActive; }
    bool isActive() const noexcept { return active; }

    // Samples of delay this stage adds at the chain rate (0 in LIVE).
    int getLookAheadInUse() const noexcept { return currentLookAhead; }
    int getLookAhead() const noexcept { return lookAhead; }

    // Meter values for the telemetry.
    float getReductionOut() const noexcept { return reductionOut; }
    float getDetectorOut() const noexcept { return detectorOut; }
    float getSplitOut() const noexcept { return splitOut; }

    // Copies every running value from another instance prepared with the same
    // spec, without allocating; lets a chain fork the stage for a crossfade.
    void copyStateFrom (const DeEsser& other) noexcept;

private:
    void updateFilters (float split, float width) noexcept;

    double sampleRate = 44100.0;
    int maximumBlock = 512;
    int numChannels = 2;
    bool active = false;
    bool delta = false;

    std::vector<BiquadFilter> highPassA, highPassB, lowPassA, lowPassB, detectorBandPass, outputBandPass;

    juce::SmoothedValue<float> splitSmoothed, widthSmoothed, sensitivitySmoothed, amountSmoothed, releaseSmoothed;

    std::vector<float> sibilanceEnvelopes, lowEnvelopes, fastHighEnvelopes, slowHighEnvelopes;
    float gain = 1.0f;
    float blockReduction = 0.0f;
    float smoothedReduction = 0.0f;
    float smoothedDetector = 0.0f;
    int hold = 0, holdLength = 1;
    int lookAhead = 22;
    int currentLookAhead = 22;
    std::vector<float> highDelay, lowDelay; // numChannels rings of lookAhead + 1
    int ringIndex = 0;
    float lastSplit = -1.0f, lastWidth = -1.0f;

    juce::AudioBuffer<float> highBand, lowBand;

    float reductionOut = 0.0f;
    float detectorOut = 0.0f;
    float splitOut = 6500.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeEsser)
};
