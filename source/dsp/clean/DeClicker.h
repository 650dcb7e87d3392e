#pragma once

#include "dsp/clean/CleanStageDelta.h"
#include "dsp/core/StateVariableFilter.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cstdint>
#include <vector>

struct ClickAnalyzer;

// The first Clean stage: removes mouth clicks, lip smacks and digital ticks.
//
// Every sample enters a 1024-sample history ring per channel and leaves it 96
// samples later. In that time a click is located and the span around it is
// rewritten: by cubic Hermite interpolation for clicks shorter than 4 samples,
// by forward and backward Burg prediction (order 21) for longer ones. Clicks
// come from the stage's own detector, or from the click analysis when it is
// ready and the host timeline position is known. A separate transient detector
// drives two short gain dips - on the band above the crossover and on the whole
// signal - that soften what remains of a click. A repair only ever reads audio
// that has already arrived.
class DeClicker
{
public:
    CleanDeltaBuffer* delta = nullptr;

    static constexpr int maxChannels = 8;
    static constexpr int ringSize = 1024;
    static constexpr int latencySamples = 96;

    DeClicker();

    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset();

    // While the stage is out of the signal path and Clean is on, its history
    // ring (its delay line) keeps taking the input, so that it holds the real
    // audio of the last ringSize samples when the stage comes back.
    void feedDelayLine (const juce::dsp::AudioBlock<float>& block) noexcept;

    // Brings the stage back into the signal path over the history it was fed:
    // repairs and gain dips start again from rest, the detectors' envelopes
    // measured over that history, and the sensitivity glides in from 0.
    void resumeWithDelayLine() noexcept;

    // In place; the output is the input delayed by latencySamples.
    void process (const juce::dsp::AudioBlock<float>& block);

    // "cleanClickSensitivity", clamped to 0..1 and smoothed over 20 ms.
    void setSensitivity (float newSensitivity) noexcept;

    void setClickAnalyzer (const ClickAnalyzer* analyzer) noexcept { clickAnalyzer = analyzer; }

    // Host sample position of the next block's first input sample, -1 for none.
    void setTimelinePosition (int64_t position) noexcept { timelinePosition = position; }
    int64_t getTimelinePosition() const noexcept { return timelinePosition; }

    // Repairs plus gain dips of the last processed block.
    int getClicksInBlock() const noexcept { return clicksInBlock; }

    int getLatencySamples() const noexcept { return latencySamples; }

    // Burg's method: order-21 prediction coefficients (the first one 1) from 64 samples.
    static constexpr int burgContext = 64;
    static constexpr int burgOrder = 21;
    static std::array<float, burgOrder + 1> burgCoefficients (const float* samples) noexcept;

private:
    static constexpr int ringMask = ringSize - 1;
    static constexpr int gainLookback = 64; // gains act 32 samples ahead of the audio they were measured on

    // Samples per chunk of the channel-by-channel pass; at most gainLookback, so
    // the gain targets of a whole chunk can be found before its output is made.
    static constexpr int sensitivityChunk = gainLookback;

    using SvfState = dspcore::SvfState<float>;

    // One stage of the output crossover: the trapezoidal state-variable
    // filter in its band-first form. The plain form differs in the last bit,
    // and such a difference here moves decisions further down the chain.
    dspcore::SvfOutputs<float> crossoverStage (SvfState& state, float input) const noexcept { return crossover.step (input, state); }

    float& ring (std::vector<float>& r, int channel, int index) noexcept { return r[(size_t) (channel * ringSize + (index & ringMask))]; }
    float historyAt (int channel, int index) const noexcept;

    // Everything but the history ring and its write positions.
    void resetDetectors() noexcept;

    // Sets one channel's envelopes as if the detectors had run over the
    // history: the slow ones start at the history's mean levels, then all of
    // them follow it.
    void warmUpEnvelopes (int channel) noexcept;

    void processWithOwnDetector (const juce::dsp::AudioBlock<float>& block, int channels, int numSamples);
    // The gain detector's envelope followers of one channel.
    struct EnvelopeState
    {
        SvfState highPass;
        float hfFast, hfSlow, level, longTerm, fast, slow;
    };

    // What the gain detector reads from its envelopes, per sample of a chunk
    // and per lane: a channel's values sit in one lane of each row.
    static constexpr int lanes = 4;
    struct EnvelopeReadings
    {
        alignas (16) float hfRatio[sensitivityChunk][lanes];   // fast over slow high-band envelope
        alignas (16) float fullRatio[sensitivityChunk][lanes]; // fast over slow full-band envelope
        alignas (16) float hfFast[sensitivityChunk][lanes];
        alignas (16) float level[sensitivityChunk][lanes];
        alignas (16) float longTerm[sensitivityChunk][lanes];
        // The own detector's energy envelope, and sqrt (max (energy, 0)) + 1e-8,
        // the level it compares steps with.
        alignas (16) float energy[sensitivityChunk][lanes];
        alignas (16) float stepLevel[sensitivityChunk][lanes];
    };

    // One channel's envelopes over `count` input samples, into the given lane of the readings.
    void followEnvelopes (int channel, int lane, const float* input, int count, EnvelopeReadings& readings) noexcept;
    // The own detector's energy envelope of one channel from its stored value
    // on, into the given lane (the stored value is left for the caller to advance:
    // the detector hands it to repairs sample by sample).
    void followEnergy (int channel, int lane, const float* input, int count, EnvelopeReadings& readings) const noexcept;
    // Both for up to `lanes` channels at once, channel c in lane c.
    void followEnvelopeLanes (const float* const* inputs, int channels, int count, EnvelopeReadings& readings) noexcept;

    // One channel through a chunk of samples; d is its delta channel or
    // nullptr, and the readings hold its envelopes in the given lane.
    void processOwnDetectorChunk (int channel, float* io, float* d, const float* eValues, int chunkLength,
                                  int lane, const EnvelopeReadings& readings);
    void processWithClickList (const juce::dsp::AudioBlock<float>& block, int channels, int numSamples);

    void storeInput (int channel, float x);

    // Gain targets for `count` input samples in a row, from the write position
    // on, from the envelope readings in the given lane.
    void detectGains (int channel, int lane, const EnvelopeReadings& readings, const float* eValues, int count);
    // The output side: the crossover for the high-band dip and the two dip gains.
    // The first stage splits the signal; the low band passes a second low-pass,
    // the high band a second high-pass (Linkwitz-Riley bands summing to an all-pass).
    struct OutputState
    {
        SvfState xoverSplit, xoverLow, xoverHigh;
        float hfGain = 1.0f, gain = 1.0f;
    };

    // The sample leaving the delay at writeIndex; `removedNow` receives its
    // input minus output. Takes the state by reference so a caller running
    // through many samples can keep it in locals.
    forcedinline float produceOutput (OutputState& state, int channel, int writeIndex, float e, float& removedNow) noexcept;
    void runPendingRepair (int channel);

    void repairShort (int channel, int length, float blend);
    void repairLong (int channel, int length, float blend);
    void writeRepair (int channel, int start, int spanLength, const float* values, float blend);

    double sampleRate = 44100.0;
    int numChannels = 2;

    float energyAttack = 0.0f, energyRelease = 0.0f;
    float diffAttack = 0.0f, diffRelease = 0.0f;
    float diff2Attack = 0.0f, diff2Release = 0.0f;

    std::vector<float> history, removed;

    std::array<int, maxChannels> writePos {};
    std::array<float, maxChannels> prevSample {}, prevDiff {};
    std::array<float, maxChannels> energyEnv {}, diffEnv {}, diff2Env {};
    std::array<int, maxChannels> runLength {};
    std::array<float, maxChannels> runPeak {}, runSharpness {};
    std::array<int, maxChannels> pendingPos {}, pendingLength {};
    std::array<bool, maxChannels> pendingFlag {};
    std::array<int, maxChannels> pendingDelay {}, cooldown {};

    // The detector's high-pass at the crossover frequency, in the state-space
    // form: each state waits on the last ones through one multiply and two
    // adds. The same filter for the channels in lanes.
    dspcore::StateSpaceSvf<float> detectorHighPass;
    dspcore::StateSpaceSvf<dspcore::Float4> detectorHighPassLanes;
    dspcore::BandFirstSvf<float> crossover;
    float fastAttack = 0.0f, fastRelease = 0.0f;
    float slowHfCoef = 0.0f;
    float hfGainDown = 0.0f, hfGainUp = 0.0f;
    float gainDown = 0.0f, gainUp = 0.0f;
    int sustainLimit = 960;
    int hfClickRunLimit = 8;
    int fullClickRunLimit = 10;
    int gainDips = 0;
    int repairs = 0;

    std::vector<float> hfGainRing, gainRing;

    std::array<OutputState, maxChannels> outputState {};
    std::array<EnvelopeState, maxChannels> envelopes {};
    std::array<int, maxChannels> hfRun {};
    std::array<bool, maxChannels> sustained {};
    std::array<float, maxChannels> prevHfGainTarget {}, prevGainTarget {};
    std::array<int, maxChannels> fullRun {};
    float levelAttack = 0.0f, levelRelease = 0.0f;
    float slowEnvCoef = 0.0f;
    float longTermUp = 0.0f, longTermDown = 0.0f;

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> sensitivity;
    int clicksInBlock = 0;
    const ClickAnalyzer* clickAnalyzer = nullptr;
    int64_t timelinePosition = -1;

    std::array<float*, maxChannels> deltaChannels {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeClicker)
};
