#pragma once

#include "dsp/clean/CleanDeltaWriter.h"
#include "dsp/clean/CleanFilterCascade.h"
#include "dsp/clean/CleanSplitChunk.h"
#include "dsp/clean/PresenceShaper.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cstdint>

struct RoomAnalyzer;
struct RoomMap;

// The Clean stage's de-room: lowers the reverberant room tail between and after
// words behind a fixed 2048-sample delay. With room regions from the room
// analysis a broadband gain follows the analysed room weight along the host
// timeline and a band-wise tail suppressor follows; with none, the suppressor
// runs alone, followed by a tone correction and an optional presence lift.
class DeRoom
{
public:
    DeRoom();

    // Clean's delta buffer, or null when nothing is collected for this block.
    // What the stage removes is added at the stage's own output time, and the
    // buffer is marked not clear.
    juce::AudioBuffer<float>* delta = nullptr;

    static constexpr int latencySamples = 2048;

    void prepare (const juce::dsp::ProcessSpec& spec);

    // Clears the delay line, the filter states, the band tail suppressor and the
    // map gain; keeps the parameters, the tone tuning and the analyzer.
    void reset() noexcept;

    // While the stage is out of the signal path and Clean is on, its delay
    // line keeps taking the input, so that it holds real audio when the stage
    // comes back.
    void feedDelayLine (const juce::dsp::AudioBlock<float>& block) noexcept;

    // Brings the stage back into the signal path over the delay line it was
    // fed: everything else starts again from rest and the amount glides in from 0.
    void resumeWithDelayLine() noexcept;

    // Processes in place. The output is always the input delayed by 2048
    // samples, also while the host gives no position. While the amount or the
    // tail glides, the tone filters and the tail suppressor follow them in
    // stretches of at most dspcore::maxGlideSubBlock samples.
    void process (const juce::dsp::AudioBlock<float>& block) noexcept;

    // Parameter targets, clamped to their ranges.
    void setAmount (float newAmount) noexcept;
    void setTailMs (float newTailMs) noexcept;
    void setPresence (float newPresence) noexcept;

    // Latency of the Clean stages that ran before this one in the block.
    void setUpstreamLatency (int samples) noexcept { upstreamLatency = samples; }

    // Host sample position of the block's first input sample, -1 when none.
    void setTimelinePosition (int64_t position) noexcept { timelinePosition = position; }
    int64_t getTimelinePosition() const noexcept { return timelinePosition; }

    void setRoomAnalyzer (const RoomAnalyzer* analyzer) noexcept { roomAnalyzer = analyzer; }

    int getLatencySamples() const noexcept { return latencySamples; }
    float getReductionDb() const noexcept { return reduction; }
    float getMapGain() const noexcept { return mapGain; }
    float getMinimumBandGain() const noexcept { return minimumBandGain; }
    const std::array<float, 4>& getPresenceBoostsDb() const noexcept { return presence.getBoostsDb(); }

    // Room weight (>= 0) at a timeline sample: the largest of the region's band
    // values, faded in over at least 2048 and out over at least 4096 samples.
    static float lookUpRoomRegion (const RoomAnalyzer& analysis, int64_t position) noexcept;
    static float lookUpRoomRegion (const RoomMap& map, int64_t position) noexcept;

private:
    static constexpr int numBands = 4;
    static constexpr int maxSuppressedChannels = 8;

    struct BandSums;
    class BandSteps;

    // Everything but the delay line.
    void clearState() noexcept;
    bool isGliding() const noexcept { return amount.isSmoothing() || tail.isSmoothing(); }
    bool followsGlide() const noexcept { return glidesInStretches && isGliding(); }
    void processFallback (const juce::dsp::AudioBlock<float>& block) noexcept;
    void processFallbackStretch (const juce::dsp::AudioBlock<float>& stretch, size_t offset) noexcept;
    void processWithRoomAnalysis (const juce::dsp::AudioBlock<float>& block, bool hasPosition) noexcept;
    // The map gain over a stretch starting at sample `offset` of the block;
    // returns the stretch's lowest map gain.
    float applyMapGain (const juce::dsp::AudioBlock<float>& stretch, size_t offset, bool hasPosition, const RoomMap* map) noexcept;
    // The tail suppressor over a block that starts at sample deltaOffset of
    // the one the delta was taken for.
    void suppressBandTails (const juce::dsp::AudioBlock<float>& block, float amountValue, float tailMs, size_t deltaOffset) noexcept;
    void updateToneFilters (float amountValue, float tailMs) noexcept;

    double sampleRate = 44100.0;
    int32_t numChannels = 2;
    CleanFilterCascade<5> toneFilters;
    float lastAmount = -1.0f;
    float lastTail = -1.0f;
    using SplitBank = CleanSplitChunk<numBands - 1>;
    static constexpr int lanes = (int) SplitBank::lanes;
    static constexpr int maxLaneGroups = (maxSuppressedChannels + lanes - 1) / lanes;
    SplitBank splitFilters;
    std::array<float, numBands> bandEnvelopes {};
    std::array<float, numBands> bandPeaks {};
    std::array<int32_t, numBands> bandPeakHolds {};
    std::array<float, numBands> bandGains { 1.0f, 1.0f, 1.0f, 1.0f };
    float envelopeAttack = 0.0f;
    float envelopeRelease = 0.0f;
    float minimumBandGain = 1.0f;
    float gainFall = 0.0f;
    float gainRise = 0.0f;
    int32_t peakHoldLength = 0;

    // One delay line for both ways of working, so switching between them never
    // replays old audio.
    juce::AudioBuffer<float> delayBuffer;
    int32_t writeIndex = 0;

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> amount;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> tail;
    float presenceAmount = 0.0f;
    PresenceShaper presence;
    float reduction = 0.0f;
    const RoomAnalyzer* roomAnalyzer = nullptr;
    int64_t timelinePosition = -1;
    int32_t upstreamLatency = 0;
    float mapGain = 1.0f;
    int32_t mapHold = 0;

    // Whether a glide of amount or tail is followed in stretches, with the
    // tone filters retuned in the running filter (see reset()).
    bool glidesInStretches = false;

    CleanDeltaWriter deltaWriter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeRoom)
};
