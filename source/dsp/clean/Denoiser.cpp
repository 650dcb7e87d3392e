#include "dsp/clean/Denoiser.h"

#include "analysis/NoiseAnalyzer.h"
#include "dsp/clean/CleanStageReentry.h"
#include "dsp/core/BiquadDesign.h"
#include "dsp/core/Decibels.h"
#include "dsp/core/OnePole.h"
#include "dsp/core/Transpose4.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numeric>
#include <tuple>
#include <utility>

namespace
{
constexpr std::array<float, 5> splitFrequenciesHz { 80.0f, 300.0f, 1200.0f, 3500.0f, 9000.0f };

// Per band (lowest first): own-path release multiplier and floor offset (dB).
constexpr std::array<float, 6> releaseMultiplier { 8.0f, 6.0f, 5.0f, 4.0f, 3.0f, 2.5f };
constexpr std::array<float, 6> floorOffsetDb { 3.0f, 2.5f, 2.0f, 1.5f, 1.5f, 1.5f };

// Per tracker lane (band, lowest first; the two lanes past the bands weigh
// nothing): cut weight (dB) and the share of the cut that presence gives back
// near speech level.
alignas (16) constexpr std::array<float, 8> laneCutWeightDb { 4.0f, 5.0f, 6.0f, 5.0f, 6.0f, 8.0f, 0.0f, 0.0f };
alignas (16) constexpr std::array<float, 8> lanePresenceWeight { 0.0f, 0.0f, 0.4f, 0.7f, 0.4f, 0.1f, 0.0f, 0.0f };

// Lowest profile-path gain per band: -10, -12, -16, -14, -18 and -20 dB.
const std::array<float, 6> profileFloor { 0.31622776f, 0.25118864f, 0.15848932f, 0.19952623f, 0.12589254f, 0.1f };

// Weights of the band gains in the reported reduction (they sum to 1).
constexpr std::array<float, 6> reductionWeight { 0.04f, 0.08f, 0.14f, 0.24f, 0.26f, 0.24f };

constexpr float activeAmount = 0.001f;
constexpr float minimumOwnGain = 0.1f;
constexpr float frameSeconds = 0.05999999865889549f; // 60 ms sub-windows of the minimum tracker
constexpr double latencySeconds = 0.025;
constexpr double smootherSeconds = 0.03;
constexpr float humMaxHarmonicHz = 500.0f;
constexpr float humMaxRateShare = 0.45f;
constexpr float humRebuildHz = 0.5f;

float weightedReductionDb (const std::array<float, 6>& gains)
{
    float sum = 0.0f;
    for (size_t k = 0; k < gains.size(); ++k)
        sum += reductionWeight[k] * gains[k];
    return dspcore::gainToDecibels (sum);
}
} // namespace

Denoiser::Denoiser() : presence (PresenceShaper::Voicing { { 3.0f, 8.0f, 10.0f, 7.0f }, 11000.0f })
{
    amount.setCurrentAndTargetValue (0.0f);
    smoothingMs.setCurrentAndTargetValue (40.0f);
    resetProfileState();
}

void Denoiser::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate > 0.0 ? spec.sampleRate : 44100.0;
    numChannels = (int32_t) spec.numChannels;
    frameSize = std::max (1, (int32_t) (sampleRate * (double) frameSeconds));

    const juce::dsp::ProcessSpec filterSpec { sampleRate, spec.maximumBlockSize, spec.numChannels };
    const int groups = (numChannels + channelsPerGroup - 1) / channelsPerGroup;
    bandSplit.setup (sampleRate, splitFrequenciesHz, juce::MathConstants<float>::sqrt2 * 0.5f, groups);
    chunkSamples.assign ((size_t) (groups * chunkLength), Lanes (0.0f));
    chunkBands.resize ((size_t) (groups * chunkLength));
    chunkResidual.assign ((size_t) (numChannels * chunkLength), 0.0f);

    latencySamples = (int32_t) (latencySeconds * sampleRate);
    delayLine.setSize (numChannels, latencySamples + 1);
    humResidualLine.setSize (numChannels, latencySamples + 1);

    ownAttack = (float) dspcore::poleForTime (0.006, sampleRate);
    ownFall = (float) dspcore::poleForTime (0.08, sampleRate);
    ownRise = (float) dspcore::poleForTime (0.03, sampleRate);

    const auto rampSteps = (int) std::floor (smootherSeconds * sampleRate);
    amount.reset (rampSteps);
    amount.setCurrentAndTargetValue (0.0f);
    smoothingMs.reset (rampSteps);
    smoothingMs.setCurrentAndTargetValue (40.0f);

    presence.prepare (filterSpec);

    // Notch coefficients depend on the rate: have them rebuilt on the next block.
    humNotchCount = 0;
    humF0 = -1.0f;
    humAmount = -1.0f;

    reset();
}

void Denoiser::reset() noexcept
{
    delayLine.clear();
    writeIndex = 0;
    clearState();
}

void Denoiser::feedDelayLine (const juce::dsp::AudioBlock<float>& block) noexcept
{
    // The notches are out with the stage, so what the line takes is the input itself.
    writeIndex = feedDelayRing (delayLine, writeIndex, block);
}

void Denoiser::resumeWithDelayLine() noexcept
{
    clearState();
    glideInFromZero (amount);
}

void Denoiser::clearState() noexcept
{
    bandSplit.reset();
    humResidualLine.clear();

    bands.fill (DenoiseBand {});
    trackers = Trackers {};
    for (auto& notches : humNotches)
        notches.reset();

    presence.restart();
    reductionDb = 0.0f;
    resetProfileState();
}

void Denoiser::resetProfileState() noexcept
{
    profileEnv.fill (1.0e-10f);
    profileGain.fill (1.0f);
}

void Denoiser::setAmount (float newAmount) noexcept { amount.setTargetValue (juce::jlimit (0.0f, 1.0f, newAmount)); }

void Denoiser::setSmoothingMs (float newSmoothingMs) noexcept
{
    smoothingMs.setTargetValue (juce::jlimit (10.0f, 150.0f, newSmoothingMs));
}

void Denoiser::setPresence (float newPresence) noexcept { presenceAmount = juce::jlimit (0.0f, 1.0f, newPresence); }

bool Denoiser::profileReady() const noexcept
{
    return noiseAnalyzer != nullptr && noiseAnalyzer->status.state.load (std::memory_order_acquire) == AnalysisStatus::ready
           && noiseAnalyzer->status.found.load (std::memory_order_acquire) > 0;
}

void Denoiser::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    const int channels = std::min ((int) block.getNumChannels(), (int) numChannels);
    const auto n = block.getNumSamples();
    if (channels == 0 || n == 0 || delayLine.getNumSamples() == 0)
        return;

    deltaWriter.begin (delta, n);
    updateHumNotches();

    auto shapedBlock = block.getSubsetChannelBlock (0, (size_t) channels);

    if (profileReady())
    {
        // Without a host position the analysis cannot be followed: the block is
        // only notched and delayed, so the reported latency stays true.
        const bool hasPosition = timelinePosition >= 0;
        processProfilePath (block, channels, hasPosition);
        if (hasPosition)
            presence.process (shapedBlock, presenceAmount);
        return;
    }

    processOwnPath (block, channels);
    presence.process (shapedBlock, presenceAmount);
}

void Denoiser::updateHumNotches() noexcept
{
    // The hum of the published result, copied while the result is held.
    analysedHumHz = 0.0f;
    analysedHumDb.fill (0.0f);
    if (noiseAnalyzer != nullptr && noiseAnalyzer->status.state.load (std::memory_order_acquire) == AnalysisStatus::ready)
    {
        if (const auto map = noiseAnalyzer->readMap())
        {
            analysedHumHz = map->humHz;
            static_assert (sizeof (map->humHarmonicDb) == sizeof (analysedHumDb), "one level per notch");
            std::copy (std::begin (map->humHarmonicDb), std::end (map->humHarmonicDb), analysedHumDb.begin());
        }
    }

    tuneHumNotches();
}

void Denoiser::tuneHumNotches() noexcept
{
    const float f0 = analysedHumHz;
    const float a = amount.getCurrentValue();

    // The depth follows the amount wherever it moved, a stretch at a time while it glides.
    if (! (std::abs (f0 - humF0) > humRebuildHz || a != humAmount))
        return;

    humF0 = f0;
    humAmount = a;

    static constexpr float notchQPerHz = 0.25f;
    static constexpr float maxNotchDepthDb = 22.0f;
    static constexpr float notchDepthOffsetDb = 4.0f;

    std::array<float, maxHumNotches> frequencies {};
    int count = 0;

    if (f0 > 0.0f && a > 0.01f)
    {
        for (int h = 1; h <= maxHumNotches; ++h)
        {
            const float fh = (float) h * f0;
            if (fh > humMaxHarmonicHz || fh > humMaxRateShare * (float) sampleRate)
                break;

            const float harmonicDb = analysedHumDb[(size_t) h - 1];
            if (! (harmonicDb > 0.0f))
                continue;

            const float q = juce::jlimit (10.0f, 60.0f, notchQPerHz * fh);
            const float gain = dspcore::decibelsToGain (-std::min (maxNotchDepthDb, harmonicDb + notchDepthOffsetDb) * a);
            const auto design = dspcore::biquadDesign::peak (sampleRate, fh, q, gain);
            for (auto& notches : humNotches)
                notches.section (count).setCoefficients (design);
            frequencies[(size_t) count++] = fh;
        }
    }

    // Notches that only changed their depth keep their states; a new set of
    // frequencies starts from rest.
    const bool sameFrequencies = count == humNotchCount && frequencies == humNotchHz;
    humNotchCount = count;
    humNotchHz = frequencies;

    for (auto& notches : humNotches)
        notches.setActiveSections (humNotchCount);

    if (! sameFrequencies)
        for (auto& notches : humNotches)
            notches.reset();
}

float Denoiser::runHumNotches (int channel, float x) noexcept
{
    // Only the first two channels carry the notches.
    if (channel >= (int) humNotches.size() || humNotchCount == 0)
        return x;

    auto& notches = humNotches[(size_t) channel];
    const auto y = notches.processSample (x);
    if (std::isfinite (y))
        return y;

    notches.reset();
    return 0.0f;
}

void Denoiser::exchangeDelayed (const juce::dsp::AudioBlock<float>& block, int channels, size_t start, int count) noexcept
{
    const int length = delayLine.getNumSamples();
    auto* const* delay = delayLine.getArrayOfWritePointers();
    auto* const* residual = humResidualLine.getArrayOfWritePointers();

    for (int slot = 0; slot < count; ++slot)
    {
        const int readIndex = writeIndex + 1 < length ? writeIndex + 1 : 0; // latencySamples behind the write

        // One channel's notched input and delayed sample.
        const auto exchange = [&] (int c)
        {
            const float raw = block.getChannelPointer ((size_t) c)[start + (size_t) slot];
            const float x = runHumNotches (c, raw);
            delay[c][writeIndex] = x;
            residual[c][writeIndex] = raw - x;
            chunkResidual[(size_t) (c * chunkLength + slot)] = residual[c][readIndex];
            return std::pair { x, delay[c][readIndex] };
        };

        // Lanes past the block's channels run on silence.
        for (int first = 0, group = 0; first < channels; first += channelsPerGroup, ++group)
        {
            const int inGroup = std::min (channelsPerGroup, channels - first);
            auto& samples = chunkSamples[(size_t) (group * chunkLength + slot)];
            // Assembled from the values in registers: loading the register whole
            // from lanes just stored one by one would stall on store forwarding.
            static_assert (channelsPerGroup == 2);
            const auto [x0, y0] = exchange (first);
            const auto [x1, y1] = inGroup > 1 ? exchange (first + 1) : std::pair { 0.0f, 0.0f };
            samples = Lanes (x0, x1, y0, y1);
        }

        writeIndex = writeIndex + 1 < length ? writeIndex + 1 : 0;
    }
}

void Denoiser::splitSlots (int channels, const int* slots, int count) noexcept
{
    for (int first = 0, group = 0; first < channels; first += channelsPerGroup, ++group)
        bandSplit.process (group, chunkSamples.data() + group * chunkLength, chunkBands.data() + group * chunkLength, slots, count);

    for (int j = 0; j < count; ++j)
    {
        const int slot = slots[j];
        auto& levels = chunkLevels[(size_t) slot];
        levels.fill (0.0f);

        for (int first = 0, group = 0; first < channels; first += channelsPerGroup, ++group)
            addBandMagnitudes (chunkBands[(size_t) (group * chunkLength + slot)], std::min (channelsPerGroup, channels - first), levels);

        for (auto& level : levels)
            level /= (float) channels;
    }
}

void Denoiser::addBandMagnitudes (const SplitBank::Bands& split, int count, TrackerValues& levels) noexcept
{
    using dspcore::Float4;
    static_assert (lanes == 4 && numBands == 6 && trackerLanes == 8);

    // Turned so that each channel's bands lie in two rows, band per lane,
    // like levels; the channels are added in the same order as one by one.
    Float4 low[] { abs (split[0]), abs (split[1]), abs (split[2]), abs (split[3]) };
    Float4 high[] { abs (split[4]), abs (split[5]), Float4 (0.0f), Float4 (0.0f) };
    dspcore::transpose (low[0], low[1], low[2], low[3]);
    dspcore::transpose (high[0], high[1], high[2], high[3]);

    auto sumLow = Float4::load (levels.data());
    auto sumHigh = Float4::load (levels.data() + 4);
    for (int j = 0; j < count; ++j)
    {
        sumLow = sumLow + low[j];
        sumHigh = sumHigh + high[j];
    }
    sumLow.store (levels.data());
    sumHigh.store (levels.data() + 4);
}

void Denoiser::writeOutput (const juce::dsp::AudioBlock<float>& block, int channels, size_t i, int slot, const BandValues& gains) noexcept
{
    for (int first = 0, group = 0; first < channels; first += channelsPerGroup, ++group)
    {
        const int count = std::min (channelsPerGroup, channels - first);
        const auto index = (size_t) (group * chunkLength + slot);
        const auto& split = chunkBands[index];
        auto sum = Lanes (0.0f);
        for (size_t k = 0; k < (size_t) numBands; ++k)
            sum = sum + split[k] * gains[k];

        alignas (16) float out[lanes];
        alignas (16) float removed[lanes];
        sum.store (out);
        (chunkSamples[index] - sum).store (removed);

        for (int j = 0; j < count; ++j)
        {
            const int c = first + j;
            block.getChannelPointer ((size_t) c)[i] = out[channelsPerGroup + j];
            deltaWriter.add (c, i, removed[channelsPerGroup + j] + chunkResidual[(size_t) (c * chunkLength + slot)]);
        }
    }
}

void Denoiser::writeDelayedUnchanged (const juce::dsp::AudioBlock<float>& block, int channels, size_t i, int slot) noexcept
{
    for (int c = 0; c < channels; ++c)
    {
        const auto& samples = chunkSamples[(size_t) (c / channelsPerGroup * chunkLength + slot)];
        block.getChannelPointer ((size_t) c)[i] = samples.get ((size_t) (channelsPerGroup + c % channelsPerGroup));
        deltaWriter.add (c, i, chunkResidual[(size_t) (c * chunkLength + slot)]);
    }
}

Denoiser::Trackers::Trackers()
{
    levelEnv.fill (1.0e-8f);
    gain.fill (1.0f);
    floorDb.fill (-60.0f);
    trust.fill (0.0f);
    runningMinLevel.fill (1.0e30f);
    fullCutBelow.fill (0.0f);
    noCutAbove.fill (0.0f);
}

void Denoiser::endFrame (int k) noexcept
{
    auto& band = bands[(size_t) k];
    const auto kk = (size_t) k;

    // levelToDb is monotonic, so the dB of the frame's lowest level is the
    // lowest dB of the frame.
    band.historyDb[(size_t) band.historyIndex] = dspcore::gainToDecibels (trackers.runningMinLevel[kk]);
    band.historyIndex = (band.historyIndex + 1) % DenoiseBand::historyLength;
    trackers.runningMinLevel[kk] = 1.0e30f;
    band.historyFilled = std::min (band.historyFilled + 1, DenoiseBand::historyLength);

    // Unfilled slots still hold their initial -60 dB and take part in the minimum.
    const float lo = *std::min_element (band.historyDb.begin(), band.historyDb.end());
    const float hi = *std::max_element (band.historyDb.begin(), band.historyDb.begin() + band.historyFilled);
    trackers.floorDb[kk] = juce::jlimit (-80.0f, -15.0f, lo + floorOffsetDb[kk]);

    const float spread = band.historyFilled < 3 ? 12.0f : hi - lo;
    band.confidence = juce::jlimit (0.35f, 1.0f, 1.0f - (spread - 3.0f) / 12.9f);
    trackers.trust[kk] = juce::jlimit (0.0f, 1.0f, (float) band.historyFilled / 3.0f) * band.confidence;
}

void Denoiser::updateThresholds (float range) noexcept
{
    // A margin of 0.01 dB keeps the shortcut clear of the curve's corners: the
    // float dB value of a level is far closer than that to the exact one.
    static constexpr double marginDb = 0.01;
    const auto level = [] (double db) { return dspcore::decibelsToGain ((float) db); };

    for (size_t k = 0; k < (size_t) numBands; ++k)
    {
        trackers.fullCutBelow[k] = level ((double) trackers.floorDb[k] - 12.0 - marginDb);
        trackers.noCutAbove[k] = level ((double) trackers.floorDb[k] + (double) range + marginDb);
    }

    trackers.inverseCurveWidth = 1.0f / (range + 12.0f);
    trackers.inversePresenceRange = 1.0f / (range + 1.0e-8f);
    trackers.thresholdsRange = range;
}

// Counts a sample into the tracker frame, ends the frame when it is full and
// keeps the expansion thresholds up to date for amount a; returns the
// expansion range in dB.
float Denoiser::advanceFrame (float a) noexcept
{
    auto& tr = trackers;

    if (++tr.sampleCounter >= frameSize)
    {
        tr.sampleCounter = 0;
        for (int k = 0; k < numBands; ++k)
            endFrame (k);
        tr.thresholdsRange = -1.0f;
    }

    // Expansion curve: the full cut 12 dB under the floor, none from R dB above it.
    const float range = (1.0f - a) * 6.0f + 8.0f;
    if (range != tr.thresholdsRange)
        updateThresholds (range);

    return range;
}

// Inlined into the chunk loop: as a call per sample it paid for its prologue
// and for setting up its constant registers every time. The bands go four at
// a time, each lane doing one band's steps.
forcedinline void Denoiser::trackBands (float a, const TrackerValues& levels, const TrackerValues& release) noexcept
{
    using dspcore::Float4;
    static constexpr int quads = trackerLanes / Float4::lanes;
    const auto at = [] (const TrackerValues& values, int h) { return Float4::load (values.data() + Float4::lanes * h); };
    const auto put = [] (TrackerValues& values, int h, Float4 x) { x.store (values.data() + Float4::lanes * h); };
    auto& tr = trackers;

    // The envelopes and the frame minimums.
    for (int h = 0; h < quads; ++h)
    {
        const auto level = at (levels, h), env = at (tr.levelEnv, h);
        const auto c = dspcore::select (level > env, Float4 (ownAttack), at (release, h));
        const auto next = dspcore::max (c * env + (1.0f - c) * level, Float4 (1.0e-10f));
        put (tr.levelEnv, h, next);
        put (tr.runningMinLevel, h, dspcore::min (at (tr.runningMinLevel, h), next));
    }

    const float range = advanceFrame (a);

    for (int h = 0; h < quads; ++h)
    {
        const auto env = at (tr.levelEnv, h);
        const auto cut = a * Float4::load (laneCutWeightDb.data() + Float4::lanes * h);
        const auto full = env < at (tr.fullCutBelow, h);
        const auto onCurve = (! full) & (env <= at (tr.noCutAbove, h));

        // The curve is worked out in every lane, which costs less than the
        // branch mispredictions of skipping it where no lane is on it.
        const auto l = dspcore::fastGainToDecibels (env) - at (tr.floorDb, h);
        const auto x = (l + 12.0f) * tr.inverseCurveWidth;
        const auto smooth = x * x * (3.0f - 2.0f * x);
        const auto rising = dspcore::keepWhere (l < range, (1.0f - smooth) * cut);
        auto curve = dspcore::select (l <= -12.0f, cut, rising);

        // Presence gives part of the cut back towards speech level (a weight of 0 multiplies by 1).
        const auto share = dspcore::clamp (l * tr.inversePresenceRange, Float4 (0.0f), Float4 (1.0f));
        curve = curve * (1.0f - Float4::load (lanePresenceWeight.data() + Float4::lanes * h) * share);
        const auto t = dspcore::select (onCurve, curve, dspcore::keepWhere (full, cut));

        const auto u = dspcore::min (at (tr.trust, h) * t, cut);
        const auto target = dspcore::fastDecibelsToGain (-u);

        const auto gain = at (tr.gain, h);
        const auto g = dspcore::select (target < gain, Float4 (ownFall), Float4 (ownRise));
        put (tr.gain, h, dspcore::max (g * gain + (1.0f - g) * target, Float4 (minimumOwnGain)));
    }
}

void Denoiser::processOwnPath (const juce::dsp::AudioBlock<float>& block, int channels) noexcept
{
    const auto n = block.getNumSamples();
    alignas (16) TrackerValues release {};
    float releaseSmoothingMs = -1.0f;

    for (size_t start = 0; start < n; start += (size_t) chunkLength)
    {
        const int length = (int) std::min ((size_t) chunkLength, n - start);
        std::array<float, chunkLength> amounts, smoothings;

        if (amount.isSmoothing())
            tuneHumNotches();

        // Below activeAmount the stage is a pure delay: trackers, gains and
        // split filters keep their state.
        const auto active = [&] (int slot) { return ! (amounts[(size_t) slot] < activeAmount); };

        std::array<int, chunkLength> activeSlots;
        int activeCount = 0;

        for (int slot = 0; slot < length; ++slot)
        {
            amounts[(size_t) slot] = amount.getNextValue();
            smoothings[(size_t) slot] = smoothingMs.getNextValue();
            if (active (slot))
                activeSlots[(size_t) activeCount++] = slot;
        }

        exchangeDelayed (block, channels, start, length);
        splitSlots (channels, activeSlots.data(), activeCount);

        for (int slot = 0; slot < length; ++slot)
        {
            if (const float s = smoothings[(size_t) slot]; s != releaseSmoothingMs)
            {
                // The release follows the smoothing control, scaled per band.
                releaseSmoothingMs = s;
                for (size_t k = 0; k < (size_t) numBands; ++k)
                    release[k] = (float) dspcore::poleForTime ((double) s * 0.001 * (double) releaseMultiplier[k], sampleRate);
            }

            if (active (slot))
            {
                trackBands (amounts[(size_t) slot], chunkLevels[(size_t) slot], release);
                std::memcpy (chunkGains[(size_t) slot].data(), trackers.gain.data(), sizeof (BandValues)); // copy_n made a call
            }
        }

        for (int slot = 0; slot < length; ++slot)
        {
            if (active (slot))
                writeOutput (block, channels, start + (size_t) slot, slot, chunkGains[(size_t) slot]);
            else
                writeDelayedUnchanged (block, channels, start + (size_t) slot, slot);
        }
    }

    BandValues gains {};
    std::copy_n (trackers.gain.begin(), numBands, gains.begin());
    reductionDb = weightedReductionDb (gains);
}

void Denoiser::processProfilePath (const juce::dsp::AudioBlock<float>& block, int channels, bool hasPosition) noexcept
{
    const auto n = block.getNumSamples();

    BandValues noiseLevel {};
    {
        const auto map = noiseAnalyzer->readMap();
        for (size_t k = 0; k < (size_t) numBands; ++k)
            noiseLevel[k] = dspcore::decibelsToGain (map ? map->floorDb[k] : -100.0f);
    }

    const auto envAttack = (float) dspcore::poleForTime (0.005, sampleRate);
    const auto envRelease = (float) dspcore::poleForTime (0.03, sampleRate);
    const auto gainFall = (float) dspcore::poleForTime (0.08, sampleRate);
    const auto gainRise = (float) dspcore::poleForTime (0.008, sampleRate);

    float blockMinimumDb = 0.0f;
    std::array<int, chunkLength> allSlots;
    std::iota (allSlots.begin(), allSlots.end(), 0);

    for (size_t start = 0; start < n; start += (size_t) chunkLength)
    {
        const int length = (int) std::min ((size_t) chunkLength, n - start);
        std::array<float, chunkLength> amounts;
        std::array<bool, chunkLength> applied;

        if (amount.isSmoothing())
            tuneHumNotches();

        for (int slot = 0; slot < length; ++slot)
        {
            amounts[(size_t) slot] = amount.getNextValue();
            smoothingMs.getNextValue();
        }

        exchangeDelayed (block, channels, start, length);

        // The split keeps running so it is settled when the gains take over.
        splitSlots (channels, allSlots.data(), length);

        for (int slot = 0; slot < length; ++slot)
        {
            const float a = amounts[(size_t) slot];
            const auto& levels = chunkLevels[(size_t) slot];

            for (size_t k = 0; k < (size_t) numBands; ++k)
            {
                const float c = levels[k] > profileEnv[k] ? envAttack : envRelease;
                profileEnv[k] = std::max (1.0e-10f, c * profileEnv[k] + (1.0f - c) * levels[k]);
            }

            applied[(size_t) slot] = hasPosition && a > activeAmount;

            if (applied[(size_t) slot])
            {
                for (size_t k = 0; k < (size_t) numBands; ++k)
                {
                    // Subtractive rule: the closer the band is to the analysed noise, the lower its gain.
                    const float rho = noiseLevel[k] / (profileEnv[k] + 1.0e-10f);
                    const float g = std::max (1.0f - rho * rho, profileFloor[k]);
                    const float target = 1.0f - (1.0f - g) * a;
                    const float kappa = profileGain[k] > target ? gainFall : gainRise;
                    profileGain[k] = std::max (profileFloor[k], (1.0f - kappa) * target + kappa * profileGain[k]);
                }

                chunkGains[(size_t) slot] = profileGain;
                blockMinimumDb = std::min (blockMinimumDb, weightedReductionDb (profileGain));
            }
            else
            {
                for (auto& g : profileGain)
                    g = gainRise * g + (1.0f - gainRise);
            }
        }

        for (int slot = 0; slot < length; ++slot)
        {
            if (applied[(size_t) slot])
                writeOutput (block, channels, start + (size_t) slot, slot, chunkGains[(size_t) slot]);
            else
                writeDelayedUnchanged (block, channels, start + (size_t) slot, slot);
        }
    }

    if (hasPosition)
        timelinePosition += (int64_t) n;

    reductionDb = blockMinimumDb;
}
