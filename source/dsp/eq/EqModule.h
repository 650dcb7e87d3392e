#pragma once

#include "dsp/eq/CleanupAutoAnalyzer.h"
#include "dsp/eq/CleanupAutoCapture.h"
#include "dsp/eq/CleanupAutoResult.h"
#include "dsp/eq/EqBandGlide.h"
#include "dsp/eq/EqBandSettings.h"
#include "dsp/eq/EqDisplayValues.h"
#include "dsp/eq/EqFilterSet.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <vector>

// The EQ stage of a path chain. One block passes three tone bands (Body,
// Clarity, Air), eight parametric bands, four colour macros (Warmth, Honey,
// Bite, Silk) that boost their band only where the voice lacks it, an optional
// "Dirty" saturation, and in "Cleanup" mode the MUD/BOX cleanup: two dynamic
// cuts whose depth follows how much low-mid and mid build-up the voice shows.
// Detectors listen to the first channel; their gains apply to every channel
// once per block. The Cleanup AUTO learner (capture and analysis) lives here
// too.
//
// Moving settings glide: band gains, frequencies and Q over 20 ms, the MUD/BOX
// centres and Q over 20 ms, the colour and cleanup amounts at their own
// rates. While something glides, the filters it shapes are redesigned at each
// stretch of at most dspcore::maxGlideSubBlock samples and slide between the
// designs; the colour and cleanup gains follow their detectors stretch by
// stretch too until they have settled after the move. At rest every filter is
// designed once, and the detector-driven gains once per block.
//
// Threads: prepare() on the message thread while processing is stopped; the
// setters, process() and the delta on the audio thread; the Cleanup AUTO
// listen, poll, apply and reset on the message thread.
class EqModule
{
public:
    EqModule();

    //==============================================================================
    void prepare (const juce::dsp::ProcessSpec& spec);

    // One block in place; the chain calls it only while `active` is set.
    void process (juce::AudioBuffer<float>& buffer) noexcept;

    // What the MUD/BOX cuts removed in the last block, 12 dB down; silence
    // unless the EQ is active in "Cleanup" mode with the delta auditioned.
    void processEqCleanupDelta (juce::AudioBuffer<float>& buffer) noexcept;

    //==============================================================================
    // Setters, called every chunk with the current parameter values.
    void setEqVoiceRange (float rangeIndexOverThree) noexcept;
    void setEqCleanupTune (float octaves) noexcept;
    void setEqCleanupOffsets (float mudOctaves, float boxOctaves) noexcept;
    void setEqToneGains (float body, float clarity, float air) noexcept;
    void setEqToneFrequencies (float bodyHz, float clarityHz, float airHz) noexcept;
    void setEqToneQs (float bodyQ, float clarityQ, float airQ) noexcept;
    void setEqToneTypes (int bodyType, int clarityType, int airType) noexcept;
    void setEqCleanupBands (float mud, float box, float q) noexcept;
    void setEqColour (float warmth, float honey, float bite, float silk, int character) noexcept;
    void setEqBand (int index, bool on, float freqHz, float gainDb, float q, int type) noexcept;

    //==============================================================================
    // Cleanup AUTO.

    // Audio thread: feeds the learner's ring (and recording while listening).
    // process() calls it first; the chain calls it itself while the EQ is off.
    void captureCleanupAutoInput (const juce::AudioBuffer<float>& buffer) noexcept;

    // Message thread: starts a listen with the last 2.75 s as pre-roll.
    void beginCleanupAutoListen();

    // Message thread: runs the analysis when a complete recording waits, then
    // returns the current result.
    CleanupAutoResult runCleanupAutoAnalysis();

    // Message thread: moves the MUD/BOX centres to learned values (applied by
    // the audio thread at its next block).
    void applyCleanupAutoResult (float mudHz, float boxHz, float tuneOctaves) noexcept;

    // Message thread: stops any listen; the result becomes valid with zero prominences.
    void resetCleanupAuto() noexcept;

    //==============================================================================
    // Written by the chain and the block road each block (audio thread).
    bool active = false;
    bool cleanupMode = false;        // "eqMode" is "Cleanup"
    bool cleanupDeltaActive = false; // the cleanup delta is auditioned

    // Forces the next block to recompute the MUD/BOX centres (the chain sets it
    // when the EQ is newly activated).
    std::atomic<bool> forceCleanupUpdate { true };

    // Audio thread, by the chain when the EQ is switched on after being off:
    // the tone and band gains, frequencies and Q and the MUD/BOX centres take
    // the values set meanwhile at once, as after a prepare, since the chain's
    // enable ramp already fades the stage in.
    void startAtSettings() noexcept;

    // Read by the editor for the path in use.
    EqDisplayValues display;

    //==============================================================================
    // Read-outs for tests and displays.
    float getMudHz() const noexcept { return mudHz; } // where the MUD centre is heading
    float getBoxHz() const noexcept { return boxHz; }
    float getMudGain() const noexcept { return mudGain; }
    float getBoxGain() const noexcept { return boxGain; }
    float getColourGain (int macro) const noexcept { return colourGains[(size_t) macro]; }
    bool isUsingLearnedCentres() const noexcept { return useLearnedCentres.load(); }
    const EqBandSettings& getBand (int index) const noexcept { return bands[(size_t) index]; }
    const CleanupAutoCapture& getCleanupAutoCapture() const noexcept { return cleanupCapture; }
    const CleanupAutoAnalyzer& getCleanupAutoAnalyzer() const noexcept { return cleanupAnalyzer; }

    static constexpr int numBands = 8;
    static constexpr int numColourMacros = 4;
    static constexpr int numToneBands = 3;

private:
    // A tone or parametric band as it plays: its filters, the glides of its
    // design, the type it is designed with, whether it ran in the last
    // stretch, and whether a change that does not glide (a new type, a
    // prepare) waits to be designed.
    struct PlayingBand
    {
        EqFilterSet filters;
        EqBandGlide glide;
        int type = 0;
        bool running = false;
        bool redesign = true;
    };

    bool runsAtRest (size_t playingIndex) const noexcept;
    void updateCleanupCentres() noexcept;
    void snapGlides() noexcept;
    void designCleanupFilters (bool withCuts) noexcept;
    void processBands (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;
    void processColour (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;
    void detectColour (const float* detectorInput, int numSamples) noexcept;
    void applyDirty (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept;
    void processCleanup (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;
    void detectCleanup (const float* detectorInput, int numSamples) noexcept;
    // Detector envelopes are followed sample by sample and turned into gains
    // in runs of this many samples, with several samples per SIMD operation.
    static constexpr int detectionChunk = 64;

    void computeColourTargets (const float* wideband, const float (*envelopes)[detectionChunk],
                               const float (*amountPowers)[detectionChunk],
                               float (*targets)[detectionChunk], int count) noexcept;
    void computeCleanupTargets (const float* wideband, const float (*envelopes)[detectionChunk],
                                const float (*amountRoots)[detectionChunk],
                                float (*targets)[detectionChunk], int count) noexcept;
    void clearColourDisplay() noexcept;

    double sampleRate = 44100.0;
    int numChannels = 2;
    int maxBlockSize = 512;

    float voiceRange = 0.5f;
    float appliedVoiceRange = -1.0f;
    float cleanupTune = 0.0f;
    float mudOffset = 0.0f;
    float boxOffset = 0.0f;
    float appliedMudOffset = -999.0f;
    float appliedBoxOffset = -999.0f;
    float appliedTune = -999.0f;
    float cleanupQ = 1.0f;
    bool cleanupQChanged = true;
    std::atomic<float> analysisDefaultQ { 1.0f }; // cleanupQ as the message thread may read it

    // Learned centres: written by the message thread before the flags.
    std::atomic<float> learnedMudHz { 250.0f };
    std::atomic<float> learnedBoxHz { 800.0f };
    std::atomic<float> learnedTune { 0.0f };
    std::atomic<bool> useLearnedCentres { false };

    // Body, Clarity and Air, then the eight parametric bands: the order they run in.
    std::array<PlayingBand, numToneBands + numBands> playingBands;
    // The frequency, Q and centre glides start at the values of the first
    // block after a prepare or a start, not at the defaults.
    bool glidesStarted = false;

    // MUD/BOX cleanup.
    EqFilterSet mudCutFilters, boxCutFilters;
    bool mudCutEngaged = false, boxCutEngaged = false; // cut filters hold a non-unity design
    EqFilterSet mudDetector, boxDetector;
    float mudEnvelope = 0.0f, boxEnvelope = 0.0f, widebandEnvelope = 0.0f;
    float loudMeanSquare = 1.0e-6f; // a wideband envelope at or above this is above -58 dB
    juce::SmoothedValue<float> mudAmount, boxAmount;
    float mudHz = 250.0f, boxHz = 500.0f; // the centres' targets
    EqBandGlide mudShape, boxShape;        // the centres and cleanupQ as they glide (gains unused)
    int cleanupSettleRemaining = 0;        // samples the cuts still follow stretch by stretch
    bool cleanupRampingIn = true;          // the amounts' first ramp after a prepare is under way
    float mudGain = 1.0f, boxGain = 1.0f;
    float mudCutDbSmoothed = 0.0f, boxCutDbSmoothed = 0.0f;

    // Colour macros.
    std::array<EqFilterSet, numColourMacros> colourFilters;
    std::array<EqFilterSet, numColourMacros> colourDetectors;
    std::array<float, numColourMacros> colourEnvelopes {};
    std::array<float, numColourMacros> colourGains { 1.0f, 1.0f, 1.0f, 1.0f };
    std::array<float, numColourMacros> colourDesignFactors {}; // gain factors of the boost filters' designs
    std::array<juce::SmoothedValue<float>, numColourMacros> colourAmounts;
    int colourCharacter = 0;
    float colourMaxBoostSmoothed = 0.0f;
    std::array<float, numColourMacros> colourBandDbSmoothed {};
    int colourSettleRemaining = 0; // samples the boosts still follow stretch by stretch
    bool colourRampingIn = true;   // the amounts' first ramp after a prepare is under way

    juce::AudioBuffer<float> dryCopy;
    int dryCopyLength = 0; // samples of the last block held in dryCopy

    // Parametric band settings as last stored (they play in playingBands).
    std::array<EqBandSettings, numBands> bands;

    // Cleanup AUTO.
    CleanupAutoCapture cleanupCapture;
    CleanupAutoAnalyzer cleanupAnalyzer;
    std::vector<float> analysisInput;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EqModule)
};
