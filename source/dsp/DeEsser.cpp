/*
 * Removes sibilance from up to numChannels channels, handled in pairs that share four-lane
 * registers. Each pair goes through two cascaded crossover sections that give high and low bands,
 * then through a look-ahead ring. One band-pass set detects on the current high band, and another
 * shapes the delayed high band for output. Envelope followers produce one detector for all pairs.
 * decibelsOfReduction turns the detector into a reduction and followGain turns that into a gain
 * with hold, and writeOutput subtracts the scaled band. The traces are reused in stages:
 * detectorTrace first holds sibilance envelopes and then detectors, and targetTrace holds low
 * envelopes, then decibels, then target gains. For that reason process must call the steps in its
 * own order.
 */
#include "dsp/DeEsser.h"
#include "dsp/DynamicsMath.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 // x86-64 always includes SSE2, so _M_X64 counts as SSE2 for compilers that do not define
 // __SSE2__.
 #define KD_DEESSER_SSE2 1
#else
 #define KD_DEESSER_SSE2 0
#endif

namespace
{
// A Q of 1/√2 makes each crossover section Butterworth. Two in cascade give a fourth-order
// Linkwitz-Riley split.
constexpr double butterworthQ = 0.7071068;
constexpr float minimumSplitHz = 2000.0f;
constexpr float minimumCrossoverHz = 1500.0f;
constexpr double maximumFrequencyOfRate = 0.45; // keep designs below 0.45 x rate

// Four floats with the few operations the sections need: an SSE2 register, or
// an array elsewhere (named functions, as not every compiler has operators on
// SSE types).
#if KD_DEESSER_SSE2
using Lanes = __m128;
// Unaligned loads and stores, so a frame may start at any float in the vectors.
inline Lanes load (const float* p) noexcept { return _mm_loadu_ps (p); }
inline void store (float* p, Lanes v) noexcept { _mm_storeu_ps (p, v); }
inline Lanes add (Lanes a, Lanes b) noexcept { return _mm_add_ps (a, b); }
inline Lanes sub (Lanes a, Lanes b) noexcept { return _mm_sub_ps (a, b); }
inline Lanes mul (Lanes a, Lanes b) noexcept { return _mm_mul_ps (a, b); }
// Puts the channel pair { a, b } into both halves, so lanes 0 and 1 and lanes 2 and 3 can take
// different designs on the same samples.
inline Lanes frame (float a, float b) noexcept { return _mm_setr_ps (a, b, a, b); }
inline Lanes lowHalves (Lanes a, Lanes b) noexcept { return _mm_movelh_ps (a, b); }
inline Lanes lanes (float a, float b, float c, float d) noexcept { return _mm_setr_ps (a, b, c, d); }
inline Lanes divide (Lanes a, Lanes b) noexcept { return _mm_div_ps (a, b); }
inline Lanes maximum (Lanes a, Lanes b) noexcept { return _mm_max_ps (a, b); }
// Clears only the sign bit, which is what andnot with -0.0 does.
inline Lanes magnitude (Lanes a) noexcept { return _mm_andnot_ps (_mm_set1_ps (-0.0f), a); }
// a > b ? x : y in every lane.
inline Lanes whereGreater (Lanes a, Lanes b, Lanes x, Lanes y) noexcept
{
    // The compare gives all-ones lanes where a > b, so the and/andnot blend picks x there and y
    // elsewhere.
    const auto mask = _mm_cmpgt_ps (a, b);
    return _mm_or_ps (_mm_and_ps (mask, x), _mm_andnot_ps (mask, y));
}
// { a0, a1, b2, b3 }, { a0, a1, a0, a1 }, { a2, a3, a2, a3 } and { a1, a0, a3, a2 }.
inline Lanes lowOfFirstHighOfSecond (Lanes a, Lanes b) noexcept { return _mm_shuffle_ps (a, b, _MM_SHUFFLE (3, 2, 1, 0)); }
inline Lanes lowTwice (Lanes a) noexcept { return _mm_movelh_ps (a, a); }
inline Lanes highTwice (Lanes a) noexcept { return _mm_movehl_ps (a, a); }
inline Lanes swapNeighbours (Lanes a) noexcept { return _mm_shuffle_ps (a, a, _MM_SHUFFLE (2, 3, 0, 1)); }
inline float lane0 (Lanes a) noexcept { return _mm_cvtss_f32 (a); }
inline float lane2 (Lanes a) noexcept { return _mm_cvtss_f32 (_mm_movehl_ps (a, a)); }
inline Lanes minimum (Lanes a, Lanes b) noexcept { return _mm_min_ps (a, b); }
inline Lanes squareRoot (Lanes a) noexcept { return _mm_sqrt_ps (a); }
// { a2, a3, b2, b3 } and { a0, a2, b0, b2 }.
inline Lanes highHalves (Lanes a, Lanes b) noexcept { return _mm_movehl_ps (b, a); }
inline Lanes evenLanes (Lanes a, Lanes b) noexcept { return _mm_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0)); }
#else
// Portable fallback with the same lane layout and the same per-lane operation order as the SSE2
// path.
struct Lanes
{
    float v[4];
};
inline Lanes load (const float* p) noexcept { return { { p[0], p[1], p[2], p[3] } }; }
inline void store (float* p, Lanes a) noexcept { std::copy (a.v, a.v + 4, p); }
inline Lanes add (Lanes a, Lanes b) noexcept { return { { a.v[0] + b.v[0], a.v[1] + b.v[1], a.v[2] + b.v[2], a.v[3] + b.v[3] } }; }
inline Lanes sub (Lanes a, Lanes b) noexcept { return { { a.v[0] - b.v[0], a.v[1] - b.v[1], a.v[2] - b.v[2], a.v[3] - b.v[3] } }; }
inline Lanes mul (Lanes a, Lanes b) noexcept { return { { a.v[0] * b.v[0], a.v[1] * b.v[1], a.v[2] * b.v[2], a.v[3] * b.v[3] } }; }
inline Lanes frame (float a, float b) noexcept { return { { a, b, a, b } }; }
inline Lanes lowHalves (Lanes a, Lanes b) noexcept { return { { a.v[0], a.v[1], b.v[0], b.v[1] } }; }
inline Lanes lanes (float a, float b, float c, float d) noexcept { return { { a, b, c, d } }; }
inline Lanes divide (Lanes a, Lanes b) noexcept { return { { a.v[0] / b.v[0], a.v[1] / b.v[1], a.v[2] / b.v[2], a.v[3] / b.v[3] } }; }
inline Lanes maximum (Lanes a, Lanes b) noexcept { return { { std::max (a.v[0], b.v[0]), std::max (a.v[1], b.v[1]), std::max (a.v[2], b.v[2]), std::max (a.v[3], b.v[3]) } }; }
inline Lanes magnitude (Lanes a) noexcept { return { { std::abs (a.v[0]), std::abs (a.v[1]), std::abs (a.v[2]), std::abs (a.v[3]) } }; }
inline Lanes whereGreater (Lanes a, Lanes b, Lanes x, Lanes y) noexcept
{
    Lanes r;
    for (int j = 0; j < 4; ++j)
        r.v[j] = a.v[j] > b.v[j] ? x.v[j] : y.v[j];
    return r;
}
inline Lanes lowOfFirstHighOfSecond (Lanes a, Lanes b) noexcept { return { { a.v[0], a.v[1], b.v[2], b.v[3] } }; }
inline Lanes lowTwice (Lanes a) noexcept { return { { a.v[0], a.v[1], a.v[0], a.v[1] } }; }
inline Lanes highTwice (Lanes a) noexcept { return { { a.v[2], a.v[3], a.v[2], a.v[3] } }; }
inline Lanes swapNeighbours (Lanes a) noexcept { return { { a.v[1], a.v[0], a.v[3], a.v[2] } }; }
inline float lane0 (Lanes a) noexcept { return a.v[0]; }
inline float lane2 (Lanes a) noexcept { return a.v[2]; }
inline Lanes minimum (Lanes a, Lanes b) noexcept { return { { std::min (a.v[0], b.v[0]), std::min (a.v[1], b.v[1]), std::min (a.v[2], b.v[2]), std::min (a.v[3], b.v[3]) } }; }
inline Lanes squareRoot (Lanes a) noexcept { return { { std::sqrt (a.v[0]), std::sqrt (a.v[1]), std::sqrt (a.v[2]), std::sqrt (a.v[3]) } }; }
inline Lanes highHalves (Lanes a, Lanes b) noexcept { return { { a.v[2], a.v[3], b.v[2], b.v[3] } }; }
inline Lanes evenLanes (Lanes a, Lanes b) noexcept { return { { a.v[0], a.v[2], b.v[0], b.v[2] } }; }
#endif

// The envelopes of a channel pair: { sibilance 0, sibilance 1, low 0, low 1 }
// and { fast high 0, fast high 1, slow high 0, slow high 1 }, with their
// per-lane attack and release coefficients.
struct PairEnvelopes
{
    // level holds power-like sibilance envelopes in lanes 0 and 1 and magnitude low envelopes in
    // lanes 2 and 3. high holds fast and slow magnitude envelopes of the high band.
    Lanes level, high;
};

struct EnvelopeCoefficients
{
    // highComplement is 1 - highCoefficient per lane, precomputed so the high-envelope update
    // needs no subtraction.
    Lanes attack, release, highCoefficient, highComplement;
};

template <typename Times>
EnvelopeCoefficients envelopeCoefficients (const Times& t) noexcept
{
    // Lanes 0 and 1 get the sibilance times and lanes 2 and 3 the low times, matching the layout
    // of PairEnvelopes::level.
    return { lanes (t.sibilanceAttack, t.sibilanceAttack, t.lowAttack, t.lowAttack),
             lanes (t.sibilanceRelease, t.sibilanceRelease, t.lowRelease, t.lowRelease),
             lanes (t.fast, t.fast, t.slow, t.slow),
             lanes (1.0f - t.fast, 1.0f - t.fast, 1.0f - t.slow, 1.0f - t.slow) };
}

// One sample of a pair: updates its envelopes from the crossover frame
// { high, low } and band-pass frame { detector, output }.
inline void followEnvelopes (PairEnvelopes& e, const EnvelopeCoefficients& c, Lanes band, Lanes bandPassed) noexcept
{
    const auto one = lanes (1.0f, 1.0f, 1.0f, 1.0f);
    // band is { high 0, high 1, low 0, low 1 }, so lanes 2 and 3 of magnitudes are the low-band
    // magnitudes.
    const auto magnitudes = magnitude (band);

    const auto input = lowOfFirstHighOfSecond (mul (bandPassed, bandPassed), magnitudes); // { q0^2, q1^2, |l0|, |l1| }
    // Both candidates first, then the choice: keeps the comparison off the
    // sample-to-sample chain.
    const auto attacked = add (mul (sub (one, c.attack), input), mul (c.attack, e.level));
    const auto released = add (mul (sub (one, c.release), input), mul (c.release, e.level));
    // The attack coefficient applies where the input is above the envelope and the release
    // coefficient elsewhere. For a 1 ms attack at 48 kHz the coefficient is exp(-1/48) ≈ 0.979.
    e.level = whereGreater (input, e.level, attacked, released);
    // lowTwice feeds |high 0| and |high 1| to both the fast lanes 0 and 1 and the slow lanes 2 and
    // 3. Each lane is a one-pole smoother e = (1 - c)x + c·e.
    e.high = add (mul (c.highComplement, lowTwice (magnitudes)), mul (c.highCoefficient, e.high));
}

// One sample of a pair: followEnvelopes, then raises the largest sibilance
// envelope, low envelope and fast/slow ratio seen so far.
inline void followPair (PairEnvelopes& e, const EnvelopeCoefficients& c, Lanes band, Lanes bandPassed,
                        float& largestSibilance, float& largestLow, float& largestRatio) noexcept
{
    followEnvelopes (e, c, band, bandPassed);

    // Taking the max with the swapped neighbour puts the louder channel's sibilance envelope in
    // lane 0 and the louder low envelope in lane 2.
    const auto levels = maximum (e.level, swapNeighbours (e.level));
    const auto slow = highTwice (e.high);
    // Lanes 0 and 1 become fast/slow per channel. A slow envelope at or below 1e-6 gives 0
    // instead, so silence cannot produce a huge ratio. The quotient in that masked lane is
    // discarded.
    const auto ratios = whereGreater (slow, lanes (1.0e-6f, 1.0e-6f, 1.0e-6f, 1.0e-6f), divide (e.high, slow),
                                      lanes (0.0f, 0.0f, 0.0f, 0.0f));

    // The running maxima start at zero for each sample and are raised by every pair, so all
    // channels share one detector.
    largestSibilance = std::max (largestSibilance, lane0 (levels));
    largestLow = std::max (largestLow, lane2 (levels));
    largestRatio = std::max (largestRatio, lane0 (maximum (ratios, swapNeighbours (ratios))));
}

// The detector from the largest envelopes of a sample. The largest root of the
// sibilance envelopes is the root of the largest one; min and max clamp
// exactly like jlimit, without branches.
inline float detectorOf (float largestSibilance, float largestLow, float largestRatio, float& peak) noexcept
{
    // The ratio boost is 0.3 per unit above 1, capped at 0.6. The square root turns the power
    // envelope into an amplitude that is compared with the low magnitude. For example, sibilance
    // 0.01, low 0.1 and ratio 2 give 1.3 × 0.1 / 0.10001 ≈ 1.3.
    const auto detector = (1.0f + std::min (std::max (0.3f * (largestRatio - 1.0f), 0.0f), 0.6f))
                          * std::sqrt (largestSibilance + 1.0e-12f) / (largestLow + 1.0e-5f);
    // Only the peak is clamped to 0..1. The returned detector stays unclamped for the reduction
    // curve.
    peak = std::max (peak, std::min (std::max (detector, 0.0f), 1.0f));
    return detector;
}

// detectorOf for four samples at once, from their largest sibilance and low
// envelopes and two pairs of high-envelope frames { fast 0, fast 1, slow 0,
// slow 1 } each (samples 0 and 1 in the first pair, 2 and 3 in the second),
// with the same operations; returns the detectors and raises peak. Four
// samples share each square root and division.
inline Lanes detectorsOfFour (Lanes largestSibilance, Lanes largestLow, const float* highFrames, float& peak) noexcept
{
    const auto zero = lanes (0.0f, 0.0f, 0.0f, 0.0f);
    const auto tiny = lanes (1.0e-6f, 1.0e-6f, 1.0e-6f, 1.0e-6f);
    // first points at two frames, samples k and k+1. highHalves gathers their slow lanes and
    // lowHalves their fast lanes. The result holds sample k's ratio in lane 0 and sample k+1's in
    // lane 2.
    const auto largestRatios = [&] (const float* first)
    {
        // { fast/slow of both channels of one sample, then of the next }, 0 where slow is tiny.
        const auto a = load (first), b = load (first + 4);
        const auto slow = highHalves (a, b);
        const auto ratios = whereGreater (slow, tiny, divide (lowHalves (a, b), slow), zero);
        // The extra max with zero matches the scalar path, where the largest ratio starts at 0.
        return maximum (zero, maximum (ratios, swapNeighbours (ratios)));
    };
    // evenLanes gathers lanes 0 and 2 of both halves, giving the ratios of samples i to i+3 in
    // order.
    const auto ratio = evenLanes (largestRatios (highFrames), largestRatios (highFrames + 8));

    const auto boost = minimum (maximum (mul (lanes (0.3f, 0.3f, 0.3f, 0.3f), sub (ratio, lanes (1.0f, 1.0f, 1.0f, 1.0f))), zero),
                                lanes (0.6f, 0.6f, 0.6f, 0.6f));
    const auto root = squareRoot (add (largestSibilance, lanes (1.0e-12f, 1.0e-12f, 1.0e-12f, 1.0e-12f)));
    const auto detector = divide (mul (add (lanes (1.0f, 1.0f, 1.0f, 1.0f), boost), root),
                                  add (largestLow, lanes (1.0e-5f, 1.0e-5f, 1.0e-5f, 1.0e-5f)));

    const auto clamped = minimum (maximum (detector, zero), lanes (1.0f, 1.0f, 1.0f, 1.0f));
    // After the neighbour max, lanes 0 and 2 together cover all four clamped detectors.
    const auto largest = maximum (clamped, swapNeighbours (clamped));
    peak = std::max (peak, std::max (lane0 (largest), lane2 (largest)));
    return detector;
}

// A BiquadLanes with coefficients and state in registers for a sample loop.
struct RunningLanes
{
    // Copies the coefficients and state into registers. Only the state is written back, through
    // storeState.
    explicit RunningLanes (const BiquadLanes& f) noexcept
        : b0 (load (f.b0.data())), b1 (load (f.b1.data())), b2 (load (f.b2.data())), a1 (load (f.a1.data())),
          a2 (load (f.a2.data())), s1 (load (f.s1.data())), s2 (load (f.s2.data()))
    {
    }

    // BiquadFilter::processSample on every lane.
    Lanes process (Lanes x) noexcept
    {
        // Transposed direct form II with the same operation order as processLane, so each lane
        // gives the same floats.
        const auto y = add (mul (b0, x), s1);
        s1 = add (sub (mul (b1, x), mul (a1, y)), s2);
        s2 = sub (mul (b2, x), mul (a2, y));
        return y;
    }

    // Must run after the sample loop. Otherwise the next block restarts from the old filter state.
    void storeState (BiquadLanes& f) const noexcept
    {
        store (f.s1.data(), s1);
        store (f.s2.data(), s2);
    }

    Lanes b0, b1, b2, a1, a2, s1, s2;
};
} // namespace

void DeEsser::prepare (const juce::dsp::ProcessSpec& spec)
{
    // A non-positive rate becomes 44100, and at least one sample and one channel are assumed.
    // Three channels give two pairs, and the second pair's missing channel runs on silence.
    sampleRate = spec.sampleRate > 0.0 ? spec.sampleRate : 44100.0;
    maximumBlock = std::max (1, (int) spec.maximumBlockSize);
    numChannels = std::max (1, (int) spec.numChannels);
    numPairs = (numChannels + 1) / 2;

    // One four-lane set per pair for each of crossover A, crossover B and the band-passes.
    for (auto* set : { &crossoverA, &crossoverB, &bandPasses })
        set->assign ((size_t) numPairs, {});

    // Placeholder designs; the first block designs the real ones.
    for (int pair = 0; pair < numPairs; ++pair)
    {
        for (int lane = 0; lane < 2; ++lane)
        {
            for (auto* crossoverSection : { &crossoverA, &crossoverB })
            {
                auto& lanes = (*crossoverSection)[(size_t) pair];
                // Lanes 0 and 1 high-pass and lanes 2 and 3 low-pass the two channels. crossoverB
                // repeats crossoverA so the two sections run in cascade.
                lanes.setLane (lane, BiquadLanes::highPass, sampleRate, 6500.0, butterworthQ);
                lanes.setLane (lane + 2, BiquadLanes::lowPass, sampleRate, 6500.0, butterworthQ);
            }
            // Lanes 0 and 1 are the detector band-passes and lanes 2 and 3 the output band-passes.
            // Every call here and in updateFilters gives both the same design.
            bandPasses[(size_t) pair].setLane (lane, BiquadLanes::bandPass, sampleRate, 6500.0, 2.0);
            bandPasses[(size_t) pair].setLane (lane + 2, BiquadLanes::bandPass, sampleRate, 6500.0, 2.0);
        }
    }

    // Each smoother ramps over 20 ms (50 ms for release) and starts at its default, so the first
    // block does not glide from zero.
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

    // Eight floats per pair: the four level lanes, then the four high lanes.
    envelopeLanes.assign ((size_t) (numPairs * 8), 0.0f);

    gain = 1.0f;
    blockReduction = 0.0f;
    smoothedReduction = 0.0f;
    smoothedDetector = 0.0f;
    hold = 0;
    holdLength = std::max (1, (int) (0.003 * sampleRate));  // 3 ms
    lookAhead = std::max (1, (int) (0.002 * sampleRate));   // 2 ms
    currentLookAhead = lookAhead;
    // Each pair's ring holds lookAhead + 1 frames of four floats. At 48 kHz, lookAhead is 96,
    // giving 97 frames or 388 floats per pair.
    delayRing.assign ((size_t) (numPairs * (lookAhead + 1) * 4), 0.0f);
    ringIndex = 0;

    // One four-float frame per sample per pair. The traces that follow hold one value per sample,
    // shared by all pairs.
    const auto frames = (size_t) (numPairs * maximumBlock * 4);
    bandFrames.assign (frames, 0.0f);
    bandPassFrames.assign (frames, 0.0f);
    delayedFrames.assign (frames, 0.0f);
    for (auto* trace : { &detectorTrace, &targetTrace, &gainTrace })
        trace->assign ((size_t) maximumBlock, 0.0f);

    // The split is never below 2000 Hz, so -1 guarantees the first process call runs
    // updateFilters.
    lastSplit = -1.0f;
    lastWidth = -1.0f;
    reductionOut = 0.0f;
    detectorOut = 0.0f;
}

void DeEsser::setLiveMode (bool live) noexcept
{
    // Live mode drops the look-ahead to zero. The ring is sized for lookAhead, so either length
    // fits.
    currentLookAhead = live ? 0 : lookAhead;
    // The ring is cleared and its index reset because its length changes, and old frames would
    // otherwise come out at the wrong delay.
    ringIndex = 0;
    std::fill (delayRing.begin(), delayRing.end(), 0.0f);
}

void DeEsser::updateFilters (float split, float width) noexcept
{
    const auto upper = std::max ((double) minimumSplitHz, maximumFrequencyOfRate * sampleRate);
    const auto f = juce::jlimit ((double) minimumSplitHz, upper, (double) split);
    // The crossover sits at 0.65 of the split, with a floor of 1500 Hz and a cap of 0.45 × rate. A
    // 6500 Hz split gives 4225 Hz, and a 2000 Hz split gives 1500 Hz.
    const auto crossover = 0.65 * f < minimumCrossoverHz ? (double) minimumCrossoverHz
                                                         : std::min (maximumFrequencyOfRate * sampleRate, 0.65 * f);
    // Width 0 gives Q 6 (narrow) and width 1 gives Q 0.5. The default width of 0.62 gives about
    // 2.59.
    const auto q = 6.0 - 5.5 * (double) width;

    for (int pair = 0; pair < numPairs; ++pair)
    {
        for (int lane = 0; lane < 2; ++lane)
        {
            for (auto* crossoverSection : { &crossoverA, &crossoverB })
            {
                auto& lanes = (*crossoverSection)[(size_t) pair];
                lanes.setLane (lane, BiquadLanes::highPass, sampleRate, crossover, butterworthQ);
                lanes.setLane (lane + 2, BiquadLanes::lowPass, sampleRate, crossover, butterworthQ);
            }
            bandPasses[(size_t) pair].setLane (lane, BiquadLanes::bandPass, sampleRate, f, q);
            bandPasses[(size_t) pair].setLane (lane + 2, BiquadLanes::bandPass, sampleRate, f, q);
        }
    }
}

void DeEsser::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    // Inactive blocks pass through untouched, with meters zeroed. Filters, ring and envelopes do
    // not advance.
    if (! active)
    {
        reductionOut = 0.0f;
        detectorOut = 0.0f;
        blockReduction = 0.0f;
        return;
    }

    const auto n = (int) block.getNumSamples();
    const auto channels = std::min ((int) block.getNumChannels(), numChannels);

    // Blocks that are empty or longer than prepare allowed are left as they are, because the frame
    // and trace buffers only hold maximumBlock samples.
    if (n <= 0 || n > maximumBlock || channels <= 0)
        return;

    const auto rate = (float) sampleRate;
    const auto upper = std::max (minimumSplitHz, (float) maximumFrequencyOfRate * rate);

    // Split and width take one smoothed value per block and skip the rest, so the filters are
    // redesigned at most once per block. All five smoothers still advance by n.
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

    // Redesigning only on a move of more than 0.5 Hz or 0.005 in width avoids recomputing
    // coefficients every block while a smoother settles.
    if (std::abs (f - lastSplit) > 0.5f || std::abs (w - lastWidth) > 0.005f)
    {
        lastSplit = f;
        lastWidth = w;
        updateFilters (f, w);
    }

    // The pole of a one-pole smoother with the given time constant. For 10 ms at 48 kHz it is
    // exp(-1/480) ≈ 0.9979.
    const auto coefficient = [rate] (float seconds) { return std::exp (-1.0f / (seconds * rate)); };
    times.sibilanceAttack = coefficient (0.001f);
    times.sibilanceRelease = coefficient (releaseMs / 1000.0f);
    times.lowAttack = coefficient (0.03f);
    times.lowRelease = coefficient (0.12f);
    times.fast = coefficient (0.0008f);
    times.slow = coefficient (0.01f);
    times.gainAttack = coefficient (0.00015f);
    // Gain release is 70% of the release parameter, with a minimum of 10 ms. A 90 ms release gives
    // 63 ms.
    times.gainRelease = coefficient (std::max (10.0f, 0.7f * releaseMs) / 1000.0f);

    // Amount 0.5 gives a floor of -10 dB (gain ≈ 0.316), a knee of 6 and a ratio of 7. Sensitivity
    // 0.5 gives threshold 0.85 - 0.75 × 0.425 ≈ 0.531.
    times.floorDb = -20.0f * amount;
    times.floorGain = times.floorDb <= -100.0f ? 0.0f : std::pow (10.0f, times.floorDb / 20.0f);
    times.knee = 4.0f * (1.0f - amount) + 4.0f;
    times.ratio = 10.0f * amount + 2.0f;
    times.threshold = 0.85f - 0.75f * (0.3f * sensitivity * sensitivity + 0.7f * sensitivity);

    // One channel pair (mono or stereo) is split and detected in one loop, so
    // the filters' and envelopes' sample-to-sample chains overlap.
    float lowestGain = 1.0f;
    float detectorPeak = 0.0f;
    const auto pairs = (channels + 1) / 2;

    // A single pair detects inside splitBands. More pairs first store every pair's frames, and
    // then detectSibilance combines them sample by sample.
    if (pairs == 1)
    {
        splitBands<true> (block, 0, n, detectorPeak);
    }
    else
    {
        for (int pair = 0; pair < pairs; ++pair)
            splitBands<false> (block, pair, n, detectorPeak);
        detectSibilance (channels, n, detectorPeak);
    }
    // Each pair's loop starts from ringIndex and steps n times modulo the ring length, so this is
    // where all of them ended.
    ringIndex = (ringIndex + n) % (currentLookAhead + 1);

    decibelsOfReduction (n);
    // The reduction in decibels is overwritten in place by linear target gains.
    dynamicsmath::decibelsToGains (targetTrace.data(), targetTrace.data(), n); // 0 dB gives exactly 1

    followGain (n, lowestGain);
    writeOutput (block, channels, n);

    // Tiny filter state is flushed once per block rather than per sample.
    for (auto* set : { &crossoverA, &crossoverB, &bandPasses })
        for (auto& lanes : *set)
            lanes.snapToZero();

    // The lowest gain of the block in decibels, floored at -60. A lowest gain of 0.5 gives about
    // -6.02 dB.
    blockReduction = lowestGain > 0.0f ? std::max (20.0f * std::log10 (lowestGain), -60.0f) : -60.0f;
    // The meters' smoothing factor scales with block length, so they move at the same speed
    // whatever the block size. 480 samples at 48 kHz give exp(-0.2) ≈ 0.819.
    const auto z = (float) std::exp (-n / (0.05 * sampleRate));
    smoothedReduction = (1.0f - z) * blockReduction + z * smoothedReduction;
    reductionOut = smoothedReduction;
    smoothedDetector = z * smoothedDetector + (1.0f - z) * detectorPeak;
    detectorOut = juce::jlimit (0.0f, 1.0f, smoothedDetector);
}

template <bool alsoDetect>
void DeEsser::splitBands (const juce::dsp::AudioBlock<float>& block, int pair, int n, float& detectorPeak) noexcept
{
    const auto* left = block.getChannelPointer ((size_t) (2 * pair));
    // The second channel is used only if both the block and prepare have it. Otherwise it is null
    // and the pair runs on silence in lanes 1 and 3.
    const auto* right = 2 * pair + 1 < (int) block.getNumChannels() && 2 * pair + 1 < numChannels
                            ? block.getChannelPointer ((size_t) (2 * pair + 1))
                            : nullptr;

    RunningLanes sectionA (crossoverA[(size_t) pair]), sectionB (crossoverB[(size_t) pair]),
        bands (bandPasses[(size_t) pair]);

    const auto ringLength = currentLookAhead + 1;
    // The stride is always lookAhead + 1 frames. In live mode only the first frame of each pair's
    // span is used.
    auto* ring = delayRing.data() + (size_t) (pair * (lookAhead + 1) * 4);
    auto* crossed = bandFrames.data() + (size_t) (pair * maximumBlock * 4);
    auto* delayed = delayedFrames.data() + (size_t) (pair * maximumBlock * 4);
    auto* bandPassed = bandPassFrames.data() + (size_t) (pair * maximumBlock * 4);
    // A local index lets every pair start from the same ringIndex. process advances the shared
    // index once afterwards.
    auto index = ringIndex;

    const auto coefficients = envelopeCoefficients (times);
    // Pair 0's envelopes. They are only updated and saved when alsoDetect is set.
    PairEnvelopes envelopes { load (envelopeLanes.data()), load (envelopeLanes.data() + 4) };
    auto peak = detectorPeak;

    for (int i = 0; i < n; ++i)
    {
        // { high 0, high 1, low 0, low 1 }; a missing second channel runs on silence.
        const auto highLow = sectionB.process (sectionA.process (frame (left[i], right != nullptr ? right[i] : 0.0f)));
        // The slot after the one being written holds the oldest frame, which is currentLookAhead
        // samples old. With lookAhead 2 the ring has 3 slots, so a frame written at sample 0 is
        // read at sample 2.
        const auto readIndex = index + 1 == ringLength ? 0 : index + 1;
        // Storing before loading means a one-slot ring (live mode) returns the current frame with
        // no delay.
        store (ring + 4 * index, highLow);
        const auto late = load (ring + 4 * readIndex);
        index = readIndex;

        // The delayed high and low bands that writeOutput rebuilds the signal from.
        store (delayed + 4 * i, late);
        // The detector band-pass sees the current high band and the output band-pass the delayed
        // one. The cut therefore lines up with the delayed signal, while detection runs ahead by
        // the look-ahead.
        const auto detectorAndOutput = bands.process (lowHalves (highLow, late));
        store (bandPassed + 4 * i, detectorAndOutput);

        if constexpr (alsoDetect)
        {
            // A single pair needs no crossover frames later, so its frames keep
            // the high envelopes, and the detector and target traces the
            // largest sibilance and low envelopes, for the detector pass below.
            followEnvelopes (envelopes, coefficients, highLow, detectorAndOutput);
            const auto levels = maximum (envelopes.level, swapNeighbours (envelopes.level));
            detectorTrace[(size_t) i] = lane0 (levels);
            targetTrace[(size_t) i] = lane2 (levels);
            store (crossed + 4 * i, envelopes.high);
        }
        else
        {
            store (crossed + 4 * i, highLow);
        }
    }

    if constexpr (alsoDetect)
    {
        auto* sibilance = detectorTrace.data();
        const auto* low = targetTrace.data();
        int i = 0;
        // Each step reads four samples' sibilance and low envelopes and four high frames (16
        // floats from crossed + 4i). It overwrites the sibilance values with detectors.
        for (; i + 4 <= n; i += 4)
            store (sibilance + i, detectorsOfFour (load (sibilance + i), load (low + i), crossed + 4 * i, peak));

        // Scalar tail for the last n mod 4 samples, using the same operations as detectorsOfFour.
        for (; i < n; ++i)
        {
            const auto* high = crossed + 4 * i; // { fast 0, fast 1, slow 0, slow 1 }
            const auto ratio0 = high[2] > 1.0e-6f ? high[0] / high[2] : 0.0f;
            const auto ratio1 = high[3] > 1.0e-6f ? high[1] / high[3] : 0.0f;
            sibilance[i] = detectorOf (sibilance[i], low[i], std::max (0.0f, std::max (ratio0, ratio1)), peak);
        }

        // Pair 0's envelopes go back to memory so the next block continues from them.
        store (envelopeLanes.data(), envelopes.level);
        store (envelopeLanes.data() + 4, envelopes.high);
        detectorPeak = peak;
    }

    sectionA.storeState (crossoverA[(size_t) pair]);
    sectionB.storeState (crossoverB[(size_t) pair]);
    bands.storeState (bandPasses[(size_t) pair]);
}

// One pair (mono or stereo) keeps its envelopes in registers; more pairs work
// on them in memory.
void DeEsser::detectSibilance (int channels, int n, float& detectorPeak) noexcept
{
    const auto pairs = (channels + 1) / 2;
    const auto coefficients = envelopeCoefficients (times);

    PairEnvelopes first { load (envelopeLanes.data()), load (envelopeLanes.data() + 4) };
    const auto* band = bandFrames.data();
    const auto* bandPassed = bandPassFrames.data();
    auto* detectors = detectorTrace.data();
    auto peak = detectorPeak;

    for (int i = 0; i < n; ++i)
    {
        float largestSibilance = 0.0f, largestLow = 0.0f, largestRatio = 0.0f;

        followPair (first, coefficients, load (band + 4 * i), load (bandPassed + 4 * i), largestSibilance,
                    largestLow, largestRatio);

        for (int pair = 1; pair < pairs; ++pair)
        {
            // Pairs after the first are loaded and stored every sample. Their envelopes live in
            // memory at eight floats per pair.
            auto* stored = envelopeLanes.data() + 8 * pair;
            PairEnvelopes e { load (stored), load (stored + 4) };
            // The frame of this pair at sample i, inside the pair's block-sized span.
            const auto at = (size_t) (pair * maximumBlock * 4 + 4 * i);
            followPair (e, coefficients, load (band + at), load (bandPassed + at), largestSibilance, largestLow,
                        largestRatio);
            store (stored, e.level);
            store (stored + 4, e.high);
        }

        // One detector per sample from the largest envelopes over all pairs, so every channel gets
        // the same gain.
        detectors[i] = detectorOf (largestSibilance, largestLow, largestRatio, peak);
    }

    store (envelopeLanes.data(), first.level);
    store (envelopeLanes.data() + 4, first.high);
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
        // over is the scaled distance above threshold. Above the knee the reduction is -(1 -
        // 1/ratio) × over. With ratio 7 and over 11, that is about -9.43 dB. Inside the knee, with
        // over 3, knee 6 and ratio 7, x is 0.5, and the reduction is -(1 - 1/2.5) × 3 × 0.5 = -0.9
        // dB.
        const auto over = 22.0f * (detector - t.threshold);
        const auto reduction = over > t.knee ? lineSlope * over
                                             : -(1.0f - 1.0f / ((t.ratio - 1.0f) * (over / t.knee) * (over / t.knee) + 1.0f))
                                                   * over * (over / t.knee);
        // The floor limits the depth, and a detector at or below threshold asks for no reduction.
        return detector > t.threshold ? std::max (t.floorDb, reduction) : 0.0f;
    };

    int i = 0;
    const auto one = lanes (1.0f, 1.0f, 1.0f, 1.0f);
    const auto zero = lanes (0.0f, 0.0f, 0.0f, 0.0f);
    const auto threshold = lanes (t.threshold, t.threshold, t.threshold, t.threshold);
    const auto knee = lanes (t.knee, t.knee, t.knee, t.knee);
    const auto bend = lanes (t.ratio - 1.0f, t.ratio - 1.0f, t.ratio - 1.0f, t.ratio - 1.0f);
    const auto slope = lanes (lineSlope, lineSlope, lineSlope, lineSlope);
    const auto floor = lanes (t.floorDb, t.floorDb, t.floorDb, t.floorDb);
    const auto twentyTwo = lanes (22.0f, 22.0f, 22.0f, 22.0f);

    for (; i + 4 <= n; i += 4)
    {
        const auto detector = load (detectorTrace.data() + i);
        const auto over = mul (twentyTwo, sub (detector, threshold));
        const auto x = divide (over, knee);
        // The knee segment in vector form. Subtracting from zero mirrors the scalar negation so
        // both paths round alike.
        const auto inKnee = mul (mul (sub (zero, sub (one, divide (one, add (mul (mul (bend, x), x), one)))), over), x);
        const auto reduction = maximum (whereGreater (over, knee, mul (slope, over), inKnee), floor);
        // The threshold test is on the detector, as in curve, not on over, so lanes at or below
        // threshold get exactly 0 dB.
        store (targetTrace.data() + i, whereGreater (detector, threshold, reduction, zero));
    }

    for (; i < n; ++i)
        targetTrace[(size_t) i] = curve (detectorTrace[(size_t) i]);
}

void DeEsser::followGain (int n, float& lowestGain) noexcept
{
    const auto t = times;
    auto g = gain, lowest = lowestGain;
    auto holding = hold;

    for (int i = 0; i < n; ++i)
    {
        // A detector above 85% of the threshold restarts the hold, at 3 ms or 144 samples at 48
        // kHz.
        if (detectorTrace[(size_t) i] > 0.85f * t.threshold)
            holding = holdLength;

        // Both candidate steps are worked out before the choice, which keeps
        // the comparison off the sample-to-sample chain.
        const auto targetGain = std::max (t.floorGain, targetTrace[(size_t) i]);
        const auto attacked = (1.0f - t.gainAttack) * targetGain + t.gainAttack * g;
        const auto released = (1.0f - t.gainRelease) * targetGain + t.gainRelease * g;
        const auto falling = targetGain < g;

        // Outside a hold the gain attacks downward or releases upward. During a hold it may only
        // fall, and the counter runs down.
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
            // cut is the part of the output band-passed delayed high band that the gain removes.
            // At a gain of 1 it is zero, and the output is the sum of the delayed high and low
            // bands.
            const auto cut = (1.0f - gainTrace[(size_t) i]) * bandPassed[4 * i + 2];
            // Delta mode outputs only the removed part.
            out[i] = delta ? cut : delayed[4 * i] - cut + delayed[4 * i + 2];
        }
    }
}

void DeEsser::copyStateFrom (const DeEsser& other) noexcept
{
    // Both instances must have been prepared with the same channel count and look-ahead, so the
    // buffers line up.
    jassert (other.numChannels == numChannels && other.lookAhead == lookAhead);

    active = other.active;
    delta = other.delta;

    // Only pairs present in both are copied. Band frames and traces are not copied because every
    // block rewrites them.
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
    reductionOut = other.reductionOut;
    detectorOut = other.detectorOut;
    splitOut = other.splitOut;
}
