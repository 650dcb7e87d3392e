#include "dsp/dynamics/Dynamics.h"
#include "dsp/dynamics/DynamicsMath.h"
#include "dsp/core/Decibels.h"
#include "dsp/core/Float4.h"
#include "dsp/core/Tanh.h"
#include "dsp/core/OnePole.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace
{
constexpr double decibelsPerOctave = 6.0205999132796239; // 20 log10 2

// The static curve with its terms that are constant over a block worked out
// once, so the sample loop does no division: the knee's slope / (2 knee) is
// one factor, which keeps a division off the peak follower's per-sample chain.
struct GainCurve
{
    GainCurve (float thresholdDb, float ratio, float knee) noexcept
        : threshold (thresholdDb), halfKnee (0.5f * knee), slope (1.0f / ratio - 1.0f), kneeScale (slope / (2.0f * knee))
    {
    }

    float operator() (float level) const noexcept
    {
        if (level <= threshold - halfKnee)
            return 0.0f;

        const auto over = level - threshold;
        if (over > halfKnee)
            return slope * over;

        return (halfKnee + over) * (halfKnee + over) * kneeScale;
    }

    float threshold, halfKnee, slope, kneeScale;
};

// In place: each detector level plus push becomes its target reduction, 0 at
// or below -90 dB. Four at a time with every curve segment worked out and the
// right one chosen, the same operations as GainCurve.
void levelTargets (const GainCurve& curve, float push, float* values, int n) noexcept
{
    const auto kneeStart = curve.threshold - curve.halfKnee;
    const auto target = [&] (auto value)
    {
        using T = decltype (value);
        const auto level = value + T (push);
        const auto over = level - T (curve.threshold);
        const auto line = T (curve.slope) * over;
        const auto t = T (curve.halfKnee) + over;
        const auto knee = (t * t) * T (curve.kneeScale);
        const auto reduction = dspcore::select (over > T (curve.halfKnee), line, knee);
        return dspcore::keepWhere ((level > T (kneeStart)) & (level > T (-90.0f)), reduction);
    };

    int i = 0;
    for (; i + 4 <= n; i += 4)
        target (dspcore::Float4::loadUnaligned (values + i)).storeUnaligned (values + i);
    for (; i < n; ++i)
        values[i] = target (values[i]);
}

// The level detector's three filters of one or two channels side by side in
// the low lanes (the others run on silence), with the same operations as one
// channel's; process () gives the larger mean square.
struct LevelDetectorLanes
{
    using Float4 = dspcore::Float4;

    LevelDetectorLanes (float lowPassCoefficient, float band90Coefficient, float average) noexcept
        : lowPassStep (lowPassCoefficient), band90Step (band90Coefficient), squareWeight (1.0f - average),
          averageWeight (average)
    {
    }

    float process (Float4 x) noexcept
    {
        lowPass = lowPass + lowPassStep * (x - lowPass);
        band90 = band90 + band90Step * (lowPass - band90);
        const auto v = 0.28f * (lowPass - band90) + 0.72f * x;
        meanSquare = (squareWeight * v) * v + averageWeight * meanSquare;
        return dspcore::max (meanSquare.get (0), meanSquare.get (1));
    }

    Float4 lowPassStep, band90Step, squareWeight, averageWeight;
    Float4 lowPass, band90, meanSquare;
};

// One or two channels' samples i in lanes 0 and 1, the other lanes 0.
inline dspcore::Float4 channelPairAt (const float* left, const float* right, int i, bool stereo) noexcept
{
    return { left[i], stereo ? right[i] : 0.0f, 0.0f, 0.0f };
}

inline bool anyLane (bool value) noexcept { return value; }
inline bool anyLane (dspcore::Mask4 mask) noexcept { return mask.any(); }

// Runs step (T, i) for each group of four samples as Float4, then for the tail one float at a time.
template <typename Step>
inline void inGroupsOfFour (int n, Step&& step) noexcept
{
    int i = 0;
    for (; i + 4 <= n; i += 4)
        step (dspcore::Float4(), i);
    for (; i < n; ++i)
        step (0.0f, i);
}

template <typename T>
inline T loadAt (const float* p) noexcept
{
    if constexpr (std::is_same_v<T, float>)
        return *p;
    else
        return T::loadUnaligned (p);
}

inline void storeAt (float* p, float value) noexcept { *p = value; }
inline void storeAt (float* p, dspcore::Float4 value) noexcept { value.storeUnaligned (p); }

// The largest |x| of n samples, and the sum of a[i] + b[i] in double. Each
// keeps four running values over interleaved samples, so that four chains
// overlap instead of one waiting on each step of the other.
float largestAbsolute (const float* x, int n) noexcept
{
    float largest[4] = {};
    int i = 0;
    for (; i + 4 <= n; i += 4)
        for (int j = 0; j < 4; ++j)
            largest[j] = std::max (largest[j], std::abs (x[i + j]));
    for (; i < n; ++i)
        largest[0] = std::max (largest[0], std::abs (x[i]));
    return std::max (std::max (largest[0], largest[1]), std::max (largest[2], largest[3]));
}

double sumOfReductions (const float* a, const float* b, int n) noexcept
{
    double sums[4] = {};
    int i = 0;
    for (; i + 4 <= n; i += 4)
        for (int j = 0; j < 4; ++j)
            sums[j] += (double) (a[i + j] + b[i + j]);
    for (; i < n; ++i)
        sums[0] += (double) (a[i] + b[i]);
    return (sums[0] + sums[1]) + (sums[2] + sums[3]);
}

// Runs a detector a batch of samples ahead of the follower that reads it, so
// the two sample-serial chains overlap. convert (from, to) turns a detected
// batch into what the follower reads, before the follower reaches it. The
// batches start at multiples of batchLength, a multiple of four, so the
// four-at-a-time conversions cover the same samples as over the whole chunk.
template <typename Detect, typename Convert, typename Follow>
inline void detectAheadOfFollower (int n, Detect&& detect, Convert&& convert, Follow&& follow) noexcept
{
    static constexpr int batchLength = 32;

    auto from = 0, to = std::min (batchLength, n);
    for (int i = from; i < to; ++i)
        detect (i);
    convert (from, to);

    while (from < n)
    {
        const auto next = std::min (to + batchLength, n);
        const auto length = to - from, ahead = next - to;
        const auto both = std::min (length, ahead);

        for (int i = 0; i < both; ++i)
        {
            detect (to + i);
            follow (from + i);
        }
        for (int i = both; i < ahead; ++i)
            detect (to + i);
        for (int i = both; i < length; ++i)
            follow (from + i);

        if (ahead > 0)
            convert (to, next);
        from = to;
        to = next;
    }
}
} // namespace

float dynamicsGainCurve (float level, float threshold, float ratio, float knee) noexcept
{
    return GainCurve (threshold, ratio, knee) (level);
}

float Dynamics::snapPeakRatio (float ratio) noexcept
{
    if (ratio < 6.0f) return 4.0f;
    if (ratio < 10.0f) return 8.0f;
    if (ratio < 16.0f) return 12.0f;
    return 20.0f;
}

void Dynamics::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate > 0.0 ? spec.sampleRate : 44100.0;
    numChannels = std::max (1, (int) spec.numChannels);
    maximumBlock = std::max (1, (int) spec.maximumBlockSize);

    sideChainDesign = dspcore::biquadDesign::highPass (sampleRate, sideChainHighPassHz, 0.707);
    sideChainHighPass.assign ((size_t) numChannels, {});
    for (auto& filter : sideChainHighPass)
        filter.setCoefficients (sideChainDesign);

    peakEmphasisStates.assign ((size_t) numChannels, 0.0f);
    levelLowPassStates.assign ((size_t) numChannels, 0.0f);
    level90States.assign ((size_t) numChannels, 0.0f);
    levelMeanSquares.assign ((size_t) numChannels, 0.0f);

    peakEmphasisCoefficient = (float) dspcore::stepForFrequency (peakEmphasisHz, sampleRate);
    level4200Coefficient = peakEmphasisCoefficient;
    level90Coefficient = (float) dspcore::stepForFrequency (level90Hz, sampleRate);

    peakReduction = levelReduction = 0.0f;
    peakHold = 0;
    peakHoldLength = std::max (1, (int) (0.0008 * sampleRate)); // 0.8 ms
    lastPeakTarget = 0.0f;
    levelSustain = 0.0f;

    dryBuffer.setSize (numChannels, maximumBlock, false, true, false);
    mixTrace.assign ((size_t) maximumBlock, 1.0f);

    peakAmountGlide.setLength (amountGlideSeconds, sampleRate);
    levelAmountGlide.setLength (amountGlideSeconds, sampleRate);
    peakPresence.setLength (presenceSeconds, sampleRate);
    levelPresence.setLength (presenceSeconds, sampleRate);
    levelShaping.setLength (presenceSeconds, sampleRate);
    amountsSet = false;
    levelShapingSet = false;
    settlingFromPrepare = true;

    const auto resetSmoother = [this] (juce::SmoothedValue<float>& smoother, double seconds, float value)
    {
        smoother.reset (sampleRate, seconds);
        smoother.setCurrentAndTargetValue (value);
    };

    resetSmoother (peakThresholdSmoothed, 0.05, -18.0f);
    resetSmoother (peakRatioSmoothed, 0.05, 8.0f);
    resetSmoother (peakAttackSmoothed, 0.05, 0.08f);
    resetSmoother (peakReleaseSmoothed, 0.05, 120.0f);
    resetSmoother (levelThresholdSmoothed, 0.05, -20.0f);
    resetSmoother (levelRatioSmoothed, 0.05, 3.5f);
    resetSmoother (levelAttackSmoothed, 0.05, 10.0f);
    resetSmoother (levelReleaseSmoothed, 0.05, 1500.0f);
    resetSmoother (mixSmoothed, 0.02, 1.0f);
    resetSmoother (peakPushSmoothed, 0.05, 0.0f);
    resetSmoother (levelPushSmoothed, 0.05, 0.0f);

    peakMeter = levelMeter = averageMeter = 0.0f;
    inputLevel = -100.0f;
    writeMeterOutputs();
    averageReductionOut = 0.0f;
}

void Dynamics::setParameters (int newStyle, bool newPeakOn, bool newLevelOn, float newPeakAmount,
                              float newLevelAmount, float mix, float newPeakRatio, float newLevelRatio,
                              float peakAttackMs, float peakReleaseMs, float levelAttackMs, float levelReleaseMs,
                              bool newPeakFirst) noexcept
{
    const auto shapingTargets = [this]
    {
        return std::array<float, 7> { peakThresholdSmoothed.getTargetValue(), peakRatioSmoothed.getTargetValue(),
                                      levelThresholdSmoothed.getTargetValue(), levelRatioSmoothed.getTargetValue(),
                                      peakPushSmoothed.getTargetValue(), levelPushSmoothed.getTargetValue(),
                                      mixSmoothed.getTargetValue() };
    };
    const auto targetsBefore = shapingTargets();
    const auto firstSet = ! amountsSet;

    style = juce::jlimit (0, 2, newStyle);
    peakFirst = newPeakFirst;
    peakOn = newPeakOn;
    levelOn = newLevelOn;
    peakAmount = juce::jlimit (0.0f, 1.0f, newPeakAmount);
    levelAmount = juce::jlimit (0.0f, 1.0f, newLevelAmount);
    peakRatio = snapPeakRatio (newPeakRatio);
    levelRatio = clampLevelRatio (newLevelRatio);
    updateStyleTargets();

    const auto peakPresent = peakOn && peakAmount > 0.001f ? 1.0f : 0.0f;
    const auto levelPresent = levelOn && levelAmount > 0.001f ? 1.0f : 0.0f;
    if (! amountsSet)
    {
        peakAmountGlide.snapTo (peakAmount);
        levelAmountGlide.snapTo (levelAmount);
        peakPresence.snapTo (peakPresent);
        levelPresence.snapTo (levelPresent);
        amountsSet = true;
    }
    else
    {
        peakAmountGlide.setTarget (peakAmount);
        levelAmountGlide.setTarget (levelAmount);
        peakPresence.setTarget (peakPresent);
        levelPresence.setTarget (levelPresent);
    }

    mixSmoothed.setTargetValue (juce::jlimit (0.0f, 1.0f, mix));
    peakAttackSmoothed.setTargetValue (juce::jlimit (0.02f, 0.8f, peakAttackMs));
    peakReleaseSmoothed.setTargetValue (juce::jlimit (50.0f, 1100.0f, peakReleaseMs));
    levelAttackSmoothed.setTargetValue (juce::jlimit (8.0f, 80.0f, levelAttackMs));
    levelReleaseSmoothed.setTargetValue (juce::jlimit (500.0f, 6000.0f, levelReleaseMs));

    // A setting that moves after the first ones ends the settling from the prepare.
    if (! firstSet && shapingTargets() != targetsBefore)
        settlingFromPrepare = false;
}

void Dynamics::updateStyleTargets() noexcept
{
    const auto p = peakAmount;
    const auto l = levelAmount;
    float peakPush = 0.0f, levelPush = 0.0f, peakThreshold = 0.0f, levelThreshold = 0.0f;

    switch (style)
    {
        case styleLow:
            peakPush = 4.5f * p;
            levelPush = 2.5f * l;
            peakThreshold = -13.0f - 9.0f * p;
            levelThreshold = -18.0f - 10.0f * l;
            break;
        case styleHot:
            peakPush = 8.0f * p + 1.0f;
            levelPush = 4.5f * l + 0.5f;
            peakThreshold = -10.0f - 15.0f * p;
            levelThreshold = -14.0f - 16.0f * l;
            break;
        default:
            peakPush = 6.0f * p + 0.5f;
            levelPush = 3.5f * l;
            peakThreshold = -12.0f - 12.0f * p;
            levelThreshold = -16.0f - 14.0f * l;
            break;
    }

    peakPushSmoothed.setTargetValue (peakPush);
    levelPushSmoothed.setTargetValue (levelPush);
    peakThresholdSmoothed.setTargetValue (peakThreshold);
    levelThresholdSmoothed.setTargetValue (levelThreshold);
    peakRatioSmoothed.setTargetValue (peakRatio);
    levelRatioSmoothed.setTargetValue (levelRatio);
}

void Dynamics::writeMeterOutputs() noexcept
{
    peakReductionOut = juce::jlimit (-30.0f, 0.0f, peakMeter);
    levelReductionOut = juce::jlimit (-30.0f, 0.0f, levelMeter);
    inputLevelOut = juce::jlimit (-100.0f, 0.0f, inputLevel);
    totalReductionOut = juce::jlimit (-30.0f, 0.0f, peakMeter + levelMeter);
}

bool Dynamics::anythingGliding() const noexcept
{
    return peakThresholdSmoothed.isSmoothing() || peakRatioSmoothed.isSmoothing() || peakPushSmoothed.isSmoothing()
           || levelThresholdSmoothed.isSmoothing() || levelRatioSmoothed.isSmoothing() || levelPushSmoothed.isSmoothing()
           || peakAmountGlide.isGliding() || levelAmountGlide.isGliding() || peakPresence.isGliding()
           || levelPresence.isGliding() || levelShaping.isGliding();
}

bool Dynamics::stretchesNeeded() const noexcept
{
    if (! settlingFromPrepare)
        return anythingGliding();

    return peakAmountGlide.isGliding() || levelAmountGlide.isGliding() || peakPresence.isGliding()
           || levelPresence.isGliding();
}

void Dynamics::takeStretchValues (int length) noexcept
{
    k.peakThreshold = peakThresholdSmoothed.getCurrentValue();
    k.peakRatio = peakRatioSmoothed.getCurrentValue();
    k.levelThreshold = levelThresholdSmoothed.getCurrentValue();
    k.levelRatio = levelRatioSmoothed.getCurrentValue();
    k.peakPush = peakPushSmoothed.getCurrentValue();
    k.peakPushDriveGain = dspcore::decibelsToGain (0.11f * k.peakPush);
    k.levelPush = levelPushSmoothed.getCurrentValue();

    for (auto* smoother : { &peakThresholdSmoothed, &peakRatioSmoothed, &levelThresholdSmoothed, &levelRatioSmoothed,
                            &peakPushSmoothed, &levelPushSmoothed })
        smoother->skip (length);

    const auto p = peakAmountGlide.getCurrent();
    const auto l = levelAmountGlide.getCurrent();
    peakAmountGlide.advance (length);
    levelAmountGlide.advance (length);

    k.peakKnee = style == styleHot ? (1.0f - p) * 1.05f + 0.75f : (1.0f - p) * 1.75f + 1.25f;
    k.levelKnee = (1.0f - l) * 6.0f + 9.0f;
    k.peakDrive = juce::jlimit (0.0f, 0.24f, k.peakPush * 0.012f + p * 0.13f);
    k.levelDrive = juce::jlimit (0.0f, 0.1f, l * 0.055f + k.levelPush * 0.006f);

    const auto shaping = k.levelDrive > 0.001f ? 1.0f : 0.0f;
    if (levelShapingSet && ! settlingFromPrepare)
        levelShaping.setTarget (shaping);
    else
        levelShaping.snapTo (shaping);
    levelShapingSet = true;
}

void Dynamics::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    const auto n = (int) block.getNumSamples();
    const auto c = std::min ((int) block.getNumChannels(), numChannels);
    const auto rate = (float) sampleRate;

    // A stage runs while it is present or fading.
    k.peakActive = peakPresence.getCurrent() > 0.0f || peakPresence.isGliding();
    k.levelActive = levelPresence.getCurrent() > 0.0f || levelPresence.isGliding();

    if (! k.peakActive && ! k.levelActive)
    {
        const auto blockSeconds = n / sampleRate;
        const auto a = (float) dspcore::poleForInterval (blockSeconds, 0.045);
        const auto b = (float) dspcore::poleForInterval (blockSeconds, 0.005);
        peakReduction *= a;
        levelReduction *= a;
        peakMeter *= b;
        levelMeter *= b;
        inputLevel = b * inputLevel - (1.0f - b) * 100.0f;
        writeMeterOutputs();
        return;
    }

    if (n <= 0)
        return;

    // Times are taken once per block, at its start.
    const auto peakAttackMs = peakAttackSmoothed.getCurrentValue();
    const auto peakReleaseMs = peakReleaseSmoothed.getCurrentValue();
    const auto levelAttackMs = levelAttackSmoothed.getCurrentValue();
    const auto levelReleaseMs = levelReleaseSmoothed.getCurrentValue();

    for (auto* smoother : { &peakAttackSmoothed, &peakReleaseSmoothed, &levelAttackSmoothed, &levelReleaseSmoothed })
        smoother->skip (n);

    const auto poleForMs = [rate] (float ms) { return (float) dspcore::poleForTime (std::max (ms, 0.01f) * 0.001, rate); };

    k.peakAttack = poleForMs (peakAttackMs);
    k.peakReleaseFast = poleForMs (std::max (0.75f * peakReleaseMs, 50.0f));
    k.peakReleaseSlow = poleForMs (2.0f * peakReleaseMs);
    k.levelAttack = poleForMs (levelAttackMs);
    k.levelRelease = poleForMs (levelReleaseMs);
    k.levelReleaseFast = poleForMs (std::max (0.08f * levelReleaseMs, 60.0f));
    k.levelReleaseSlow = poleForMs (5.0f * levelReleaseMs);
    k.decay = (float) dspcore::poleForTime (0.1, rate);
    k.levelMeanSquare = (float) dspcore::poleForTime (0.085, rate);
    k.sustainStep = 1.0f / (2.0f * rate);

    // The mix: one value for the block while it holds, one per sample while it glides.
    const auto mixGliding = mixSmoothed.isSmoothing() && ! settlingFromPrepare;
    const auto mix = mixSmoothed.getCurrentValue();
    const auto useDry = (mix < 0.999f || mixGliding) && c <= dryBuffer.getNumChannels() && n <= dryBuffer.getNumSamples();
    if (useDry && mixGliding)
        for (int i = 0; i < n; ++i)
            mixTrace[(size_t) i] = mixSmoothed.getNextValue();
    else
        mixSmoothed.skip (n);

    std::array<float*, maximumChannels> channels {};
    const auto used = std::min (c, (int) channels.size());
    for (int ch = 0; ch < used; ++ch)
        channels[(size_t) ch] = block.getChannelPointer ((size_t) ch);

    if (useDry)
        for (int ch = 0; ch < used; ++ch)
            dryBuffer.copyFrom (ch, 0, channels[(size_t) ch], n);

    float inputPeak = 0.0f;
    double reductionSum = 0.0;

    k.lowestPeak = 0.0f;
    k.lowestLevel = 0.0f;

    // While anything glides the block runs in stretches of at most 32
    // samples, each with its own thresholds, ratios, pushes, knees and drives.
    dspcore::forEachGlideStretch (n, stretchesNeeded(), [&] (int offset, int length)
    {
        takeStretchValues (length);

        for (int start = offset; start < offset + length; start += chunkLength)
        {
            const auto chunkSamples = std::min (chunkLength, offset + length - start);
            std::array<float*, maximumChannels> chunk {};
            for (int ch = 0; ch < used; ++ch)
                chunk[(size_t) ch] = channels[(size_t) ch] + start;

            if (used == 1)
                processChunk<1> (chunk.data(), used, chunkSamples, inputPeak, reductionSum);
            else if (used == 2)
                processChunk<2> (chunk.data(), used, chunkSamples, inputPeak, reductionSum);
            else
                processChunk<0> (chunk.data(), used, chunkSamples, inputPeak, reductionSum);
        }
    });

    for (auto& filter : sideChainHighPass)
        filter.flushTinyState();

    if (useDry)
    {
        for (int ch = 0; ch < used; ++ch)
        {
            auto* wet = channels[(size_t) ch];
            const auto* dry = dryBuffer.getReadPointer (ch);
            if (mixGliding)
            {
                for (int i = 0; i < n; ++i)
                    wet[i] = (1.0f - mixTrace[(size_t) i]) * dry[i] + mixTrace[(size_t) i] * wet[i];
            }
            else
            {
                for (int i = 0; i < n; ++i)
                    wet[i] = (1.0f - mix) * dry[i] + mix * wet[i];
            }
        }
    }

    const auto blockMs = (float) n * 1000.0f / rate;
    const auto q = (float) dspcore::poleForInterval (blockMs, 30.0);
    peakMeter = q * peakMeter + (1.0f - q) * std::min (k.lowestPeak, 0.0f);
    levelMeter = q * levelMeter + (1.0f - q) * std::min (k.lowestLevel, 0.0f);

    const auto u = dspcore::gainToDecibels (inputPeak, -100.0f);
    inputLevel = u > inputLevel ? u : (1.0f - q) * u + q * inputLevel;

    const auto w = (float) dspcore::poleForInterval (blockMs, 120.0);
    averageMeter = w * averageMeter + (1.0f - w) * (float) (reductionSum / n);

    writeMeterOutputs();
    averageReductionOut = juce::jlimit (-30.0f, 0.0f, averageMeter);

    if (settlingFromPrepare && ! anythingGliding() && ! mixSmoothed.isSmoothing())
        settlingFromPrepare = false;
}

void Dynamics::keepStageInput (const float* const* channels, int count, int n) noexcept
{
    jassert (n <= dspcore::maxGlideSubBlock);
    for (int ch = 0; ch < count; ++ch)
        std::copy (channels[ch], channels[ch] + n, stageInput.begin() + ch * dspcore::maxGlideSubBlock);
}

void Dynamics::blendWithStageInput (dspcore::LinearGlide& presence, float* const* channels, int count, int n) noexcept
{
    std::array<float, dspcore::maxGlideSubBlock> weights;
    for (int i = 0; i < n; ++i)
        weights[(size_t) i] = presence.next();

    for (int ch = 0; ch < count; ++ch)
    {
        const auto* input = stageInput.data() + ch * dspcore::maxGlideSubBlock;
        auto* out = channels[ch];
        for (int i = 0; i < n; ++i)
            out[i] = input[i] + (out[i] - input[i]) * weights[(size_t) i];
    }
}

// Each stage runs over a chunk in three passes: the detector of every sample,
// then the gain follower (the only part that must go sample by sample), then
// the gain and saturation. Both stages depend on each other only through the
// signal, so this computes what a sample-by-sample interleave would, while the
// dB conversions and tanh of different samples overlap instead of waiting on
// each other.
template <int channelCount>
void Dynamics::processChunk (float* const* channels, int count, int n, float& inputPeak,
                             double& reductionSum) noexcept
{
    for (int ch = 0; ch < count; ++ch)
        inputPeak = std::max (inputPeak, largestAbsolute (channels[ch], n));

    if (peakFirst)
    {
        runPeakStage<channelCount> (channels, count, n);
        runLevelStage<channelCount> (channels, count, n);
    }
    else
    {
        runLevelStage<channelCount> (channels, count, n);
        runPeakStage<channelCount> (channels, count, n);
    }

    reductionSum += sumOfReductions (peakTrace.data(), levelTrace.data(), n);
}

template <int channelCount>
void Dynamics::runPeakStage (float* const* channels, int count, int n) noexcept
{
    // A stage that has faded out within the block stops there.
    if (! k.peakActive || ! (peakPresence.getCurrent() > 0.0f || peakPresence.isGliding()))
    {
        for (int i = 0; i < n; ++i)
            peakTrace[(size_t) i] = (peakReduction *= k.decay);
        peakHold = 0;
        return;
    }

    const auto fading = peakPresence.isGliding();
    if (fading)
        keepStageInput (channels, count, n);

    detectAndFollowPeaks<channelCount> (channels, count, n);
    applyPeakGain (channels, count, n);

    if (fading)
        blendWithStageInput (peakPresence, channels, count, n);
}

template <int channelCount>
void Dynamics::runLevelStage (float* const* channels, int count, int n) noexcept
{
    if (! k.levelActive || ! (levelPresence.getCurrent() > 0.0f || levelPresence.isGliding()))
    {
        for (int i = 0; i < n; ++i)
            levelTrace[(size_t) i] = (levelReduction *= k.decay);

        // The drive's fade advances only while the stage runs; a stage that
        // faded out first leaves it at its end, or it would glide for ever.
        levelShaping.snapTo (levelShaping.getTarget());
        return;
    }

    const auto fading = levelPresence.isGliding();
    if (fading)
        keepStageInput (channels, count, n);

    detectAndFollowLevels<channelCount> (channels, count, n);
    applyLevelGain (channels, count, n);

    if (fading)
        blendWithStageInput (levelPresence, channels, count, n);
}

// Peak detector and gain follower. The detector (the side chain high-passed,
// with a 4.2 kHz emphasis, in dB) and the follower (attack, a short hold, and
// a release that slows with depth) are each a chain that waits on its
// previous sample. They run in one loop, the detector a batch ahead of the
// follower, so the two chains overlap; between batches the detector levels
// become dB four at a time.
template <int channelCount>
void Dynamics::detectAndFollowPeaks (const float* const* channels, int count, int n) noexcept
{
    static constexpr size_t capacity = channelCount > 0 ? (size_t) channelCount : maximumChannels;
    count = channelCount > 0 ? channelCount : count;

    // The push is added here rather than on the follower's sample-to-sample
    // chain; the sum is formed in the same order either way.
    const auto push = k.peakPush;
    auto toDecibels = [&] (int from, int to) noexcept
    {
        dynamicsmath::levelsToDecibels (detectorDb.data() + from, to - from, decibelsPerOctave, -96.0f);
        for (int i = from; i < to; ++i)
            detectorDb[(size_t) i] += push;
    };

    const GainCurve curve (k.peakThreshold, k.peakRatio, k.peakKnee);
    const auto hot = style == styleHot;
    static constexpr float fullReleaseSlowingDb = 10.0f; // the depth at which the release is all slow
    const auto releaseSpread = (k.peakReleaseSlow - k.peakReleaseFast) / fullReleaseSlowingDb;
    auto r = peakReduction, lastTarget = lastPeakTarget, lowest = k.lowestPeak;
    auto hold = peakHold;

    auto follow = [&] (int i) noexcept
    {
        const auto sum = detectorDb[(size_t) i] + 0.42f * r;
        auto target = sum > -90.0f ? curve (sum) : 0.0f;

        if (hot && target < -0.01f)
            target *= 1.0f + 0.18f * juce::jlimit (0.0f, 1.0f, (-target - 3.0f) / 10.0f);

        if (r > target)
        {
            r = (1.0f - k.peakAttack) * target + k.peakAttack * r;
            hold = peakHoldLength;
            lastTarget = target;
        }
        else if (hold < 1)
        {
            // The release step (1 - c) target + c r, with c = (1 - w) fast + w slow,
            // regrouped as (target + fast d) + w (spread d) with d = r - target,
            // so that the weight w, which waits on r, enters only at the last
            // multiply; w's scale 1/10 dB rides on the spread, off that chain.
            const auto depth = std::min (std::abs (r), fullReleaseSlowingDb);
            const auto d = r - target;
            r = (target + k.peakReleaseFast * d) + depth * (releaseSpread * d);
        }
        else
        {
            if (target < lastTarget)
            {
                r = (1.0f - k.peakAttack) * target + k.peakAttack * r;
                lastTarget = target;
            }
            --hold;
        }

        peakTrace[(size_t) i] = r;
        lowest = std::min (lowest, r);
    };

    if constexpr (channelCount == 1 || channelCount == 2)
    {
        // A mono block leaves lane 1 (channel 1, if prepared) untouched: it
        // runs from silence here and is not stored back.
        using dspcore::Float4;
        const auto used = Float4 (1.0f, channelCount == 2 ? 1.0f : 0.0f, 0.0f, 0.0f) != Float4 (0.0f);
        const auto state = [used] (float left, float right) { return dspcore::keepWhere (used, Float4 (left, right, 0.0f, 0.0f)); };
        const auto& second = sideChainHighPass[channelCount == 2 ? 1 : 0];
        dspcore::BiquadSection<Float4> pair;
        pair.setCoefficients (sideChainDesign);
        pair.s1 = state (sideChainHighPass[0].s1, second.s1);
        pair.s2 = state (sideChainHighPass[0].s2, second.s2);
        Float4 emphasis (peakEmphasisStates[0], channelCount == 2 ? peakEmphasisStates[1] : 0.0f, 0.0f, 0.0f);
        const Float4 coefficient (peakEmphasisCoefficient);

        const auto* left = channels[0];
        const auto* right = channels[count - 1];
        auto detect = [&] (int i) noexcept
        {
            const auto x = channelPairAt (left, right, i, channelCount == 2);
            // The side chain's biquad (transposed direct form II) and the emphasis of each channel, in its lane.
            const auto y = pair.processSample (x);
            emphasis = emphasis + coefficient * (y - emphasis);
            const auto emphasised = dspcore::abs (y + 0.22f * (y - emphasis));
            detectorDb[(size_t) i] = dspcore::max (emphasised.get (0), emphasised.get (1));
        };

        detectAheadOfFollower (n, detect, toDecibels, follow);

        for (int c = 0; c < count; ++c)
        {
            sideChainHighPass[(size_t) c].s1 = pair.s1.get (c);
            sideChainHighPass[(size_t) c].s2 = pair.s2.get (c);
            peakEmphasisStates[(size_t) c] = emphasis.get (c);
        }
    }
    else
    {
        std::array<dspcore::BiquadSection<float>, capacity> highPass;
        std::array<float, capacity> emphasis {};
        for (size_t c = 0; c < (size_t) count; ++c)
        {
            highPass[c] = sideChainHighPass[c];
            emphasis[c] = peakEmphasisStates[c];
        }

        const auto coefficient = peakEmphasisCoefficient;
        auto detect = [&] (int i) noexcept
        {
            float detector = 0.0f;
            for (size_t c = 0; c < (size_t) count; ++c)
            {
                const auto x = channels[c][i];
                const auto y = highPass[c].processSample (x);
                emphasis[c] += coefficient * (y - emphasis[c]);
                detector = std::max (detector, std::abs (y + 0.22f * (y - emphasis[c])));
            }
            detectorDb[(size_t) i] = detector;
        };

        detectAheadOfFollower (n, detect, toDecibels, follow);

        for (size_t c = 0; c < (size_t) count; ++c)
        {
            sideChainHighPass[c] = highPass[c];
            peakEmphasisStates[c] = emphasis[c];
        }
    }

    peakReduction = r;
    lastPeakTarget = lastTarget;
    peakHold = hold;
    k.lowestPeak = lowest;
}

// Peak gain, with a drive into tanh that grows with the reduction: the
// signal times s g plus a small bias u goes through tanh, tanh u is taken off
// so silence stays silent, and a make-up brings small signals back to about
// g. Four samples at a time; the factors of a sample are shared by every
// channel.
void Dynamics::applyPeakGain (float* const* channels, int count, int n) noexcept
{
    const auto drive = k.peakDrive > 0.001f ? k.peakDrive : 0.0f;
    const auto pushGain = k.peakPushDriveGain;
    static constexpr float fullDriveDb = 12.0f; // the reduction at which the whole drive applies

    inGroupsOfFour (n, [&] (auto lanes, int i) noexcept
    {
        using T = decltype (lanes);
        using dspcore::min, dspcore::abs;
        const auto r = loadAt<T> (peakTrace.data() + i);
        const auto g = dspcore::fastDecibelsToGain (r);
        const auto d = min (abs (r) * T (1.0f / fullDriveDb), T (1.0f)) * T (drive);
        const auto driven = d > T (0.001f);

        if (! anyLane (driven))
        {
            for (int ch = 0; ch < count; ++ch)
                storeAt (channels[ch] + i, g * loadAt<T> (channels[ch] + i));
            return;
        }

        const auto s = (T (7.0f) * d + T (1.0f)) * T (pushGain);
        const auto u = T (0.025f) * d; // d <= 0.24, so u <= 0.006
        const auto scale = dspcore::select (driven, s * g, g);
        const auto bias = dspcore::keepWhere (driven, u);
        const auto offset = dspcore::fastTanh (u);
        const auto makeUp = (T (1.0f) + T (0.65f) * d) / s;

        for (int ch = 0; ch < count; ++ch)
        {
            const auto x = scale * loadAt<T> (channels[ch] + i);
            const auto shaped = (dspcore::fastTanh (x + bias) - offset) * makeUp;
            storeAt (channels[ch] + i, dspcore::select (driven, shaped, x));
        }
    });
}

// Level detector and gain follower. The detector (a 90 Hz..4.2 kHz weighted
// mean square of the loudest channel, in dB: the level of its root, half the
// dB per octave) and the follower (attack, and a release that speeds up with
// depth and slows down the longer the reduction has been sustained) are each
// a chain that waits on its previous sample. They run in one loop, the
// detector a batch ahead of the follower, so the two chains overlap; between
// batches the detector levels become dB and then targets four at a time.
template <int channelCount>
void Dynamics::detectAndFollowLevels (const float* const* channels, int count, int n) noexcept
{
    static constexpr size_t capacity = channelCount > 0 ? (size_t) channelCount : maximumChannels;
    count = channelCount > 0 ? channelCount : count;

    const GainCurve curve (k.levelThreshold, k.levelRatio, k.levelKnee);
    auto toTargets = [&] (int from, int to) noexcept
    {
        dynamicsmath::levelsToDecibels (detectorDb.data() + from, to - from, 0.5 * decibelsPerOctave, -96.0f);
        levelTargets (curve, k.levelPush, detectorDb.data() + from, to - from);
    };

    static constexpr float fullReleaseFastDb = 6.0f; // the depth at which the release is all fast
    auto r = levelReduction, sustain = levelSustain, lowest = k.lowestLevel;
    auto follow = [&] (int i) noexcept
    {
        const auto target = detectorDb[(size_t) i];

        // Both steps are worked out and one chosen, so a change between attack
        // and release costs no mispredicted branch. The release coefficient,
        // ((1 - w) release + w fast) (1 - sustain) + sustain slow, is regrouped
        // as base + w spread, and the release step target + (base + w spread) d
        // with d = r - target as (target + base d) + w (spread d), so that the
        // weight w, which waits on r, enters only at the last multiply; w's
        // scale 1/6 dB rides on the spread, off that chain.
        const auto attacked = (1.0f - k.levelAttack) * target + k.levelAttack * r;
        const auto base = k.levelRelease * (1.0f - sustain) + sustain * k.levelReleaseSlow;
        const auto spread = (k.levelReleaseFast - k.levelRelease) * (1.0f - sustain) * (1.0f / fullReleaseFastDb);
        const auto depth = std::min (std::abs (r), fullReleaseFastDb);
        const auto d = r - target;
        const auto released = (target + base * d) + depth * (spread * d);
        const auto attacking = target < r;

        r = attacking ? attacked : released;
        sustain = attacking ? std::min (1.0f, sustain + k.sustainStep)
                            : std::max (0.0f, sustain - 0.3f * k.sustainStep);

        levelTrace[(size_t) i] = r;
        lowest = std::min (lowest, r);
    };

    if constexpr (channelCount == 1 || channelCount == 2)
    {
        const auto state = [count] (const std::vector<float>& values)
        { return dspcore::Float4 (values[0], count > 1 ? values[1] : 0.0f, 0.0f, 0.0f); };
        LevelDetectorLanes lanes (level4200Coefficient, level90Coefficient, k.levelMeanSquare);
        lanes.lowPass = state (levelLowPassStates);
        lanes.band90 = state (level90States);
        lanes.meanSquare = state (levelMeanSquares);

        const auto* left = channels[0];
        const auto* right = channels[count - 1];
        auto detect = [&] (int i) noexcept { detectorDb[(size_t) i] = lanes.process (channelPairAt (left, right, i, channelCount == 2)); };

        detectAheadOfFollower (n, detect, toTargets, follow);

        const auto keep = [count] (dspcore::Float4 lanesState, std::vector<float>& values)
        {
            for (int c = 0; c < count; ++c)
                values[(size_t) c] = lanesState.get (c);
        };
        keep (lanes.lowPass, levelLowPassStates);
        keep (lanes.band90, level90States);
        keep (lanes.meanSquare, levelMeanSquares);
    }
    else
    {
        std::array<float, capacity> lowPass {}, band90 {}, meanSquare {};
        for (size_t c = 0; c < (size_t) count; ++c)
        {
            lowPass[c] = levelLowPassStates[c];
            band90[c] = level90States[c];
            meanSquare[c] = levelMeanSquares[c];
        }

        const auto lowPassCoefficient = level4200Coefficient;
        const auto band90Coefficient = level90Coefficient;
        const auto average = k.levelMeanSquare;

        auto detect = [&] (int i) noexcept
        {
            float detector = 0.0f;
            for (size_t c = 0; c < (size_t) count; ++c)
            {
                const auto x = channels[c][i];
                lowPass[c] += lowPassCoefficient * (x - lowPass[c]);
                band90[c] += band90Coefficient * (lowPass[c] - band90[c]);
                const auto v = 0.28f * (lowPass[c] - band90[c]) + 0.72f * x;
                meanSquare[c] = (1.0f - average) * v * v + average * meanSquare[c];
                detector = std::max (detector, meanSquare[c]);
            }
            detectorDb[(size_t) i] = detector;
        };

        detectAheadOfFollower (n, detect, toTargets, follow);

        for (size_t c = 0; c < (size_t) count; ++c)
        {
            levelLowPassStates[c] = lowPass[c];
            level90States[c] = band90[c];
            levelMeanSquares[c] = meanSquare[c];
        }
    }

    levelReduction = r;
    levelSustain = sustain;
    k.lowestLevel = lowest;
}

// Level gain, with a gentle drive into tanh that grows with the reduction and
// a make-up for it. Four samples at a time, as the peak gain.
void Dynamics::applyLevelGain (float* const* channels, int count, int n) noexcept
{
    if (levelShaping.isGliding())
    {
        applyLevelGainWhileShapingFades (channels, count, n);
        return;
    }

    const auto drive = k.levelDrive;
    const auto shaping = levelShaping.getCurrent() > 0.5f;
    const auto makeUpNumerator = 1.0f + 0.45f * drive;
    static constexpr float fullDriveDb = 8.0f; // the reduction at which the whole drive applies

    inGroupsOfFour (n, [&] (auto lanes, int i) noexcept
    {
        using T = decltype (lanes);
        const auto r = loadAt<T> (levelTrace.data() + i);
        const auto g = dspcore::fastDecibelsToGain (r);

        if (! shaping)
        {
            for (int ch = 0; ch < count; ++ch)
                storeAt (channels[ch] + i, loadAt<T> (channels[ch] + i) * g);
            return;
        }

        const auto depth = dspcore::min (dspcore::abs (r) * T (1.0f / fullDriveDb), T (1.0f));
        const auto s = T (1.0f) + T (drive) * (T (1.8f) + T (3.0f) * depth);
        const auto scale = s * g;
        const auto makeUp = T (makeUpNumerator) / s;

        for (int ch = 0; ch < count; ++ch)
            storeAt (channels[ch] + i, dspcore::fastTanh (scale * loadAt<T> (channels[ch] + i)) * makeUp);
    });
}

// The level gain with and without its drive, blended along the shaping fade
// sample by sample (a stretch of at most 32 samples).
void Dynamics::applyLevelGainWhileShapingFades (float* const* channels, int count, int n) noexcept
{
    const auto drive = k.levelDrive;
    const auto makeUpNumerator = 1.0f + 0.45f * drive;
    static constexpr float fullDriveDb = 8.0f;

    for (int i = 0; i < n; ++i)
    {
        const auto r = levelTrace[(size_t) i];
        const auto g = dspcore::fastDecibelsToGain (r);
        const auto s = 1.0f + drive * (1.8f + 3.0f * std::min (std::abs (r) * (1.0f / fullDriveDb), 1.0f));
        const auto scale = s * g;
        const auto makeUp = makeUpNumerator / s;
        const auto weight = levelShaping.next();

        for (int ch = 0; ch < count; ++ch)
        {
            const auto x = channels[ch][i];
            const auto plain = x * g;
            channels[ch][i] = plain + (dspcore::fastTanh (scale * x) * makeUp - plain) * weight;
        }
    }
}

void Dynamics::copyStateFrom (const Dynamics& other) noexcept
{
    jassert (other.numChannels == numChannels);

    peakOn = other.peakOn;
    levelOn = other.levelOn;
    peakFirst = other.peakFirst;
    peakAmount = other.peakAmount;
    levelAmount = other.levelAmount;
    peakRatio = other.peakRatio;
    levelRatio = other.levelRatio;
    style = other.style;

    for (size_t ch = 0; ch < std::min (sideChainHighPass.size(), other.sideChainHighPass.size()); ++ch)
    {
        sideChainHighPass[ch].s1 = other.sideChainHighPass[ch].s1;
        sideChainHighPass[ch].s2 = other.sideChainHighPass[ch].s2;
    }

    const auto count = std::min (peakEmphasisStates.size(), other.peakEmphasisStates.size());
    for (size_t ch = 0; ch < count; ++ch)
    {
        peakEmphasisStates[ch] = other.peakEmphasisStates[ch];
        levelLowPassStates[ch] = other.levelLowPassStates[ch];
        level90States[ch] = other.level90States[ch];
        levelMeanSquares[ch] = other.levelMeanSquares[ch];
    }

    peakReduction = other.peakReduction;
    levelReduction = other.levelReduction;
    peakHold = other.peakHold;
    lastPeakTarget = other.lastPeakTarget;
    levelSustain = other.levelSustain;

    peakThresholdSmoothed = other.peakThresholdSmoothed;
    peakRatioSmoothed = other.peakRatioSmoothed;
    peakAttackSmoothed = other.peakAttackSmoothed;
    peakReleaseSmoothed = other.peakReleaseSmoothed;
    levelThresholdSmoothed = other.levelThresholdSmoothed;
    levelRatioSmoothed = other.levelRatioSmoothed;
    levelAttackSmoothed = other.levelAttackSmoothed;
    levelReleaseSmoothed = other.levelReleaseSmoothed;
    mixSmoothed = other.mixSmoothed;
    peakPushSmoothed = other.peakPushSmoothed;
    levelPushSmoothed = other.levelPushSmoothed;
    peakAmountGlide = other.peakAmountGlide;
    levelAmountGlide = other.levelAmountGlide;
    peakPresence = other.peakPresence;
    levelPresence = other.levelPresence;
    amountsSet = other.amountsSet;
    levelShaping = other.levelShaping;
    levelShapingSet = other.levelShapingSet;
    settlingFromPrepare = other.settlingFromPrepare;

    peakMeter = other.peakMeter;
    levelMeter = other.levelMeter;
    averageMeter = other.averageMeter;
    inputLevel = other.inputLevel;
    peakReductionOut = other.peakReductionOut;
    levelReductionOut = other.levelReductionOut;
    inputLevelOut = other.inputLevelOut;
    totalReductionOut = other.totalReductionOut;
    averageReductionOut = other.averageReductionOut;
}
