/*
 * A two-stage vocal compressor: a fast peak stage and a slower level stage each turn a linked,
 * multi-channel detector into a gain reduction in dB per sample. Each stage applies that reduction
 * as plain gain or through a tanh drive, and the two run in the order peakFirst picks.
 * setParameters clamps the controls and turns amount and style into smoothed threshold and push
 * targets. process reads the smoothers once per block, fills the shared k struct with that block's
 * coefficients, runs both stages sample by sample in place, blends a dry copy for mix below 1,
 * then updates the meters. prepare must run first, since it sizes every per-channel vector and the
 * dry buffer.
 */
#include "dsp/Dynamics.h"
#include "dsp/FastTanh.h"

#include <algorithm>
#include <cmath>

// Returns a change in dB, zero or negative. Threshold -18, ratio 4, knee 2: level -10 gives over 8
// above the half knee, so 8 × -0.75 = -6; level -18 falls in the knee and gives 1 × -0.75 / 4 =
// -0.1875. A knee of 0 never reaches the division, because over 0 already returns through the
// first test.
float dynamicsGainCurve (float level, float threshold, float ratio, float knee) noexcept
{
    const auto halfKnee = 0.5f * knee;

    if (level <= threshold - halfKnee)
        return 0.0f;

    const auto over = level - threshold;
    const auto slope = 1.0f / ratio - 1.0f;

    if (over > halfKnee)
        return slope * over;

    // This quadratic is 0 at over = -halfKnee and slope × halfKnee at over = halfKnee, so it joins
    // both straight segments without a step.
    return (halfKnee + over) * (halfKnee + over) * slope / (2.0f * knee);
}

namespace
{
float decibelsToGain (float db) noexcept
{
    return db <= -100.0f ? 0.0f : std::pow (10.0f, db / 20.0f);
}

// Zero, negative and very small values all give floorDb; 0.001 gives -60.
float levelToDecibels (float value, float floorDb) noexcept
{
    return value > 0.0f ? std::max (20.0f * std::log10 (value), floorDb) : floorDb;
}
} // namespace

// Snaps any ratio to one of four steps: 9.9 gives 8, 15.9 gives 12, and anything from 16 up gives
// 20.
float Dynamics::snapPeakRatio (float ratio) noexcept
{
    if (ratio < 6.0f) return 4.0f;
    if (ratio < 10.0f) return 8.0f;
    if (ratio < 16.0f) return 12.0f;
    return 20.0f;
}

void Dynamics::prepare (const juce::dsp::ProcessSpec& spec)
{
    // A zero or negative spec rate falls back to 44100, and channels and block size are at least
    // 1, so every later vector and coefficient is valid.
    sampleRate = spec.sampleRate > 0.0 ? spec.sampleRate : 44100.0;
    numChannels = std::max (1, (int) spec.numChannels);
    maximumBlock = std::max (1, (int) spec.maximumBlockSize);

    sideChainHighPass.assign ((size_t) numChannels, {});
    for (auto& filter : sideChainHighPass)
        filter.setHighPass (sampleRate, sideChainHighPassHz, 0.707);

    peakEmphasisStates.assign ((size_t) numChannels, 0.0f);
    levelLowPassStates.assign ((size_t) numChannels, 0.0f);
    level90States.assign ((size_t) numChannels, 0.0f);
    levelMeanSquares.assign ((size_t) numChannels, 0.0f);

    // One-pole coefficient 1 - e^(-numerator / rate); the level detector's first low-pass shares
    // it.
    peakEmphasisCoefficient = 1.0f - (float) std::exp (-emphasisCoefficientNumerator / sampleRate);
    level4200Coefficient = peakEmphasisCoefficient;
    level90Coefficient = 1.0f - (float) std::exp (-level90CoefficientNumerator / sampleRate);

    peakReduction = levelReduction = 0.0f;
    peakHold = 0;
    // At 48 kHz this is 38 samples of hold after each attack.
    peakHoldLength = std::max (1, (int) (0.0008 * sampleRate)); // 0.8 ms
    lastPeakTarget = 0.0f;
    levelSustain = 0.0f;

    // Sized to the largest block so process can copy the dry signal without allocating.
    dryBuffer.setSize (numChannels, maximumBlock, false, true, false);

    // Each smoother starts at its default with no ramp, so the first block after prepare does not
    // glide from stale values.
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
    // updateStyleTargets reads peakAmount, levelAmount and both ratios, so it must run after they
    // are assigned.
    style = juce::jlimit (0, 2, newStyle);
    peakFirst = newPeakFirst;
    peakOn = newPeakOn;
    levelOn = newLevelOn;
    peakAmount = juce::jlimit (0.0f, 1.0f, newPeakAmount);
    levelAmount = juce::jlimit (0.0f, 1.0f, newLevelAmount);
    peakRatio = snapPeakRatio (newPeakRatio);
    levelRatio = clampLevelRatio (newLevelRatio);
    updateStyleTargets();

    mixSmoothed.setTargetValue (juce::jlimit (0.0f, 1.0f, mix));
    peakAttackSmoothed.setTargetValue (juce::jlimit (0.02f, 0.8f, peakAttackMs));
    peakReleaseSmoothed.setTargetValue (juce::jlimit (50.0f, 1100.0f, peakReleaseMs));
    levelAttackSmoothed.setTargetValue (juce::jlimit (8.0f, 80.0f, levelAttackMs));
    levelReleaseSmoothed.setTargetValue (juce::jlimit (500.0f, 6000.0f, levelReleaseMs));
}

// Maps each amount to a push, which is dB added to that detector's level, and to a threshold.
// Default style with p = 0.5 gives a peak push of 3.5 dB and a peak threshold of -18 dB.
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
    // The total meter is the sum of both stage meters, clamped again to -30.
    totalReductionOut = juce::jlimit (-30.0f, 0.0f, peakMeter + levelMeter);
}

void Dynamics::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    const auto n = (int) block.getNumSamples();
    const auto c = std::min ((int) block.getNumChannels(), numChannels);
    const auto rate = (float) sampleRate;

    k.peakActive = peakOn && peakAmount > 0.001f;
    k.levelActive = levelOn && levelAmount > 0.001f;

    // With both stages off no sample is touched. Reductions decay per block with a 45 ms time
    // constant, the meters with 5 ms, and the input level falls toward -100.
    if (! k.peakActive && ! k.levelActive)
    {
        const auto a = (float) std::exp (-n / (0.045 * sampleRate));
        const auto b = (float) std::exp (-n / (0.005 * sampleRate));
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

    // Smoothed values are read once and then skipped by n, so each block runs on a single
    // parameter set and ramps arrive in block-sized steps.
    k.peakThreshold = peakThresholdSmoothed.getCurrentValue();
    k.peakRatio = peakRatioSmoothed.getCurrentValue();
    const auto peakAttackMs = peakAttackSmoothed.getCurrentValue();
    const auto peakReleaseMs = peakReleaseSmoothed.getCurrentValue();
    k.levelThreshold = levelThresholdSmoothed.getCurrentValue();
    k.levelRatio = levelRatioSmoothed.getCurrentValue();
    const auto levelAttackMs = levelAttackSmoothed.getCurrentValue();
    const auto levelReleaseMs = levelReleaseSmoothed.getCurrentValue();
    k.peakPush = peakPushSmoothed.getCurrentValue();
    // Peak push scaled by 0.11 as a dB gain: a push of 6 gives 0.66 dB, about 1.079.
    k.peakPushDriveGain = std::pow (10.0f, 0.11f * k.peakPush / 20.0f);
    k.levelPush = levelPushSmoothed.getCurrentValue();

    for (auto* smoother : { &peakThresholdSmoothed, &peakRatioSmoothed, &peakAttackSmoothed, &peakReleaseSmoothed,
                            &levelThresholdSmoothed, &levelRatioSmoothed, &levelAttackSmoothed,
                            &levelReleaseSmoothed, &peakPushSmoothed, &levelPushSmoothed })
        smoother->skip (n);

    // Per-sample one-pole feedback for a time constant in ms, floored at 0.01 ms; 10 ms at 48 kHz
    // gives e^(-1/480), about 0.9979.
    const auto timeCoefficient = [rate] (float ms)
    { return std::exp (-1.0f / (std::max (ms, 0.01f) * 0.001f * rate)); };

    k.peakAttack = timeCoefficient (peakAttackMs);
    k.peakReleaseFast = timeCoefficient (std::max (0.75f * peakReleaseMs, 50.0f));
    k.peakReleaseSlow = timeCoefficient (2.0f * peakReleaseMs);
    k.levelAttack = timeCoefficient (levelAttackMs);
    k.levelRelease = timeCoefficient (levelReleaseMs);
    k.levelReleaseFast = timeCoefficient (std::max (0.08f * levelReleaseMs, 60.0f));
    k.levelReleaseSlow = timeCoefficient (5.0f * levelReleaseMs);
    // The 100 ms decay is used by a stage that is off while the other runs. sustainStep fills
    // levelSustain from 0 to 1 in 2 s of attack.
    k.decay = std::exp (-1.0f / (0.1f * rate));
    k.levelMeanSquare = std::exp (-1.0f / (0.085f * rate));
    k.sustainStep = 1.0f / (2.0f * rate);

    const auto p = peakAmount;
    const auto l = levelAmount;
    // Knees narrow as the amount rises: hot at p = 1 gives 0.75 dB, the other styles at p = 0 give
    // 3 dB.
    k.peakKnee = style == styleHot ? (1.0f - p) * 1.05f + 0.75f : (1.0f - p) * 1.75f + 1.25f;
    k.levelKnee = (1.0f - l) * 6.0f + 9.0f;
    k.peakDrive = juce::jlimit (0.0f, 0.24f, k.peakPush * 0.012f + p * 0.13f);
    k.levelDrive = juce::jlimit (0.0f, 0.1f, l * 0.055f + k.levelPush * 0.006f);

    const auto mix = mixSmoothed.getCurrentValue();
    mixSmoothed.skip (n);
    // The dry blend happens only when mix is below 0.999 and the block fits the dry buffer;
    // otherwise the output is fully wet.
    const auto useDry = mix < 0.999f && c <= dryBuffer.getNumChannels() && n <= dryBuffer.getNumSamples();

    // At most 32 channels, and no more than numChannels, are processed; further channels pass
    // through unchanged.
    std::array<float*, 32> channels {};
    const auto used = std::min (c, (int) channels.size());
    for (int ch = 0; ch < used; ++ch)
        channels[(size_t) ch] = block.getChannelPointer ((size_t) ch);

    if (useDry)
        for (int ch = 0; ch < used; ++ch)
            dryBuffer.copyFrom (ch, 0, channels[(size_t) ch], n);

    k.lowestPeak = 0.0f;
    k.lowestLevel = 0.0f;
    float inputPeak = 0.0f;
    double reductionSum = 0.0;

    for (int i = 0; i < n; ++i)
    {
        for (int ch = 0; ch < used; ++ch)
            inputPeak = std::max (inputPeak, std::abs (channels[(size_t) ch][i]));

        // Each stage reads samples already changed by the other, so the order changes both the
        // detection and the sound.
        if (peakFirst)
        {
            processPeakStage (channels.data(), used, i);
            processLevelStage (channels.data(), used, i);
        }
        else
        {
            processLevelStage (channels.data(), used, i);
            processPeakStage (channels.data(), used, i);
        }

        reductionSum += (double) (peakReduction + levelReduction);
    }

    for (auto& filter : sideChainHighPass)
        filter.snapToZero();

    if (useDry)
    {
        for (int ch = 0; ch < used; ++ch)
        {
            auto* wet = channels[(size_t) ch];
            const auto* dry = dryBuffer.getReadPointer (ch);
            for (int i = 0; i < n; ++i)
                wet[i] = (1.0f - mix) * dry[i] + mix * wet[i];
        }
    }

    const auto blockMs = (float) n * 1000.0f / rate;
    // A 30 ms meter time constant per block: 512 samples at 48 kHz are 10.67 ms, so q is about
    // 0.70. Each meter follows the deepest reduction of the block.
    const auto q = std::exp (-blockMs / 30.0f);
    peakMeter = q * peakMeter + (1.0f - q) * std::min (k.lowestPeak, 0.0f);
    levelMeter = q * levelMeter + (1.0f - q) * std::min (k.lowestLevel, 0.0f);

    const auto u = levelToDecibels (inputPeak, -100.0f);
    // The input level jumps up at once and falls back with the 30 ms smoothing.
    inputLevel = u > inputLevel ? u : (1.0f - q) * u + q * inputLevel;

    const auto w = std::exp (-blockMs / 120.0f);
    // The average meter uses the mean of both stages' reductions over the block, smoothed with 120
    // ms.
    averageMeter = w * averageMeter + (1.0f - w) * (float) (reductionSum / n);

    writeMeterOutputs();
    averageReductionOut = juce::jlimit (-30.0f, 0.0f, averageMeter);
}

void Dynamics::processPeakStage (float* const* channels, int count, int index) noexcept
{
    // When off, the reduction fades toward 0 and the hold is cleared, so re-enabling starts
    // without a held value.
    if (! k.peakActive)
    {
        peakReduction *= k.decay;
        peakHold = 0;
        return;
    }

    float detector = 0.0f;
    for (int ch = 0; ch < count; ++ch)
    {
        const auto y = sideChainHighPass[(size_t) ch].processSample (channels[ch][index]);
        auto& z = peakEmphasisStates[(size_t) ch];
        z += peakEmphasisCoefficient * (y - z);
        // The high-passed signal plus 0.22 times its distance from a one-pole low-pass, which
        // emphasises fast changes. The largest value across channels drives one shared gain.
        detector = std::max (detector, std::abs (y + 0.22f * (y - z)));
    }

    const auto level = levelToDecibels (detector, -96.0f);
    // The current reduction, which is negative, lowers the level fed to the curve as feedback.
    // Level -10, push 3.5 and reduction -4 give -8.18.
    const auto sum = level + k.peakPush + 0.42f * peakReduction;
    auto target = sum > -90.0f ? dynamicsGainCurve (sum, k.peakThreshold, k.peakRatio, k.peakKnee) : 0.0f;

    // Hot style deepens reductions beyond 3 dB by up to 18% at 13 dB: a target of -8 gets a factor
    // of 1.09 and becomes -8.72.
    if (style == styleHot && target < -0.01f)
        target *= 1.0f + 0.18f * juce::jlimit (0.0f, 1.0f, (-target - 3.0f) / 10.0f);

    auto r = peakReduction;
    // Attack when the target is deeper; the hold is reloaded and that target is remembered.
    if (r > target)
    {
        r = (1.0f - k.peakAttack) * target + k.peakAttack * r;
        peakHold = peakHoldLength;
        lastPeakTarget = target;
    }
    else if (peakHold < 1)
    {
        const auto weight = std::min (0.1f * std::abs (r), 1.0f);
        const auto release = (1.0f - weight) * k.peakReleaseFast + weight * k.peakReleaseSlow;
        r = (1.0f - release) * target + release * r;
    }
    else
    {
        // During the hold, only a target deeper than the last one moves the reduction.
        if (target < lastPeakTarget)
        {
            r = (1.0f - k.peakAttack) * target + k.peakAttack * r;
            lastPeakTarget = target;
        }
        --peakHold;
    }

    peakReduction = r;

    const auto g = decibelsToGain (r);
    // Drive grows with depth and reaches its full k.peakDrive at 12 dB of reduction.
    const auto d = k.peakDrive > 0.001f ? std::min (std::abs (r) / 12.0f, 1.0f) * k.peakDrive : 0.0f;

    if (d > 0.001f)
    {
        // Subtracting the tanh of the same offset keeps a zero input at zero output. makeUp
        // divides out s, so small signals leave at about g × (1 + 0.65 d).
        const auto s = (7.0f * d + 1.0f) * k.peakPushDriveGain;
        const auto offset = fastTanh (0.025f * d);
        const auto makeUp = (1.0f + 0.65f * d) / s;
        for (int ch = 0; ch < count; ++ch)
        {
            auto& x = channels[ch][index];
            x = (fastTanh (s * g * x + 0.025f * d) - offset) * makeUp;
        }
    }
    else
    {
        for (int ch = 0; ch < count; ++ch)
            channels[ch][index] *= g;
    }

    k.lowestPeak = std::min (k.lowestPeak, r);
}

void Dynamics::processLevelStage (float* const* channels, int count, int index) noexcept
{
    if (! k.levelActive)
    {
        levelReduction *= k.decay;
        return;
    }

    float detector = 0.0f;
    for (int ch = 0; ch < count; ++ch)
    {
        const auto x = channels[ch][index];
        auto& a = levelLowPassStates[(size_t) ch];
        auto& b = level90States[(size_t) ch];
        // a is a one-pole low-pass and b a slower low-pass of a. The band a - b is mixed 28% with
        // 72% of the raw sample, then squared and smoothed over 85 ms; the detector is the largest
        // RMS across channels.
        a += level4200Coefficient * (x - a);
        b += level90Coefficient * (a - b);
        const auto v = 0.28f * (a - b) + 0.72f * x;
        auto& ms = levelMeanSquares[(size_t) ch];
        ms = (1.0f - k.levelMeanSquare) * v * v + k.levelMeanSquare * ms;
        detector = std::max (detector, std::sqrt (ms));
    }

    const auto level = levelToDecibels (detector, -96.0f) + k.levelPush;
    const auto target = level > -90.0f ? dynamicsGainCurve (level, k.levelThreshold, k.levelRatio, k.levelKnee) : 0.0f;

    auto r = levelReduction;
    // While the stage attacks, sustain builds up over 2 s.
    if (target < r)
    {
        r = (1.0f - k.levelAttack) * target + k.levelAttack * r;
        levelSustain = std::min (1.0f, levelSustain + k.sustainStep);
    }
    else
    {
        // Release blends the set release with the fast release by depth, which is fully fast from
        // 6 dB down. Built-up sustain then pulls toward the slow release. Sustain drains at 0.3 of
        // its fill rate, so emptying it takes about 6.7 s.
        const auto weight = std::min (std::abs (r) / 6.0f, 1.0f);
        const auto release = ((1.0f - weight) * k.levelRelease + weight * k.levelReleaseFast) * (1.0f - levelSustain)
                             + levelSustain * k.levelReleaseSlow;
        r = (1.0f - release) * target + release * r;
        levelSustain = std::max (0.0f, levelSustain - 0.3f * k.sustainStep);
    }

    levelReduction = r;
    const auto g = decibelsToGain (r);

    if (k.levelDrive > 0.001f)
    {
        // The drive gain s rises with depth up to 8 dB of reduction; makeUp divides it out again.
        const auto s = 1.0f + k.levelDrive * (1.8f + 3.0f * std::min (std::abs (r) / 8.0f, 1.0f));
        const auto makeUp = (1.0f + 0.45f * k.levelDrive) / s;
        for (int ch = 0; ch < count; ++ch)
        {
            auto& x = channels[ch][index];
            x = fastTanh (s * g * x) * makeUp;
        }
    }
    else
    {
        for (int ch = 0; ch < count; ++ch)
            channels[ch][index] *= g;
    }

    k.lowestLevel = std::min (k.lowestLevel, r);
}

// Takes over a running instance's parameters, filter and detector state, smoothers and meters.
// sampleRate, coefficients, the dry buffer and k are not copied; k is rebuilt at each block.
// Per-channel state is copied only up to the smaller channel count.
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

    const auto count = std::min (sideChainHighPass.size(), other.sideChainHighPass.size());
    for (size_t ch = 0; ch < count; ++ch)
    {
        sideChainHighPass[ch].copyStateFrom (other.sideChainHighPass[ch]);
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
