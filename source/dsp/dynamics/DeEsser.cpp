#include "dsp/dynamics/DeEsser.h"
#include "dsp/core/Decibels.h"
#include "dsp/core/Glide.h"
#include "dsp/core/OnePole.h"
#include "dsp/RingCopy.h"

#include <algorithm>
#include <cmath>


namespace
{
constexpr double deesserQ = 0.7071068;
constexpr float minimumSplitHz = 2000.0f;
constexpr float minimumCrossoverHz = 1500.0f;
constexpr double maximumFrequencyOfRate = 0.45; // keep designs below 0.45 x rate
// How much input a starting stage runs over before its first output: the
// crossover and band-passes settle within a few milliseconds, the low-band
// envelope most of the way.
constexpr double primeSeconds = 0.02;

using dspcore::Float4;

// { a0, a2, b0, b2 }: the even lanes of two values.
inline Float4 evenLanes (Float4 a, Float4 b) noexcept
{
    return dspcore::interleaveLow (dspcore::interleaveLow (a, b), dspcore::interleaveHigh (a, b));
}

// The larger of each pair of neighbouring lanes, in lanes 0 (of lanes 0 and 1)
// and 2 (of lanes 2 and 3); lanes 1 and 3 hold no pair and are not read.
inline Float4 largestOfPairs (Float4 a) noexcept { return dspcore::max (a, dspcore::rotateLanes (a)); }

// The envelopes of a channel pair: { sibilance 0, sibilance 1, low 0, low 1 }
// and { fast high 0, fast high 1, slow high 0, slow high 1 }, with their
// per-lane attack and release coefficients.
struct PairEnvelopes
{
    Float4 level, high;
};

struct EnvelopeCoefficients
{
    Float4 attack, release, highCoefficient, highComplement;
};

template <typename Times>
EnvelopeCoefficients envelopeCoefficients (const Times& t) noexcept
{
    return { Float4 (t.sibilanceAttack, t.sibilanceAttack, t.lowAttack, t.lowAttack),
             Float4 (t.sibilanceRelease, t.sibilanceRelease, t.lowRelease, t.lowRelease),
             Float4 (t.fast, t.fast, t.slow, t.slow),
             Float4 (1.0f - t.fast, 1.0f - t.fast, 1.0f - t.slow, 1.0f - t.slow) };
}

// One sample of a pair: updates its envelopes from the crossover frame
// { high, low } and band-pass frame { detector, output }.
inline void followEnvelopes (PairEnvelopes& e, const EnvelopeCoefficients& c, Float4 band, Float4 bandPassed) noexcept
{
    const auto one = Float4 (1.0f);
    const auto magnitudes = dspcore::abs (band);

    const auto input = dspcore::joinLowHalves ((bandPassed * bandPassed), dspcore::swapHalves (magnitudes)); // { q0^2, q1^2, |l0|, |l1| }
    // Both candidates first, then the choice: keeps the comparison off the
    // sample-to-sample chain.
    const auto attacked = (((one - c.attack) * input) + (c.attack * e.level));
    const auto released = (((one - c.release) * input) + (c.release * e.level));
    e.level = dspcore::select (input > e.level, attacked, released);
    e.high = ((c.highComplement * dspcore::joinLowHalves (magnitudes, magnitudes)) + (c.highCoefficient * e.high));
}

// One sample of a pair: followEnvelopes, then raises the largest sibilance
// envelope, low envelope and fast/slow ratio seen so far.
inline void followPair (PairEnvelopes& e, const EnvelopeCoefficients& c, Float4 band, Float4 bandPassed,
                        float& largestSibilance, float& largestLow, float& largestRatio) noexcept
{
    followEnvelopes (e, c, band, bandPassed);

    const auto levels = largestOfPairs (e.level);
    const auto slow = dspcore::joinHighHalves (e.high, e.high);
    const auto ratios = dspcore::select (slow > Float4 (1.0e-6f), (e.high / slow), Float4 (0.0f));

    largestSibilance = std::max (largestSibilance, levels.get (0));
    largestLow = std::max (largestLow, levels.get (2));
    largestRatio = std::max (largestRatio, largestOfPairs (ratios).get (0));
}

// The detector from the largest envelopes of a sample. The largest root of the
// sibilance envelopes is the root of the largest one; min and max clamp
// exactly like jlimit, without branches.
inline float detectorOf (float largestSibilance, float largestLow, float largestRatio, float& peak) noexcept
{
    const auto detector = (1.0f + std::min (std::max (0.3f * (largestRatio - 1.0f), 0.0f), 0.6f))
                          * std::sqrt (largestSibilance + 1.0e-12f) / (largestLow + 1.0e-5f);
    peak = std::max (peak, std::min (std::max (detector, 0.0f), 1.0f));
    return detector;
}

// detectorOf for four samples at once, from their largest sibilance and low
// envelopes and two pairs of high-envelope frames { fast 0, fast 1, slow 0,
// slow 1 } each (samples 0 and 1 in the first pair, 2 and 3 in the second),
// with the same operations; returns the detectors and raises peak. Four
// samples share each square root and division.
inline Float4 detectorsOfFour (Float4 largestSibilance, Float4 largestLow, const float* highFrames, float& peak) noexcept
{
    const auto zero = Float4 (0.0f);
    const auto tiny = Float4 (1.0e-6f);
    const auto largestRatios = [&] (const float* first)
    {
        // { fast/slow of both channels of one sample, then of the next }, 0 where slow is tiny.
        const auto a = Float4::loadUnaligned (first), b = Float4::loadUnaligned (first + 4);
        const auto slow = dspcore::joinHighHalves (a, b);
        const auto ratios = dspcore::select (slow > tiny, (dspcore::joinLowHalves (a, b) / slow), zero);
        return dspcore::max (zero, largestOfPairs (ratios));
    };
    const auto ratio = evenLanes (largestRatios (highFrames), largestRatios (highFrames + 8));

    const auto boost = dspcore::min (dspcore::max ((Float4 (0.3f) * (ratio - Float4 (1.0f))), zero), Float4 (0.6f));
    const auto root = dspcore::sqrt ((largestSibilance + Float4 (1.0e-12f)));
    const auto detector = (((Float4 (1.0f) + boost) * root) / (largestLow + Float4 (1.0e-5f)));

    const auto clamped = dspcore::min (dspcore::max (detector, zero), Float4 (1.0f));
    const auto largest = largestOfPairs (clamped);
    peak = std::max (peak, std::max (largest.get (0), largest.get (2)));
    return detector;
}

} // namespace

void DeEsser::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate > 0.0 ? spec.sampleRate : 44100.0;
    maximumBlock = std::max (1, (int) spec.maximumBlockSize);
    numChannels = std::max (1, (int) spec.numChannels);
    numPairs = (numChannels + 1) / 2;

    for (auto* set : { &crossoverA, &crossoverB, &bandPasses })
        set->assign ((size_t) numPairs, {});

    // Placeholder designs; the first block designs the real ones.
    designFilters (6500.0, 6500.0, 2.0);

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

    envelopeLanes.assign ((size_t) (numPairs * 8), 0.0f);

    gain = 1.0f;
    blockReduction = 0.0f;
    smoothedReduction = 0.0f;
    smoothedDetector = 0.0f;
    hold = 0;
    holdLength = std::max (1, (int) (0.003 * sampleRate));  // 3 ms
    lookAhead = std::max (1, (int) (0.002 * sampleRate));   // 2 ms
    currentLookAhead = lookAhead;
    delayRing.assign ((size_t) (numPairs * (lookAhead + 1) * 4), 0.0f);
    ringIndex = 0;

    const auto frames = (size_t) (numPairs * maximumBlock * 4);
    bandFrames.assign (frames, 0.0f);
    bandPassFrames.assign (frames, 0.0f);
    delayedFrames.assign (frames, 0.0f);
    for (auto* trace : { &detectorTrace, &targetTrace, &gainTrace })
        trace->assign ((size_t) maximumBlock, 0.0f);

    lastSplit = -1.0f;
    lastWidth = -1.0f;
    settlingFromPrepare = true;
    amountSet = splitSet = widthSet = sensitivitySet = false;
    reductionOut = 0.0f;
    detectorOut = 0.0f;

    historyLength = lookAhead + std::max (1, (int) (primeSeconds * sampleRate));
    inputHistory.setSize (numChannels, historyLength);
    inputHistory.clear();
    primeBlock.setSize (numChannels, maximumBlock);
    historyWrite = 0;
    primePending = true;
}

void DeEsser::setLiveMode (bool live) noexcept
{
    currentLookAhead = live ? 0 : lookAhead;
    ringIndex = 0;
    std::fill (delayRing.begin(), delayRing.end(), 0.0f);
    primePending = true;
}

void DeEsser::listenWhileIdle (const juce::dsp::AudioBlock<float>& block) noexcept
{
    primePending = true;
    rememberInput (block, std::min ((int) block.getNumChannels(), numChannels), (int) block.getNumSamples());
}

void DeEsser::rememberInput (const juce::dsp::AudioBlock<float>& block, int channels, int n) noexcept
{
    if (channels <= 0 || n <= 0 || inputHistory.getNumSamples() != historyLength)
        return;

    auto next = historyWrite;
    for (int ch = 0; ch < channels; ++ch)
        next = feedRing (inputHistory.getWritePointer (ch), historyLength, historyWrite, block.getChannelPointer ((size_t) ch), n);
    historyWrite = next;
}

void DeEsser::primeFromHistory() noexcept
{
    primePending = false;
    if (inputHistory.getNumSamples() != historyLength || primeBlock.getNumSamples() < maximumBlock)
        return;

    for (auto* set : { &crossoverA, &crossoverB, &bandPasses })
        for (auto& lanes : *set)
            lanes.reset();
    std::fill (envelopeLanes.begin(), envelopeLanes.end(), 0.0f);
    std::fill (delayRing.begin(), delayRing.end(), 0.0f);
    ringIndex = 0;
    gain = 1.0f;
    hold = 0;

    // The history in time order, oldest first, one prepared block at a time.
    float ignoredPeak = 0.0f;
    for (int done = 0; done < historyLength;)
    {
        const auto n = std::min (maximumBlock, historyLength - done);
        for (int ch = 0; ch < numChannels; ++ch)
        {
            const auto* ring = inputHistory.getReadPointer (ch);
            auto* out = primeBlock.getWritePointer (ch);
            copyOutOfRing (ring, historyLength, (historyWrite + done) % historyLength, out, n);
        }

        const juce::dsp::AudioBlock<float> block (primeBlock.getArrayOfWritePointers(), (size_t) numChannels, (size_t) n);
        splitAndDetect (block, numChannels, n, ignoredPeak);
        done += n;
    }
}

void DeEsser::splitAndDetect (const juce::dsp::AudioBlock<float>& block, int channels, int n, float& detectorPeak) noexcept
{
    const auto pairs = (channels + 1) / 2;
    if (pairs == 1)
    {
        if (rampingFilters)
            splitBands<true, true> (block, 0, n, detectorPeak);
        else
            splitBands<true, false> (block, 0, n, detectorPeak);
    }
    else
    {
        for (int pair = 0; pair < pairs; ++pair)
        {
            if (rampingFilters)
                splitBands<false, true> (block, pair, n, detectorPeak);
            else
                splitBands<false, false> (block, pair, n, detectorPeak);
        }
        detectSibilance (channels, n, detectorPeak);
    }
    ringIndex = (ringIndex + n) % (currentLookAhead + 1);

    // The ramp ends exactly on the new design.
    if (rampingFilters)
    {
        for (int pair = 0; pair < numPairs; ++pair)
        {
            crossoverRamp.finish (crossoverA[(size_t) pair]);
            crossoverRamp.finish (crossoverB[(size_t) pair]);
            bandRamp.finish (bandPasses[(size_t) pair]);
        }
        rampingFilters = false;
    }
}

DeEsser::FilterDesign DeEsser::designOf (double crossover, double centre, double q) const noexcept
{
    namespace design = dspcore::biquadDesign;
    const auto high = design::highPass (sampleRate, crossover, deesserQ);
    const auto low = design::lowPass (sampleRate, crossover, deesserQ);
    const auto band = design::bandPass (sampleRate, centre, q);

    // Lanes { high 0, high 1, low 0, low 1 } and { detector 0, detector 1, output 0, output 1 }.
    FilterDesign d;
    for (int lane = 0; lane < 2; ++lane)
    {
        d.crossover.setLaneCoefficients (lane, high);
        d.crossover.setLaneCoefficients (lane + 2, low);
        d.band.setLaneCoefficients (lane, band);
        d.band.setLaneCoefficients (lane + 2, band);
    }
    return d;
}

DeEsser::FilterDesign DeEsser::designFor (float split, float width) const noexcept
{
    const auto upper = std::max ((double) minimumSplitHz, maximumFrequencyOfRate * sampleRate);
    const auto f = juce::jlimit ((double) minimumSplitHz, upper, (double) split);
    const auto crossover = 0.65 * f < minimumCrossoverHz ? (double) minimumCrossoverHz
                                                         : std::min (maximumFrequencyOfRate * sampleRate, 0.65 * f);
    const auto q = 6.0 - 5.5 * (double) width;
    return designOf (crossover, f, q);
}

void DeEsser::updateFilters (float split, float width) noexcept
{
    applyDesign (designFor (split, width));
}

namespace
{
template <typename Section>
void copyCoefficients (const Section& from, Section& to) noexcept
{
    to.b0 = from.b0;
    to.b1 = from.b1;
    to.b2 = from.b2;
    to.a1 = from.a1;
    to.a2 = from.a2;
}
} // namespace

void DeEsser::applyDesign (const FilterDesign& d) noexcept
{
    for (int pair = 0; pair < numPairs; ++pair)
    {
        copyCoefficients (d.crossover, crossoverA[(size_t) pair]);
        copyCoefficients (d.crossover, crossoverB[(size_t) pair]);
        copyCoefficients (d.band, bandPasses[(size_t) pair]);
    }
}

void DeEsser::designFilters (double crossover, double centre, double q) noexcept
{
    applyDesign (designOf (crossover, centre, q));
}

void DeEsser::rampFiltersTo (float split, float width, int length) noexcept
{
    // Every pair's sections hold the same design, so the first pair's sets out the steps.
    const auto target = designFor (split, width);
    crossoverRamp.start (crossoverA[0], target.crossover, length);
    bandRamp.start (bandPasses[0], target.band, length);
    rampingFilters = true;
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

    // The release is a time: taken once per block, at its start.
    const auto releaseMs = releaseSmoothed.getCurrentValue();
    releaseSmoothed.skip (n);

    const auto coefficient = [this] (float seconds) { return (float) dspcore::poleForTime (seconds, sampleRate); };
    times.sibilanceAttack = coefficient (0.001f);
    times.sibilanceRelease = coefficient (releaseMs / 1000.0f);
    times.lowAttack = coefficient (0.03f);
    times.lowRelease = coefficient (0.12f);
    times.fast = coefficient (0.0008f);
    times.slow = coefficient (0.01f);
    times.gainAttack = coefficient (0.00015f);
    times.gainRelease = coefficient (std::max (10.0f, 0.7f * releaseMs) / 1000.0f);

    // While the frequency, width, amount or sensitivity glide, the block runs
    // in stretches of at most 32 samples, each with its own filters and curve.
    const auto moving = [this]
    {
        return splitSmoothed.isSmoothing() || widthSmoothed.isSmoothing() || amountSmoothed.isSmoothing()
               || sensitivitySmoothed.isSmoothing();
    };
    const auto gliding = moving() && ! settlingFromPrepare;
    float lowestGain = 1.0f;
    float detectorPeak = 0.0f;

    dspcore::forEachGlideStretch (n, gliding, [&] (int offset, int length)
    {
        takeStretchSettings (length, gliding);

        if (primePending)
            primeFromHistory();

        const auto stretch = block.getSubBlock ((size_t) offset, (size_t) length);
        rememberInput (stretch, channels, length);

        // One channel pair (mono or stereo) is split and detected in one loop, so
        // the filters' and envelopes' sample-to-sample chains overlap.
        splitAndDetect (stretch, channels, length, detectorPeak);

        decibelsOfReduction (length);
        gainsOfReduction (length); // 0 dB gives exactly 1

        followGain (length, lowestGain);
        writeOutput (stretch, channels, length);
    });

    if (! moving())
        settlingFromPrepare = false;

    for (auto* set : { &crossoverA, &crossoverB, &bandPasses })
        for (auto& lanes : *set)
            lanes.flushTinyState();

    blockReduction = dspcore::gainToDecibels (lowestGain, -60.0f);
    const auto z = (float) dspcore::poleForInterval (n / sampleRate, 0.05);
    smoothedReduction = (1.0f - z) * blockReduction + z * smoothedReduction;
    reductionOut = smoothedReduction;
    smoothedDetector = z * smoothedDetector + (1.0f - z) * detectorPeak;
    detectorOut = juce::jlimit (0.0f, 1.0f, smoothedDetector);
}

void DeEsser::retarget (juce::SmoothedValue<float>& value, bool& setSincePrepare, float target) noexcept
{
    if (setSincePrepare && target != value.getTargetValue())
        settlingFromPrepare = false;

    setSincePrepare = true;
    value.setTargetValue (target);
}

void DeEsser::takeStretchSettings (int length, bool rampFilters) noexcept
{
    // The split frequency and width one step along (the rest of the stretch
    // skipped); amount and sensitivity at the stretch's start.
    const auto upper = std::max (minimumSplitHz, (float) maximumFrequencyOfRate * (float) sampleRate);
    const auto s1 = splitSmoothed.getNextValue();
    splitSmoothed.skip (length - 1);
    const auto f = s1 < minimumSplitHz ? minimumSplitHz : std::min (s1, upper);
    const auto w = widthSmoothed.getNextValue();
    widthSmoothed.skip (length - 1);
    const auto amount = amountSmoothed.getCurrentValue();
    const auto sensitivity = sensitivitySmoothed.getCurrentValue();
    amountSmoothed.skip (length);
    sensitivitySmoothed.skip (length);
    splitOut = f;

    if (std::abs (f - lastSplit) > 0.5f || std::abs (w - lastWidth) > 0.005f)
    {
        // While gliding (and not about to prime) the coefficients move to the
        // new design sample by sample over the stretch.
        if (rampFilters && ! primePending && lastSplit > 0.0f)
            rampFiltersTo (f, w, length);
        else
            updateFilters (f, w);
        lastSplit = f;
        lastWidth = w;
    }

    times.floorDb = -20.0f * amount;
    times.floorGain = dspcore::decibelsToGain (times.floorDb);
    times.knee = 4.0f * (1.0f - amount) + 4.0f;
    times.ratio = 10.0f * amount + 2.0f;
    times.threshold = 0.85f - 0.75f * (0.3f * sensitivity * sensitivity + 0.7f * sensitivity);
}

template <bool alsoDetect, bool rampCoefficients>
void DeEsser::splitBands (const juce::dsp::AudioBlock<float>& block, int pair, int n, float& detectorPeak) noexcept
{
    const auto* left = block.getChannelPointer ((size_t) (2 * pair));
    const auto* right = 2 * pair + 1 < (int) block.getNumChannels() && 2 * pair + 1 < numChannels
                            ? block.getChannelPointer ((size_t) (2 * pair + 1))
                            : nullptr;

    // Local copies keep coefficients and states in registers over the loop.
    auto sectionA = crossoverA[(size_t) pair], sectionB = crossoverB[(size_t) pair], bands = bandPasses[(size_t) pair];

    const auto ringLength = currentLookAhead + 1;
    auto* ring = delayRing.data() + (size_t) (pair * (lookAhead + 1) * 4);
    auto* crossed = bandFrames.data() + (size_t) (pair * maximumBlock * 4);
    auto* delayed = delayedFrames.data() + (size_t) (pair * maximumBlock * 4);
    auto* bandPassed = bandPassFrames.data() + (size_t) (pair * maximumBlock * 4);
    auto index = ringIndex;

    const auto coefficients = envelopeCoefficients (times);
    PairEnvelopes envelopes { Float4::loadUnaligned (envelopeLanes.data()), Float4::loadUnaligned (envelopeLanes.data() + 4) };
    auto peak = detectorPeak;

    for (int i = 0; i < n; ++i)
    {
        if constexpr (rampCoefficients)
        {
            crossoverRamp.step (sectionA);
            crossoverRamp.step (sectionB);
            bandRamp.step (bands);
        }

        // { high 0, high 1, low 0, low 1 }; a missing second channel runs on silence.
        const auto second = right != nullptr ? right[i] : 0.0f;
        const auto highLow = sectionB.processSample (sectionA.processSample (Float4 (left[i], second, left[i], second)));
        const auto readIndex = index + 1 == ringLength ? 0 : index + 1;
        highLow.storeUnaligned (ring + 4 * index);
        const auto late = Float4::loadUnaligned (ring + 4 * readIndex);
        index = readIndex;

        late.storeUnaligned (delayed + 4 * i);
        const auto detectorAndOutput = bands.processSample (dspcore::joinLowHalves (highLow, late));
        detectorAndOutput.storeUnaligned (bandPassed + 4 * i);

        if constexpr (alsoDetect)
        {
            // A single pair needs no crossover frames later, so its frames keep
            // the high envelopes, and the detector and target traces the
            // largest sibilance and low envelopes, for the detector pass below.
            followEnvelopes (envelopes, coefficients, highLow, detectorAndOutput);
            const auto levels = largestOfPairs (envelopes.level);
            detectorTrace[(size_t) i] = levels.get (0);
            targetTrace[(size_t) i] = levels.get (2);
            envelopes.high.storeUnaligned (crossed + 4 * i);
        }
        else
        {
            highLow.storeUnaligned (crossed + 4 * i);
        }
    }

    if constexpr (alsoDetect)
    {
        auto* sibilance = detectorTrace.data();
        const auto* low = targetTrace.data();
        int i = 0;
        for (; i + 4 <= n; i += 4)
            detectorsOfFour (Float4::loadUnaligned (sibilance + i), Float4::loadUnaligned (low + i), crossed + 4 * i, peak).storeUnaligned (sibilance + i);

        for (; i < n; ++i)
        {
            const auto* high = crossed + 4 * i; // { fast 0, fast 1, slow 0, slow 1 }
            const auto ratio0 = high[2] > 1.0e-6f ? high[0] / high[2] : 0.0f;
            const auto ratio1 = high[3] > 1.0e-6f ? high[1] / high[3] : 0.0f;
            sibilance[i] = detectorOf (sibilance[i], low[i], std::max (0.0f, std::max (ratio0, ratio1)), peak);
        }

        envelopes.level.storeUnaligned (envelopeLanes.data());
        envelopes.high.storeUnaligned (envelopeLanes.data() + 4);
        detectorPeak = peak;
    }

    crossoverA[(size_t) pair] = sectionA;
    crossoverB[(size_t) pair] = sectionB;
    bandPasses[(size_t) pair] = bands;
}

// One pair (mono or stereo) keeps its envelopes in registers; more pairs work
// on them in memory.
void DeEsser::detectSibilance (int channels, int n, float& detectorPeak) noexcept
{
    const auto pairs = (channels + 1) / 2;
    const auto coefficients = envelopeCoefficients (times);

    PairEnvelopes first { Float4::loadUnaligned (envelopeLanes.data()), Float4::loadUnaligned (envelopeLanes.data() + 4) };
    const auto* band = bandFrames.data();
    const auto* bandPassed = bandPassFrames.data();
    auto* detectors = detectorTrace.data();
    auto peak = detectorPeak;

    for (int i = 0; i < n; ++i)
    {
        float largestSibilance = 0.0f, largestLow = 0.0f, largestRatio = 0.0f;

        followPair (first, coefficients, Float4::loadUnaligned (band + 4 * i), Float4::loadUnaligned (bandPassed + 4 * i), largestSibilance,
                    largestLow, largestRatio);

        for (int pair = 1; pair < pairs; ++pair)
        {
            auto* stored = envelopeLanes.data() + 8 * pair;
            PairEnvelopes e { Float4::loadUnaligned (stored), Float4::loadUnaligned (stored + 4) };
            const auto at = (size_t) (pair * maximumBlock * 4 + 4 * i);
            followPair (e, coefficients, Float4::loadUnaligned (band + at), Float4::loadUnaligned (bandPassed + at), largestSibilance, largestLow,
                        largestRatio);
            e.level.storeUnaligned (stored);
            e.high.storeUnaligned (stored + 4);
        }

        detectors[i] = detectorOf (largestSibilance, largestLow, largestRatio, peak);
    }

    first.level.storeUnaligned (envelopeLanes.data());
    first.high.storeUnaligned (envelopeLanes.data() + 4);
    detectorPeak = peak;
}

// The reduction (dB) each detector value asks for, 0 up to the threshold, four
// samples at a time with both curve segments worked out and one chosen.
void DeEsser::decibelsOfReduction (int n) noexcept
{
    const auto t = times;
    const auto lineSlope = -(1.0f - 1.0f / t.ratio);
    const auto curve = [&t, lineSlope] (float detector)
    {
        const auto over = 22.0f * (detector - t.threshold);
        const auto reduction = over > t.knee ? lineSlope * over
                                             : -(1.0f - 1.0f / ((t.ratio - 1.0f) * (over / t.knee) * (over / t.knee) + 1.0f))
                                                   * over * (over / t.knee);
        return detector > t.threshold ? std::max (t.floorDb, reduction) : 0.0f;
    };

    int i = 0;
    const auto one = Float4 (1.0f);
    const auto zero = Float4 (0.0f);
    const auto threshold = Float4 (t.threshold);
    const auto knee = Float4 (t.knee);
    const auto bend = Float4 (t.ratio - 1.0f);
    const auto slope = Float4 (lineSlope);
    const auto floor = Float4 (t.floorDb);
    const auto twentyTwo = Float4 (22.0f);

    for (; i + 4 <= n; i += 4)
    {
        const auto detector = Float4::loadUnaligned (detectorTrace.data() + i);
        const auto over = (twentyTwo * (detector - threshold));
        const auto x = (over / knee);
        const auto inKnee = (((zero - (one - (one / (((bend * x) * x) + one)))) * over) * x);
        const auto reduction = dspcore::max (dspcore::select (over > knee, (slope * over), inKnee), floor);
        dspcore::select (detector > threshold, reduction, zero).storeUnaligned (targetTrace.data() + i);
    }

    for (; i < n; ++i)
        targetTrace[(size_t) i] = curve (detectorTrace[(size_t) i]);
}

void DeEsser::gainsOfReduction (int n) noexcept
{
    auto* trace = targetTrace.data();
    int i = 0;
    for (; i + 4 <= n; i += 4)
        dspcore::fastDecibelsToGain (Float4::loadUnaligned (trace + i)).storeUnaligned (trace + i);
    for (; i < n; ++i)
        trace[i] = dspcore::fastDecibelsToGain (trace[i]);
}

void DeEsser::followGain (int n, float& lowestGain) noexcept
{
    const auto t = times;
    auto g = gain, lowest = lowestGain;
    auto holding = hold;

    for (int i = 0; i < n; ++i)
    {
        if (detectorTrace[(size_t) i] > 0.85f * t.threshold)
            holding = holdLength;

        // Both candidate steps are worked out before the choice, which keeps
        // the comparison off the sample-to-sample chain.
        const auto targetGain = std::max (t.floorGain, targetTrace[(size_t) i]);
        const auto attacked = (1.0f - t.gainAttack) * targetGain + t.gainAttack * g;
        const auto released = (1.0f - t.gainRelease) * targetGain + t.gainRelease * g;
        const auto falling = targetGain < g;

        if (holding <= 0)
            g = falling ? attacked : released;
        else
        {
            g = falling ? attacked : g;
            --holding;
        }

        lowest = std::min (lowest, g);
        gainTrace[(size_t) i] = g;
    }

    gain = g;
    hold = holding;
    lowestGain = lowest;
}

void DeEsser::writeOutput (const juce::dsp::AudioBlock<float>& block, int channels, int n) noexcept
{
    for (int ch = 0; ch < channels; ++ch)
    {
        auto* out = block.getChannelPointer ((size_t) ch);
        const auto* delayed = delayedFrames.data() + frameOffset (ch);
        const auto* bandPassed = bandPassFrames.data() + frameOffset (ch);

        for (int i = 0; i < n; ++i)
        {
            const auto cut = (1.0f - gainTrace[(size_t) i]) * bandPassed[4 * i + 2];
            out[i] = delta ? cut : delayed[4 * i] - cut + delayed[4 * i + 2];
        }
    }
}

void DeEsser::copyStateFrom (const DeEsser& other) noexcept
{
    jassert (other.numChannels == numChannels && other.lookAhead == lookAhead);

    active = other.active;
    delta = other.delta;

    const auto pairs = std::min (crossoverA.size(), other.crossoverA.size());
    for (size_t pair = 0; pair < pairs; ++pair)
    {
        crossoverA[pair] = other.crossoverA[pair];
        crossoverB[pair] = other.crossoverB[pair];
        bandPasses[pair] = other.bandPasses[pair];
    }

    std::copy_n (other.envelopeLanes.begin(), std::min (envelopeLanes.size(), other.envelopeLanes.size()),
                 envelopeLanes.begin());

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
    std::copy_n (other.delayRing.begin(), std::min (delayRing.size(), other.delayRing.size()), delayRing.begin());
    lastSplit = other.lastSplit;
    lastWidth = other.lastWidth;
    if (inputHistory.getNumChannels() == other.inputHistory.getNumChannels() && historyLength == other.historyLength)
        for (int ch = 0; ch < inputHistory.getNumChannels(); ++ch)
            inputHistory.copyFrom (ch, 0, other.inputHistory, ch, 0, historyLength);
    historyWrite = other.historyWrite;
    primePending = other.primePending;
    settlingFromPrepare = other.settlingFromPrepare;
    amountSet = other.amountSet;
    splitSet = other.splitSet;
    widthSet = other.widthSet;
    sensitivitySet = other.sensitivitySet;
    reductionOut = other.reductionOut;
    detectorOut = other.detectorOut;
    splitOut = other.splitOut;
}
