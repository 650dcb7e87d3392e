#pragma once

#include "dsp/clean/CleanDeltaWriter.h"
#include "dsp/clean/DenoiserSplit.h"
#include "dsp/clean/PresenceShaper.h"
#include "dsp/core/BiquadCascade.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cstdint>
#include <vector>

struct NoiseAnalyzer;

// The Clean stage's denoiser: a six-band downward expander in the time domain.
// The bands come from a cascade of low-pass filters at 80, 300, 1200, 3500 and
// 9000 Hz, and their gains act on the signal 25 ms later so they anticipate level
// changes. The noise floor comes from the noise analysis when it found noise
// (the profile path), otherwise from the stage's own minimum tracker. Notches at
// the analysed mains-hum harmonics run in front, a presence lift behind.
class Denoiser
{
public:
    Denoiser();

    // Clean's delta buffer, or null when nothing is collected for this block.
    // What the stage removes (the hum notches included) is added at the stage's
    // own output time, and the buffer is marked not clear.
    juce::AudioBuffer<float>* delta = nullptr;

    void prepare (const juce::dsp::ProcessSpec& spec);

    // Processes in place. The output is the input delayed by getLatencySamples().
    void process (const juce::dsp::AudioBlock<float>& block) noexcept;

    // Clears the delay lines, the split and hum-notch filter states, the band
    // trackers and the profile path's state; keeps the parameters, the notch
    // tuning and the analyzer.
    void reset() noexcept;

    // While the stage is out of the signal path and Clean is on, its delay
    // line keeps taking the input, so that it holds real audio when the stage
    // comes back.
    void feedDelayLine (const juce::dsp::AudioBlock<float>& block) noexcept;

    // Brings the stage back into the signal path over the delay line it was
    // fed: everything else starts again from rest and the amount glides in
    // from 0 (the hum notches with it).
    void resumeWithDelayLine() noexcept;

    // Forgets the profile path's band envelopes and gains (after a timeline jump).
    void resetProfileState() noexcept;

    // Parameter targets; the values are clamped to their ranges.
    void setAmount (float newAmount) noexcept;
    void setSmoothingMs (float newSmoothingMs) noexcept;
    void setPresence (float newPresence) noexcept;

    int getLatencySamples() const noexcept { return latencySamples; }
    float getReductionDb() const noexcept { return reductionDb; }

    // Timeline handling: the host sample position of the block's first input
    // sample, -1 when the host reports none. The profile path advances it.
    void setTimelinePosition (int64_t position) noexcept { timelinePosition = position; }
    int64_t getTimelinePosition() const noexcept { return timelinePosition; }

    void setNoiseAnalyzer (const NoiseAnalyzer* analyzer) noexcept { noiseAnalyzer = analyzer; }

    // Read-outs for the meters and for tests.
    int getHumNotchCount() const noexcept { return humNotchCount; }
    float getHumNotchFrequency (int index) const noexcept { return humNotchHz[(size_t) index]; }
    const std::array<float, 4>& getPresenceBoostsDb() const noexcept { return presence.getBoostsDb(); }

    static constexpr int numBands = 6;
    static constexpr int maxHumNotches = 8;

private:
    // Own-path minimum tracker of one band: the dB minimums of the last frames.
    struct DenoiseBand
    {
        static constexpr int historyLength = 12;

        float confidence = 0.35f;
        std::array<float, historyLength> historyDb;
        int32_t historyIndex = 0;
        int32_t historyFilled = 0;

        DenoiseBand() { historyDb.fill (-60.0f); }
    };

    // Own-path per-sample state of all bands, one band per lane: two registers
    // of four, the last two lanes unused.
    static constexpr int trackerLanes = 8;
    using TrackerValues = std::array<float, trackerLanes>;

    struct Trackers
    {
        alignas (16) TrackerValues levelEnv;
        alignas (16) TrackerValues gain;
        alignas (16) TrackerValues floorDb;
        alignas (16) TrackerValues trust;           // history fill times confidence, fixed between frames
        alignas (16) TrackerValues runningMinLevel; // lowest envelope of the current frame (linear)

        // Envelope levels outside which the expansion curve is flat (full cut
        // below, no cut above), for thresholdsRange.
        alignas (16) TrackerValues fullCutBelow;
        alignas (16) TrackerValues noCutAbove;

        float thresholdsRange = -1.0f;
        float inverseCurveWidth = 0.0f;    // 1 / (thresholdsRange + 12): the curve runs from -12 dB to the range
        float inversePresenceRange = 0.0f; // 1 / thresholdsRange, over which presence gives the cut back
        int32_t sampleCounter = 0; // samples into the current frame

        Trackers();
    };

    using SplitBank = DenoiserSplit<numBands - 1>;
    using Lanes = SplitBank::Vec;
    static constexpr int lanes = (int) SplitBank::lanes;
    using BandValues = std::array<float, numBands>;

    // Everything but the delay line.
    void clearState() noexcept;
    bool profileReady() const noexcept;
    // Reads the analysed hum for the block, then tunes the notches.
    void updateHumNotches() noexcept;
    // Designs the notches for the analysed hum at the current amount, when
    // either moved; a stretch at a time while the amount glides.
    void tuneHumNotches() noexcept;
    float runHumNotches (int channel, float x) noexcept;
    void processOwnPath (const juce::dsp::AudioBlock<float>& block, int channels) noexcept;
    void processProfilePath (const juce::dsp::AudioBlock<float>& block, int channels, bool hasPosition) noexcept;
    // Advances the envelopes, the minimum trackers and the gains of all bands
    // by one sample of input levels.
    void trackBands (float a, const TrackerValues& levels, const TrackerValues& release) noexcept;
    void endFrame (int k) noexcept;
    void updateThresholds (float range) noexcept;
    float advanceFrame (float a) noexcept;

    // Both paths run a block in chunks of chunkLength samples, one step at a
    // time for all of them: the delay line and the split, the gains, the
    // output. Each sample's filter cascade and gain arithmetic are long
    // chains of dependent operations; run step by step, the chains of
    // neighbouring samples overlap instead of following one another.
    static constexpr int chunkLength = 32;

    // Each group of channelsPerGroup channels runs through the split in one
    // register: the notched input in the first half of its lanes, the delayed
    // samples in the second, so that one cascade filters both.
    static constexpr int channelsPerGroup = lanes / 2;

    // Writes the notched input of samples [start, start + count) into the
    // delay line (and what the notches took into the residual line, so the
    // delta can carry it at output time) and reads the delayed samples and
    // residuals into the chunk slots.
    void exchangeDelayed (const juce::dsp::AudioBlock<float>& block, int channels, size_t start, int count) noexcept;

    // Splits the samples of the count slots listed into their bands; their
    // levels get the channel mean of |band| of the input.
    void splitSlots (int channels, const int* slots, int count) noexcept;

    // Adds |band| of the group's first count input lanes to levels.
    void addBandMagnitudes (const SplitBank::Bands& split, int count, TrackerValues& levels) noexcept;

    // Writes the slot's delayed samples (through the band gains of its bands)
    // as output sample i and adds what was removed to the delta.
    void writeOutput (const juce::dsp::AudioBlock<float>& block, int channels, size_t i, int slot, const BandValues& gains) noexcept;
    void writeDelayedUnchanged (const juce::dsp::AudioBlock<float>& block, int channels, size_t i, int slot) noexcept;

    double sampleRate = 44100.0;
    int32_t numChannels = 0;
    int32_t frameSize = 2646;
    SplitBank bandSplit;

    // Per chunk slot: per group the split's input and its bands, per channel
    // the residual read from its line; the levels and gains of the bands.
    std::vector<Lanes> chunkSamples;          // [group * chunkLength + slot]
    std::vector<SplitBank::Bands> chunkBands; // [group * chunkLength + slot]
    std::vector<float> chunkResidual;         // [channel * chunkLength + slot]
    alignas (16) std::array<TrackerValues, chunkLength> chunkLevels {};
    std::array<BandValues, chunkLength> chunkGains {};
    juce::AudioBuffer<float> delayLine;
    juce::AudioBuffer<float> humResidualLine;
    int32_t latencySamples = 0;
    int32_t writeIndex = 0;
    std::array<DenoiseBand, numBands> bands;
    Trackers trackers;
    float ownAttack = 0.0f, ownFall = 0.0f, ownRise = 0.0f; // own-path envelope attack, gain fall and rise
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> amount;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> smoothingMs;
    float presenceAmount = 0.0f;
    PresenceShaper presence;
    float reductionDb = 0.0f;
    const NoiseAnalyzer* noiseAnalyzer = nullptr;
    int64_t timelinePosition = -1;
    BandValues profileEnv {};
    BandValues profileGain {};

    // The notches of the first two channels.
    std::array<dspcore::BiquadCascade<float, maxHumNotches>, 2> humNotches {};
    std::array<float, maxHumNotches> humNotchHz {};
    float analysedHumHz = 0.0f;
    std::array<float, maxHumNotches> analysedHumDb {};
    int32_t humNotchCount = 0;
    float humF0 = -1.0f;
    float humAmount = -1.0f;

    CleanDeltaWriter deltaWriter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Denoiser)
};
