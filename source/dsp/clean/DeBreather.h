#pragma once

#include "dsp/clean/CleanDeltaWriter.h"
#include "dsp/clean/CleanSplitChunk.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cstdint>
#include <vector>

struct BreathAnalyzer;

// The Clean stage's de-breather: lowers breaths between phrases behind a fixed
// 150 ms look-ahead. With breath regions from the breath analysis the gain
// follows the analysed weight along the host timeline (the breath map); with
// none, the stage finds breaths itself from band envelopes and long-term level
// statistics (the level detector).
class DeBreather
{
public:
    DeBreather();

    // Clean's delta buffer, or null when nothing is collected for this block.
    // What the stage removes is added at the stage's own output time, and the
    // buffer is marked not clear.
    juce::AudioBuffer<float>* delta = nullptr;

    void prepare (const juce::dsp::ProcessSpec& spec);

    // Clears the delay line, the filter states, the level statistics, the
    // breath detector and the gains; keeps the parameters and the analyzer.
    void reset() noexcept;

    // While the stage is out of the signal path and Clean is on, its delay
    // line keeps taking the input, so that it holds real audio when the stage
    // comes back.
    void feedDelayLine (const juce::dsp::AudioBlock<float>& block) noexcept;

    // Brings the stage back into the signal path over the delay line it was
    // fed: everything else starts again from rest and the amount glides in from 0.
    void resumeWithDelayLine() noexcept;

    // Processes in place. The output is always the input delayed by
    // getLatencySamples(), also while the host gives no position.
    void process (const juce::dsp::AudioBlock<float>& block) noexcept;

    // Parameter targets, clamped to 0..1.
    void setAmount (float newAmount) noexcept;
    void setSensitivity (float newSensitivity) noexcept;

    // Latency of the Clean stages that ran before this one in the block.
    void setUpstreamLatency (int samples) noexcept { upstreamLatency = samples; }

    // Host sample position of the block's first input sample, -1 when none.
    void setTimelinePosition (int64_t position) noexcept { timelinePosition = position; }
    int64_t getTimelinePosition() const noexcept { return timelinePosition; }

    void setBreathAnalyzer (const BreathAnalyzer* analyzer) noexcept { breathAnalyzer = analyzer; }
    const BreathAnalyzer* getBreathAnalyzer() const noexcept { return breathAnalyzer; }

    int getLatencySamples() const noexcept { return latency; }

    // Read-outs for the Clean meters.
    float getDepthDb() const noexcept { return depth; }
    bool isMapPathActive() const noexcept { return mapPathActive; }
    int64_t getBlockPosition() const noexcept { return blockPosition; }
    float getPeakWeight() const noexcept { return peakWeight; }

private:
    static constexpr int numBands = 6;
    static constexpr int minimumSlots = 8;
    static constexpr size_t chunkLength = 64;

    // What the level detector takes from the band analysis for one sample.
    struct Frame
    {
        float amount, sensitivity, level;
        std::array<float, numBands - 1> shape; // band envelopes above the lowest
    };

    struct Gains
    {
        float broadband, high;
    };

    // Everything but the delay line.
    void clearState() noexcept;
    void processWithBreathMap (const juce::dsp::AudioBlock<float>& block, bool hasPosition) noexcept;
    void processWithLevelDetector (const juce::dsp::AudioBlock<float>& block) noexcept;
    void replaceInSortedHistory (float oldLevel, float newLevel) noexcept;
    void updateLevelStatistics() noexcept;
    void endBreath (int cooldownLength, int reentryLength) noexcept;
    int readIndex() const noexcept;
    void advanceWriteIndex() noexcept;

    int32_t upstreamLatency = 0;
    double sampleRate = 44100.0;
    int32_t numChannels = 0;
    using BandSplit = CleanSplitChunk<numBands - 1>;
    using OutputSplit = CleanSplitChunk<1>;
    BandSplit bandFilters;
    OutputSplit outputSplit;

    // One chunk of samples per lane group: the input and the delayed signal,
    // and their bands.
    std::vector<dspcore::Float4> inputChunk, delayedChunk;
    std::vector<BandSplit::Bands> bandChunk;
    std::vector<OutputSplit::Bands> lowChunk;
    juce::AudioBuffer<float> delayBuffer;
    int32_t latency = 0;
    int32_t writeIndex = 0;

    std::vector<float> levelHistory;
    std::vector<float> sortedHistory; // levelHistory in ascending order
    int32_t historySize = minimumSlots;
    int32_t historyIndex = 0;
    float noiseLevel = 1.0e-8f;
    float speechLevel = 1.0e-4f;

    std::array<float, numBands> bandEnvelopes {};
    float totalEnvelope = 1.0e-8f;
    float breathScore = 0.0f;
    int32_t silenceCounter = 0;
    int32_t pauseWindow = 0;
    int32_t state = 0;
    int32_t candidateLength = 0;
    std::array<float, minimumSlots> minimumHistory {};
    int32_t minimumSlot = 0;
    int32_t decimationCounter = 0;
    int32_t decimationLength = 1;
    int32_t cooldown = 0;
    int32_t reentryWindow = 0;
    int32_t releaseHold = 0;
    bool latched = false;
    float broadbandGain = 1.0f;
    float highGain = 1.0f;
    float depth = 0.0f;
    int32_t mapHold = 0;
    int32_t hopCounter = 0;
    int32_t hopLength = 1;

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> amount;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> sensitivity;

    const BreathAnalyzer* breathAnalyzer = nullptr;
    int64_t timelinePosition = -1;
    bool mapPathActive = false;
    int64_t blockPosition = -1;
    float peakWeight = 0.0f;

    CleanDeltaWriter deltaWriter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeBreather)
};
