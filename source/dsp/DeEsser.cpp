#include "dsp/DeEsser.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double butterworthQ = 0.7071068;
constexpr float minimumSplitHz = 2000.0f;
constexpr float minimumCrossoverHz = 1500.0f;
constexpr double maximumFrequencyOfRate = 0.45; // keep designs below 0.45 x rate
} // namespace

void DeEsser::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate > 0.0 ? spec.sampleRate : 44100.0;
    maximumBlock = std::max (1, (int) spec.maximumBlockSize);
    numChannels = std::max (1, (int) spec.numChannels);

    for (auto* set : { &highPassA, &highPassB, &lowPassA, &lowPassB, &detectorBandPass, &outputBandPass })
        set->assign ((size_t) numChannels, {});

    for (int ch = 0; ch < numChannels; ++ch)
    {
        highPassA[(size_t) ch].setHighPass (sampleRate, 6500.0, butterworthQ);
        highPassB[(size_t) ch].setHighPass (sampleRate, 6500.0, butterworthQ);
        lowPassA[(size_t) ch].setLowPass (sampleRate, 6500.0, butterworthQ);
        lowPassB[(size_t) ch].setLowPass (sampleRate, 6500.0, butterworthQ);
        detectorBandPass[(size_t) ch].setBandPass (sampleRate, 6500.0, 2.0);
        outputBandPass[(size_t) ch].setBandPass (sampleRate, 6500.0, 2.0);
    }

    splitSmoothed.reset (sampleRate, 0.02);
    splitSmoothed.setCurrentAndTargetValue (6500.0f);
    widthSmoothed.reset (sampleRate, 0.02);
    widthSmoothed.setCurrentAndTargetValue (0.62f);
    sensitivitySmoothed.reset (sampleRate, 0.02);
    sensitivitySmoothed.setCurrentAndTargetValue (0.5f);
    amountSmoothed.reset (sampleRate, 0.02);
    amountSmoothed.setCurrentAndTargetValue (0.5f);
    releaseSmoothed.reset (sampleRate, 0.05);
    releaseSmoothed.setCurrentAndTargetValue (90.0f);

    for (auto* envelopes : { &sibilanceEnvelopes, &lowEnvelopes, &fastHighEnvelopes, &slowHighEnvelopes })
        envelopes->assign ((size_t) numChannels, 0.0f);

    gain = 1.0f;
    blockReduction = 0.0f;
    smoothedReduction = 0.0f;
    smoothedDetector = 0.0f;
    hold = 0;
    holdLength = std::max (1, (int) (0.003 * sampleRate));  // 3 ms
    lookAhead = std::max (1, (int) (0.002 * sampleRate));   // 2 ms
    currentLookAhead = lookAhead;
    highDelay.assign ((size_t) (numChannels * (lookAhead + 1)), 0.0f);
    lowDelay.assign ((size_t) (numChannels * (lookAhead + 1)), 0.0f);
    ringIndex = 0;

    highBand.setSize (numChannels, maximumBlock, false, true, false);
    lowBand.setSize (numChannels, maximumBlock, false, true, false);

    lastSplit = -1.0f;
    lastWidth = -1.0f;
    reductionOut = 0.0f;
    detectorOut = 0.0f;
}

void DeEsser::setLiveMode (bool live) noexcept
{
    currentLookAhead = live ? 0 : lookAhead;
    ringIndex = 0;
    std::fill (highDelay.begin(), highDelay.end(), 0.0f);
    std::fill (lowDelay.begin(), lowDelay.end(), 0.0f);
}

void DeEsser::updateFilters (float split, float width) noexcept
{
    const auto upper = std::max ((double) minimumSplitHz, maximumFrequencyOfRate * sampleRate);
    const auto f = juce::jlimit ((double) minimumSplitHz, upper, (double) split);
    const auto crossover = 0.65 * f < minimumCrossoverHz ? (double) minimumCrossoverHz
                                                         : std::min (maximumFrequencyOfRate * sampleRate, 0.65 * f);
    const auto q = 6.0 - 5.5 * (double) width;

    for (int ch = 0; ch < numChannels; ++ch)
    {
        highPassA[(size_t) ch].setHighPass (sampleRate, crossover, butterworthQ);
        highPassB[(size_t) ch].setHighPass (sampleRate, crossover, butterworthQ);
        lowPassA[(size_t) ch].setLowPass (sampleRate, crossover, butterworthQ);
        lowPassB[(size_t) ch].setLowPass (sampleRate, crossover, butterworthQ);
        detectorBandPass[(size_t) ch].setBandPass (sampleRate, f, q);
        outputBandPass[(size_t) ch].setBandPass (sampleRate, f, q);
    }
}

void DeEsser::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    if (! active)
    {
        reductionOut = 0.0f;
        detectorOut = 0.0f;
        blockReduction = 0.0f;
        return;
    }

    const auto n = (int) block.getNumSamples();
    const auto channels = std::min ((int) block.getNumChannels(), numChannels);

    if (n <= 0 || n > maximumBlock || channels <= 0)
        return;

    const auto rate = (float) sampleRate;
    const auto upper = std::max (minimumSplitHz, (float) maximumFrequencyOfRate * rate);

    const auto s1 = splitSmoothed.getNextValue();
    splitSmoothed.skip (n - 1);
    const auto f = s1 < minimumSplitHz ? minimumSplitHz : std::min (s1, upper);
    const auto w = widthSmoothed.getNextValue();
    widthSmoothed.skip (n - 1);
    const auto amount = amountSmoothed.getCurrentValue();
    const auto sensitivity = sensitivitySmoothed.getCurrentValue();
    const auto releaseMs = releaseSmoothed.getCurrentValue();
    amountSmoothed.skip (n);
    sensitivitySmoothed.skip (n);
    releaseSmoothed.skip (n);
    splitOut = f;

    if (std::abs (f - lastSplit) > 0.5f || std::abs (w - lastWidth) > 0.005f)
    {
        lastSplit = f;
        lastWidth = w;
        updateFilters (f, w);
    }

    const auto coefficient = [rate] (float seconds) { return std::exp (-1.0f / (seconds * rate)); };
    const auto sibilanceAttack = coefficient (0.001f);
    const auto sibilanceRelease = coefficient (releaseMs / 1000.0f);
    const auto lowAttack = coefficient (0.03f);
    const auto lowRelease = coefficient (0.12f);
    const auto fast = coefficient (0.0008f);
    const auto slow = coefficient (0.01f);
    const auto gainAttack = coefficient (0.00015f);
    const auto gainRelease = coefficient (std::max (10.0f, 0.7f * releaseMs) / 1000.0f);

    const auto floorDb = -20.0f * amount;
    const auto floorGain = floorDb <= -100.0f ? 0.0f : std::pow (10.0f, floorDb / 20.0f);
    const auto knee = 4.0f * (1.0f - amount) + 4.0f;
    const auto ratio = 10.0f * amount + 2.0f;
    const auto threshold = 0.85f - 0.75f * (0.3f * sensitivity * sensitivity + 0.7f * sensitivity);

    for (int ch = 0; ch < channels; ++ch)
    {
        const auto* x = block.getChannelPointer ((size_t) ch);
        auto* high = highBand.getWritePointer (ch);
        auto* low = lowBand.getWritePointer (ch);
        auto& hpA = highPassA[(size_t) ch];
        auto& hpB = highPassB[(size_t) ch];
        auto& lpA = lowPassA[(size_t) ch];
        auto& lpB = lowPassB[(size_t) ch];

        for (int i = 0; i < n; ++i)
        {
            high[i] = hpB.processSample (hpA.processSample (x[i]));
            low[i] = lpB.processSample (lpA.processSample (x[i]));
        }
    }

    const auto ringLength = currentLookAhead + 1;
    const auto ringStride = lookAhead + 1;
    float lowestGain = 1.0f;
    float detectorPeak = 0.0f;

    for (int i = 0; i < n; ++i)
    {
        float largestSibilance = 0.0f, largestLow = 0.0f, largestRatio = 0.0f;

        for (int ch = 0; ch < channels; ++ch)
        {
            const auto c = (size_t) ch;
            const auto h = highBand.getSample (ch, i);
            const auto l = lowBand.getSample (ch, i);

            const auto q = detectorBandPass[c].processSample (h);
            const auto q2 = q * q;
            auto& env = sibilanceEnvelopes[c];
            const auto sib = q2 > env ? sibilanceAttack : sibilanceRelease;
            env = (1.0f - sib) * q2 + sib * env;
            largestSibilance = std::max (largestSibilance, std::sqrt (env + 1.0e-12f));

            const auto magnitudeLow = std::abs (l);
            auto& lowEnv = lowEnvelopes[c];
            const auto lc = magnitudeLow > lowEnv ? lowAttack : lowRelease;
            lowEnv = (1.0f - lc) * magnitudeLow + lc * lowEnv;
            largestLow = std::max (largestLow, lowEnv);

            const auto magnitudeHigh = std::abs (h);
            auto& fastEnv = fastHighEnvelopes[c];
            auto& slowEnv = slowHighEnvelopes[c];
            fastEnv = (1.0f - fast) * magnitudeHigh + fast * fastEnv;
            slowEnv = (1.0f - slow) * magnitudeHigh + slow * slowEnv;
            if (slowEnv > 1.0e-6f)
                largestRatio = std::max (largestRatio, fastEnv / slowEnv);
        }

        const auto detector = (1.0f + juce::jlimit (0.0f, 0.6f, 0.3f * (largestRatio - 1.0f))) * largestSibilance
                              / (largestLow + 1.0e-5f);
        detectorPeak = std::max (detectorPeak, juce::jlimit (0.0f, 1.0f, detector));

        if (detector > 0.85f * threshold)
            hold = holdLength;

        auto targetGain = 1.0f;
        if (detector > threshold)
        {
            const auto over = 22.0f * (detector - threshold);
            auto reduction = over > knee ? -(1.0f - 1.0f / ratio) * over
                                         : -(1.0f - 1.0f / ((ratio - 1.0f) * (over / knee) * (over / knee) + 1.0f))
                                               * over * (over / knee);
            reduction = std::max (floorDb, reduction);
            targetGain = std::pow (10.0f, reduction / 20.0f);
        }
        targetGain = std::max (floorGain, targetGain);

        if (hold <= 0)
        {
            const auto g = targetGain < gain ? gainAttack : gainRelease;
            gain = (1.0f - g) * targetGain + g * gain;
        }
        else
        {
            if (targetGain < gain)
                gain = (1.0f - gainAttack) * targetGain + gainAttack * gain;
            --hold;
        }
        lowestGain = std::min (lowestGain, gain);

        const auto readIndex = (ringIndex + 1) % ringLength;
        for (int ch = 0; ch < channels; ++ch)
        {
            auto* highRing = highDelay.data() + ch * ringStride;
            auto* lowRing = lowDelay.data() + ch * ringStride;
            highRing[ringIndex] = highBand.getSample (ch, i);
            lowRing[ringIndex] = lowBand.getSample (ch, i);
            const auto delayedHigh = highRing[readIndex];
            const auto delayedLow = lowRing[readIndex];
            const auto cut = (1.0f - gain) * outputBandPass[(size_t) ch].processSample (delayedHigh);
            block.getChannelPointer ((size_t) ch)[i] = delta ? cut : delayedHigh - cut + delayedLow;
        }
        ringIndex = readIndex;
    }

    for (auto* set : { &highPassA, &highPassB, &lowPassA, &lowPassB, &detectorBandPass, &outputBandPass })
        for (auto& filter : *set)
            filter.snapToZero();

    blockReduction = lowestGain > 0.0f ? std::max (20.0f * std::log10 (lowestGain), -60.0f) : -60.0f;
    const auto z = (float) std::exp (-n / (0.05 * sampleRate));
    smoothedReduction = (1.0f - z) * blockReduction + z * smoothedReduction;
    reductionOut = smoothedReduction;
    smoothedDetector = z * smoothedDetector + (1.0f - z) * detectorPeak;
    detectorOut = juce::jlimit (0.0f, 1.0f, smoothedDetector);
}

void DeEsser::copyStateFrom (const DeEsser& other) noexcept
{
    jassert (other.numChannels == numChannels && other.lookAhead == lookAhead);

    active = other.active;
    delta = other.delta;

    const auto count = std::min (highPassA.size(), other.highPassA.size());
    for (size_t ch = 0; ch < count; ++ch)
    {
        highPassA[ch] = other.highPassA[ch];
        highPassB[ch] = other.highPassB[ch];
        lowPassA[ch] = other.lowPassA[ch];
        lowPassB[ch] = other.lowPassB[ch];
        detectorBandPass[ch] = other.detectorBandPass[ch];
        outputBandPass[ch] = other.outputBandPass[ch];
        sibilanceEnvelopes[ch] = other.sibilanceEnvelopes[ch];
        lowEnvelopes[ch] = other.lowEnvelopes[ch];
        fastHighEnvelopes[ch] = other.fastHighEnvelopes[ch];
        slowHighEnvelopes[ch] = other.slowHighEnvelopes[ch];
    }

    splitSmoothed = other.splitSmoothed;
    widthSmoothed = other.widthSmoothed;
    sensitivitySmoothed = other.sensitivitySmoothed;
    amountSmoothed = other.amountSmoothed;
    releaseSmoothed = other.releaseSmoothed;

    gain = other.gain;
    blockReduction = other.blockReduction;
    smoothedReduction = other.smoothedReduction;
    smoothedDetector = other.smoothedDetector;
    hold = other.hold;
    currentLookAhead = other.currentLookAhead;
    ringIndex = other.ringIndex;
    std::copy_n (other.highDelay.begin(), std::min (highDelay.size(), other.highDelay.size()), highDelay.begin());
    std::copy_n (other.lowDelay.begin(), std::min (lowDelay.size(), other.lowDelay.size()), lowDelay.begin());
    lastSplit = other.lastSplit;
    lastWidth = other.lastWidth;
    reductionOut = other.reductionOut;
    detectorOut = other.detectorOut;
    splitOut = other.splitOut;
}
