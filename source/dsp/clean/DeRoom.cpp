#include "dsp/clean/DeRoom.h"

#include "analysis/RoomAnalyzer.h"
#include "dsp/clean/CleanStageReentry.h"
#include "dsp/core/BiquadDesign.h"
#include "dsp/core/Glide.h"
#include "dsp/core/Decibels.h"
#include "dsp/core/OnePole.h"
#include "dsp/core/Transpose4.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr std::array<float, 3> roomSplitFrequenciesHz { 250.0f, 1000.0f, 4000.0f };
constexpr double roomSmootherSeconds = 0.05;
constexpr float roomActiveAmount = 0.001f;
constexpr float initialTailMs = 200.0f;
constexpr float maximumTailMs = 400.0f;

// Band-wise suppressor: peak decay length per band relative to the tail, floor
// weights per band, and the lowest band gain the meter shows (-30 dB).
constexpr std::array<float, 4> peakDecayScale { 1.25f, 1.0f, 0.9f, 0.6f };
constexpr std::array<float, 4> floorWeight { 0.5f, 1.0f, 1.0f, 0.75f };
constexpr float peakShare = 0.63f;
constexpr float audibleEnvelope = 3.0e-5f;
constexpr float meterFloorGain = 0.03f;

// Room map: -4.5 dB at full weight and amount, never below 0.6; the weight also
// read 512 samples back; 16384 samples of hold before the gain may rise again.
constexpr float roomMapDepthDb = -4.5f;
constexpr float roomMapFloorGain = 0.6f;
constexpr float mapHoldThreshold = 0.85f;
constexpr float roomMapMinimumWeight = 0.01f;
constexpr int64_t roomMapTrailSamples = 512;
constexpr int32_t roomMapHoldSamples = 16384;

// Smallest fades of a room region, in samples.
constexpr int64_t minimumFadeIn = 2048;
constexpr int64_t minimumFadeOut = 4096;
} // namespace

// |band| summed over the channels, one sum per band. The split's four bands of
// four channels are turned so that each row holds one channel's four bands;
// the channels are then added in their order, as one at a time.
struct DeRoom::BandSums
{
    void add (const SplitBank::Bands& split, int count) noexcept
    {
        static_assert (numBands == 4 && lanes == 4, "one row per band and per channel");
        dspcore::Float4 rows[] { dspcore::abs (split[0]), dspcore::abs (split[1]), dspcore::abs (split[2]),
                                 dspcore::abs (split[3]) };
        dspcore::transpose (rows[0], rows[1], rows[2], rows[3]);
        for (int j = 0; j < count; ++j)
            value = value + rows[j];
    }

    dspcore::Float4 value { 0.0f };
};

// The band tail suppressor's steps for one sample: track() moves each band's
// envelope and its peak, held for 35 ms and then decaying with the tail
// length; target() puts their ratio on the curve; glide() moves the gains
// towards the targets. Only track() and glide() carry state from sample to
// sample, so target(), the costly one, can run over many samples at once.
// The four bands sit side by side in the lanes of a Float4, each lane doing
// one band's steps. The state is taken from the stage when made and handed
// back by store().
class DeRoom::BandSteps
{
public:
    using Table = std::array<float, numBands>;
    using Float4 = dspcore::Float4;
    static_assert (numBands == Float4::lanes, "one lane per band");

    // The bands' envelopes, the shares of their peaks they are measured
    // against, and the curve's targets.
    struct Tracked
    {
        Float4 envelope, shareOfPeak, target;
    };

    BandSteps (const DeRoom& stage, const Table& peakDecay, const Table& bandFloor, const Table& floorRatio, float curvePower, float channelScale) noexcept
        : envelopes (load (stage.bandEnvelopes)),
          peaks (load (stage.bandPeaks)),
          gains (load (stage.bandGains)),
          holds ((float) stage.bandPeakHolds[0], (float) stage.bandPeakHolds[1], (float) stage.bandPeakHolds[2],
                 (float) stage.bandPeakHolds[3]),
          decay (load (peakDecay)),
          floors (load (bandFloor)),
          ratios (load (floorRatio)),
          power (curvePower),
          scale (channelScale),
          attack (stage.envelopeAttack),
          release (stage.envelopeRelease),
          fall (stage.gainFall),
          rise (stage.gainRise),
          holdLength ((float) stage.peakHoldLength)
    {
    }

    Tracked track (const BandSums& sums) noexcept
    {
        using dspcore::select;
        const auto level = sums.value * scale;
        envelopes = envelopes + (level - envelopes) * select (envelopes < level, attack, release);

        // A rising envelope sets the peak and restarts its hold; otherwise the
        // hold counts down (whole numbers, exact in float) and the peak decays
        // once it is out.
        const auto rising = envelopes >= peaks;
        holds = select (rising, holdLength, holds - dspcore::keepWhere (holds > 0.0f, 1.0f));
        const auto decaying = (! rising) & (holds == 0.0f);
        peaks = select (rising, envelopes, peaks);
        peaks = select (decaying, peaks * decay, peaks);
        peaks = dspcore::max (peaks, Float4 (1.0e-8f));

        return { envelopes, peaks * peakShare + 1.0e-12f, Float4 (0.0f) };
    }

    Float4 target (const Tracked& tracked) const noexcept
    {
        using dspcore::select;
        // Below 63 % of the decaying peak the band is tail: pull it down on a curve.
        const auto q = tracked.envelope / tracked.shareOfPeak;
        const auto belowFloor = q < ratios;
        const auto onCurve = (! belowFloor) & (q < 1.0f);
        const auto flat = select (belowFloor, floors, Float4 (1.0f));

        // Only bands between their floor corner and the peak share need the power.
        // The floors are above zero, so q is at least the floor ratio where it is used.
        if (! onCurve.any())
            return flat;

        const auto octaves = dspcore::max (power * dspcore::fastLog2 (dspcore::max (q, ratios)), Float4 (-126.0f));
        const auto curve = dspcore::max (dspcore::fastExp2 (octaves), floors);
        return select (onCurve, curve, flat);
    }

    const Table& glide (const Tracked& tracked) noexcept
    {
        using dspcore::select;
        const auto target = tracked.target;
        gains = gains + (target - gains) * select (target < gains, fall, rise);
        lowest = dspcore::min (lowest, select (tracked.envelope > audibleEnvelope, gains, Float4 (1.0f)));

        gains.store (gainTable.data());
        return gainTable;
    }

    void store (DeRoom& stage) const noexcept
    {
        envelopes.storeUnaligned (stage.bandEnvelopes.data());
        peaks.storeUnaligned (stage.bandPeaks.data());
        gains.storeUnaligned (stage.bandGains.data());
        for (int k = 0; k < numBands; ++k)
            stage.bandPeakHolds[(size_t) k] = (int32_t) holds.get (k);
    }

    float lowestGain() const noexcept
    {
        return std::min (std::min (lowest.get (0), lowest.get (1)), std::min (lowest.get (2), lowest.get (3)));
    }

private:
    static Float4 load (const Table& table) noexcept { return Float4::loadUnaligned (table.data()); }

    Float4 envelopes, peaks, gains, holds;
    Float4 decay, floors, ratios;
    float power;
    Float4 scale, attack, release, fall, rise, holdLength;
    Float4 lowest { 1.0f };
    alignas (16) Table gainTable {};
};

DeRoom::DeRoom() : presence (PresenceShaper::Voicing { { 4.0f, 8.0f, 10.0f, 7.0f }, 10000.0f })
{
    amount.setCurrentAndTargetValue (0.0f);
    tail.setCurrentAndTargetValue (initialTailMs);
}

void DeRoom::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate > 0.0 ? spec.sampleRate : 44100.0;
    numChannels = (int32_t) spec.numChannels;
    const juce::dsp::ProcessSpec filterSpec { sampleRate, spec.maximumBlockSize, spec.numChannels };

    lastAmount = -1.0f;
    lastTail = -1.0f;

    splitFilters.setup (sampleRate, roomSplitFrequenciesHz, juce::MathConstants<float>::sqrt2 * 0.5f,
                        SplitBank::groupsFor (std::min ((int) numChannels, maxSuppressedChannels)));

    delayBuffer.setSize (numChannels, latencySamples + 1);

    const auto rampSteps = (int) std::floor (roomSmootherSeconds * sampleRate);
    amount.reset (rampSteps);
    amount.setCurrentAndTargetValue (0.0f);
    tail.reset (rampSteps);
    tail.setCurrentAndTargetValue (initialTailMs);
    presenceAmount = 0.0f;
    presence.prepare (filterSpec);

    envelopeAttack = (float) dspcore::stepForTime (0.001, sampleRate);
    envelopeRelease = (float) dspcore::stepForTime (0.025, sampleRate);
    gainFall = (float) dspcore::stepForTime (0.02, sampleRate);
    gainRise = (float) dspcore::stepForTime (0.004, sampleRate);
    peakHoldLength = (int32_t) (0.035 * sampleRate);

    toneFilters.prepare (numChannels);
    updateToneFilters (0.0f, initialTailMs);

    reset();
}

void DeRoom::reset() noexcept
{
    delayBuffer.clear();
    writeIndex = 0;
    clearState();

    // Restarted empty, the stage outputs the silence of its cleared line for
    // 2048 samples. The glide of its settings from where they rest is the
    // stage starting up, unheard behind that silence, and runs block by block;
    // once the settings have arrived, later glides follow in stretches.
    glidesInStretches = false;
}

void DeRoom::feedDelayLine (const juce::dsp::AudioBlock<float>& block) noexcept
{
    writeIndex = feedDelayRing (delayBuffer, writeIndex, block);
}

void DeRoom::resumeWithDelayLine() noexcept
{
    clearState();
    glideInFromZero (amount);
    glidesInStretches = true;
}

void DeRoom::clearState() noexcept
{
    splitFilters.reset();
    toneFilters.reset();
    presence.restart();

    bandEnvelopes.fill (0.0f);
    bandPeaks.fill (0.0f);
    bandPeakHolds.fill (0);
    bandGains.fill (1.0f);
    minimumBandGain = 1.0f;
    mapGain = 1.0f;
    mapHold = 0;
    reduction = 0.0f;
}

void DeRoom::setAmount (float newAmount) noexcept { amount.setTargetValue (juce::jlimit (0.0f, 1.0f, newAmount)); }

void DeRoom::setTailMs (float newTailMs) noexcept { tail.setTargetValue (juce::jlimit (30.0f, 400.0f, newTailMs)); }

void DeRoom::setPresence (float newPresence) noexcept { presenceAmount = juce::jlimit (0.0f, 1.0f, newPresence); }

float DeRoom::lookUpRoomRegion (const RoomAnalyzer& analysis, int64_t position) noexcept
{
    if (analysis.status.state.load (std::memory_order_acquire) != AnalysisStatus::ready)
        return 0.0f;

    const auto map = analysis.readMap();
    return map ? lookUpRoomRegion (*map.get(), position) : 0.0f;
}

float DeRoom::lookUpRoomRegion (const RoomMap& map, int64_t position) noexcept
{
    // The last region starting at or before the position (regions are sorted by start).
    const auto after = std::upper_bound (map.regions.begin(), map.regions.end(), position,
                                         [] (int64_t p, const RoomRegion& r) { return p < r.start; });
    if (after == map.regions.begin())
        return 0.0f;

    const auto& region = *(after - 1);
    if (position >= region.end)
        return 0.0f;

    const int64_t length = region.end - region.start;
    int64_t fadeIn = std::max (region.coreStart - region.start, minimumFadeIn);
    int64_t fadeOut = std::max (region.end - region.coreEnd, minimumFadeOut);

    if (length < fadeIn + fadeOut)
    {
        // Share a short region between the two fades in their ratio.
        const float ratio = (float) length / (float) (fadeIn + fadeOut);
        fadeIn = std::max ((int64_t) 1, (int64_t) std::round (ratio * (float) fadeIn));
        fadeOut = length - fadeIn;
    }

    const auto smoothstep = [] (double x) { return (float) (x * x * (3.0 - 2.0 * x)); };

    float fade = 1.0f;
    if (position < region.start + fadeIn)
        fade = smoothstep ((double) (position - region.start) / (double) fadeIn);
    else if (position >= region.end - fadeOut)
        fade = smoothstep ((double) (region.end - position) / (double) fadeOut);

    float weight = 0.0f;
    for (const float band : region.band)
        weight = std::max (weight, fade * band);
    return weight;
}

void DeRoom::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    const auto channels = (size_t) std::min ((int) block.getNumChannels(), (int) numChannels);
    if (channels == 0 || block.getNumSamples() == 0 || delayBuffer.getNumSamples() == 0)
        return;

    deltaWriter.begin (delta, block.getNumSamples());
    const auto stageBlock = block.getSubsetChannelBlock (0, channels);

    // Once the settings have arrived, every glide from then on is followed in stretches.
    if (! isGliding())
        glidesInStretches = true;

    const bool mapReady = roomAnalyzer != nullptr
                          && roomAnalyzer->status.state.load (std::memory_order_acquire) == AnalysisStatus::ready
                          && roomAnalyzer->status.found.load (std::memory_order_acquire) > 0;

    if (mapReady)
    {
        // Without a host position the map cannot be followed; the block still
        // goes through the delay (at a gain returning to unity) so the reported
        // latency stays true and no stale audio is left in the line.
        processWithRoomAnalysis (stageBlock, timelinePosition >= 0);
        return;
    }

    processFallback (stageBlock);
}

void DeRoom::processFallback (const juce::dsp::AudioBlock<float>& block) noexcept
{
    // The lowest band gain over all stretches of the block.
    float lowestBandGain = 1.0f;
    dspcore::forEachGlideStretch ((int) block.getNumSamples(), followsGlide(), [&] (int offset, int length)
    {
        processFallbackStretch (block.getSubBlock ((size_t) offset, (size_t) length), (size_t) offset);
        lowestBandGain = std::min (lowestBandGain, minimumBandGain);
    });
    minimumBandGain = lowestBandGain;

    reduction = amount.getCurrentValue() > roomActiveAmount ? dspcore::gainToDecibels (std::max (minimumBandGain, meterFloorGain)) : 0.0f;
}

void DeRoom::processFallbackStretch (const juce::dsp::AudioBlock<float>& block, size_t offset) noexcept
{
    const auto n = block.getNumSamples();
    const auto channels = (int) block.getNumChannels();

    // Settled smoothers stay where they are: only moving ones are stepped through the stretch.
    if (isGliding())
    {
        for (size_t i = 0; i < n; ++i)
        {
            amount.getNextValue();
            tail.getNextValue();
        }
    }
    const float a = amount.getCurrentValue();
    const float t = tail.getCurrentValue();

    if (std::abs (a - lastAmount) > 0.001f || std::abs (t - lastTail) > 0.5f)
    {
        updateToneFilters (a, t);
        lastAmount = a;
        lastTail = t;
    }

    // The delay, one channel at a time: the read sits right after the write.
    const int lineLength = delayBuffer.getNumSamples();
    const int firstWrite = writeIndex;

    for (int c = 0; c < channels; ++c)
    {
        auto* line = delayBuffer.getWritePointer (c);
        auto* samples = block.getChannelPointer ((size_t) c);
        int w = firstWrite;

        for (size_t i = 0; i < n; ++i)
        {
            line[w] = samples[i];
            w = w + 1 < lineLength ? w + 1 : 0;
            samples[i] = line[w];
        }
    }

    writeIndex = (int) (((size_t) firstWrite + n) % (size_t) lineLength);

    suppressBandTails (block, a, t, offset);

    if (a > roomActiveAmount)
        toneFilters.processSwitchedIn (block);
    else
        toneFilters.switchOut();

    presence.process (block, presenceAmount);
}

void DeRoom::updateToneFilters (float amountValue, float tailMs) noexcept
{
    using namespace dspcore::biquadDesign;
    using dspcore::decibelsToGain;
    const float c = juce::jlimit (0.0f, 1.0f, tailMs / maximumTailMs);
    const float a = amountValue;
    const auto set = [this] (int section, const dspcore::BiquadCoefficients& design)
    {
        if (glidesInStretches)
            toneFilters.retuneCoefficients (section, design);
        else
            toneFilters.setCoefficients (section, design);
    };

    set (0, lowShelf (sampleRate, 350.0, 0.71, decibelsToGain (-(4.0f * c + 2.0f) * a)));
    set (1, peak (sampleRate, 150.0, 1.8, decibelsToGain (-(3.0f * c + 1.0f) * a)));
    set (2, peak (sampleRate, 350.0, 2.0, decibelsToGain (-(2.5f * c + 1.5f) * a)));
    set (3, peak (sampleRate, 700.0, 1.5, decibelsToGain (-(2.0f * c + 1.0f) * a)));
    set (4, highShelf (sampleRate, 4000.0, 0.71, decibelsToGain ((1.5f * c + 0.5f) * a)));
}

void DeRoom::suppressBandTails (const juce::dsp::AudioBlock<float>& block, float amountValue, float tailMs, size_t deltaOffset) noexcept
{
    const auto n = block.getNumSamples();
    if (amountValue <= roomActiveAmount || n == 0)
    {
        minimumBandGain = 1.0f;
        return;
    }

    const double decayLength = juce::jlimit (0.2, 1.0, 0.0024 * (double) tailMs) * sampleRate;
    std::array<float, numBands> peakDecay {};
    for (size_t k = 0; k < (size_t) numBands; ++k)
        peakDecay[k] = (float) dspcore::poleForTime ((double) peakDecayScale[k], decayLength);

    const float floorExponentDb = -(13.0f * amountValue + 3.0f);
    const float curvePower = 1.1f * amountValue + 0.7f;
    std::array<float, numBands> bandFloor {};
    for (size_t k = 0; k < (size_t) numBands; ++k)
    {
        const float db = floorExponentDb * floorWeight[k];
        bandFloor[k] = dspcore::decibelsToGain (db);
    }

    // Channels past the eighth only get the delay.
    const int channels = std::min ((int) block.getNumChannels(), maxSuppressedChannels);

    // Lower than this the curve is under the band's floor, which then is the
    // target: the power is skipped there. The 1e-5 margin keeps the shortcut
    // clear of the corner, far beyond the power's rounding.
    std::array<float, numBands> floorRatio {};
    for (size_t k = 0; k < (size_t) numBands; ++k)
        floorRatio[k] = bandFloor[k] > 0.0f ? (float) (std::pow ((double) bandFloor[k], 1.0 / (double) curvePower) * (1.0 - 1.0e-5)) : 0.0f;

    using Lanes = SplitBank::Vec;
    const int groups = (channels + lanes - 1) / lanes;
    BandSteps steps { *this, peakDecay, bandFloor, floorRatio, curvePower, 1.0f / (float) std::max (1, channels) };

    // Chunks of samples in passes: the split, then the trackers' recursions,
    // then the curve targets, which do not depend on one another and so
    // overlap, then the gains and the output.
    constexpr size_t chunk = 32;
    std::array<std::array<Lanes, chunk>, maxLaneGroups> inputs;
    std::array<std::array<SplitBank::Bands, chunk>, maxLaneGroups> split;
    std::array<BandSteps::Tracked, chunk> tracked;

    for (size_t start = 0; start < n; start += chunk)
    {
        const size_t length = std::min (chunk, n - start);

        for (int group = 0, first = 0; group < groups; ++group, first += lanes)
        {
            const int count = std::min (lanes, channels - first);
            for (size_t i = 0; i < length; ++i)
            {
                float x[lanes] {};
                for (int j = 0; j < count; ++j)
                    x[j] = block.getChannelPointer ((size_t) (first + j))[start + i];
                inputs[(size_t) group][i] = Lanes (x[0], x[1], x[2], x[3]);
            }

            splitFilters.process (group, inputs[(size_t) group].data(), split[(size_t) group].data(), length);
        }

        for (size_t i = 0; i < length; ++i)
        {
            BandSums sums;
            for (int group = 0, first = 0; group < groups; ++group, first += lanes)
                sums.add (split[(size_t) group][i], std::min (lanes, channels - first));

            tracked[i] = steps.track (sums);
        }

        for (size_t i = 0; i < length; ++i)
            tracked[i].target = steps.target (tracked[i]);

        for (size_t i = 0; i < length; ++i)
        {
            const auto& gains = steps.glide (tracked[i]);

            for (int group = 0, first = 0; group < groups; ++group, first += lanes)
            {
                const auto& b = split[(size_t) group][i];
                auto out = Lanes (0.0f);
                auto removed = Lanes (0.0f);
                for (size_t k = 0; k < (size_t) numBands; ++k)
                {
                    out = out + b[k] * gains[k];
                    removed = removed + b[k] * (1.0f - gains[k]);
                }

                alignas (16) float outs[lanes];
                alignas (16) float removals[lanes];
                out.store (outs);
                removed.store (removals);

                for (int j = 0; j < std::min (lanes, channels - first); ++j)
                {
                    block.getChannelPointer ((size_t) (first + j))[start + i] = outs[j];
                    deltaWriter.add (first + j, deltaOffset + start + i, removals[j]);
                }
            }
        }
    }

    steps.store (*this);
    minimumBandGain = steps.lowestGain();
}

void DeRoom::processWithRoomAnalysis (const juce::dsp::AudioBlock<float>& block, bool hasPosition) noexcept
{
    // The map taken once for the block stays whole while it is read.
    const auto map = roomAnalyzer->readMap();

    float lowestMapGain = 1.0f, lowestBandGain = 1.0f;
    dspcore::forEachGlideStretch ((int) block.getNumSamples(), followsGlide(), [&] (int offset, int length)
    {
        const auto stretch = block.getSubBlock ((size_t) offset, (size_t) length);
        lowestMapGain = std::min (lowestMapGain, applyMapGain (stretch, (size_t) offset, hasPosition, map.get()));

        if (hasPosition)
        {
            suppressBandTails (stretch, amount.getCurrentValue(), tail.getCurrentValue(), (size_t) offset);
            lowestBandGain = std::min (lowestBandGain, minimumBandGain);
        }
    });

    if (! hasPosition)
    {
        // Nothing to follow: only the delay and the map gain's return to unity.
        reduction = dspcore::gainToDecibels (lowestMapGain);
        return;
    }

    minimumBandGain = lowestBandGain;
    timelinePosition += (int64_t) block.getNumSamples();
    reduction = dspcore::gainToDecibels (std::min (std::max (minimumBandGain, meterFloorGain), lowestMapGain));
}

float DeRoom::applyMapGain (const juce::dsp::AudioBlock<float>& stretch, size_t offset, bool hasPosition, const RoomMap* map) noexcept
{
    const auto n = stretch.getNumSamples();
    const auto channels = (int) stretch.getNumChannels();
    const auto fall = (float) dspcore::poleForTime (0.08, sampleRate);
    const auto rise = (float) dspcore::poleForTime (0.25, sampleRate);
    const int lineLength = delayBuffer.getNumSamples();
    float* const* line = delayBuffer.getArrayOfWritePointers();

    // The gain, its hold and the line's position in locals, which the stores
    // to the audio cannot alias.
    float gain = mapGain, lowestMapGain = 1.0f;
    int32_t hold = mapHold;
    int write = writeIndex;

    for (size_t i = 0; i < n; ++i)
    {
        const float a = amount.getNextValue();
        tail.getNextValue();

        for (int c = 0; c < channels; ++c)
            line[c][write] = stretch.getChannelPointer ((size_t) c)[i];
        // The line holds 2049 samples, so the sample 2048 behind the write is right after it.
        const int read = write + 1 < lineLength ? write + 1 : 0;

        float e = 0.0f;
        if (hasPosition && map != nullptr)
        {
            // Timeline sample of the sample now leaving the delay.
            const int64_t p = timelinePosition + (int64_t) (offset + i) - latencySamples - upstreamLatency;
            e = std::max (lookUpRoomRegion (*map, p), lookUpRoomRegion (*map, p - roomMapTrailSamples));
        }

        float target = 1.0f;
        if (a > roomActiveAmount && e > roomMapMinimumWeight)
            target = std::max (roomMapFloorGain, dspcore::fastDecibelsToGain (roomMapDepthDb * a * e));

        if (target < mapHoldThreshold)
            hold = roomMapHoldSamples;

        if (target < gain)
        {
            hold = roomMapHoldSamples;
            gain = fall * gain + (1.0f - fall) * target;
        }
        else if (hold > 0)
        {
            --hold;
        }
        else
        {
            gain = rise * gain + (1.0f - rise) * target;
        }
        gain = juce::jlimit (roomMapFloorGain, 1.0f, gain);

        for (int c = 0; c < channels; ++c)
        {
            const float delayed = line[c][read];
            const float out = delayed * gain;
            stretch.getChannelPointer ((size_t) c)[i] = out;
            deltaWriter.add (c, offset + i, delayed - out);
        }

        write = read;
        lowestMapGain = std::min (lowestMapGain, gain);
    }

    mapGain = gain;
    mapHold = hold;
    writeIndex = write;
    return lowestMapGain;
}
