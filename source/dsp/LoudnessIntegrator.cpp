/*
 * Measures the gated integrated loudness of a stereo or mono signal. Samples pass through a
 * K-weighting shelf and high-pass per channel, and their squares are summed in runs that never
 * cross a sub-block boundary. addRun keeps a ring of four sub-block sums and, once it is full,
 * hands each new four-sub-block mean square to addBlock. addBlock bins every block that passes the
 * absolute gate into an energy and count histogram, and updateIntegrated applies the relative gate
 * over that histogram. prepare must run first; the SSE2 paths load each ChannelState into vector
 * lanes and store it back, so they share filter state with the scalar path.
 */
#include "dsp/LoudnessIntegrator.h"

#include <cmath>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 // _M_X64 is listed because x64 MSVC always has SSE2 but does not define __SSE2__.
 #define KD_LOUDNESS_SSE2 1
#else
 #define KD_LOUDNESS_SSE2 0
#endif

namespace
{
// The K-weighting stages, given by their analogue prototypes and mapped to the
// rate with the bilinear transform. At 48 kHz these give the published
// coefficients of the standard; the shelf's mid-band gain exponent belongs to
// that design (a plain cookbook shelf with the same corner, Q and gain reads
// about 0.26 dB low at 1 kHz).
constexpr double shelfFrequency = 1681.974450955533;
constexpr double shelfGainDb = 3.999843853973347;
constexpr double shelfQ = 0.7071752369554196;
constexpr double shelfMidExponent = 0.4996667741545416;
constexpr double highPassFrequency = 38.13547087602444;
constexpr double highPassQ = 0.5003270373238773;

double meanSquareToLufs (double meanSquare) noexcept
{
    // Callers pass only positive finite values, since log10 of zero is minus infinity; a mean
    // square of 1.0 reads -0.691 LUFS.
    return 10.0 * std::log10 (meanSquare) + LoudnessIntegrator::loudnessOffset;
}
#if KD_LOUDNESS_SSE2
// The shelf and high-pass biquads with their states in SSE2 lanes: every lane
// runs runBiquad's products and sums on its own channel. The high-pass's last
// input is the shelf's last output, so it is not kept twice.
struct WeightingLanes
{
    __m128 shB0, shB1, shB2, shA1, shA2, hpB0, hpB1, hpB2, hpA1, hpA2;
    __m128 shX1 {}, shY1 {}, shS2 {}, hpY1 {}, hpS2 {}; // set by loadStates

    __m128 step (__m128 x) noexcept
    {
        // s2 holds b2 x[n-2] - a2 y[n-2], computed one step early, so each output needs only the
        // previous input and output.
        const auto shelved = _mm_sub_ps (_mm_add_ps (_mm_add_ps (_mm_mul_ps (shB0, x), _mm_mul_ps (shB1, shX1)), shS2),
                                         _mm_mul_ps (shA1, shY1));
        shS2 = _mm_sub_ps (_mm_mul_ps (shB2, shX1), _mm_mul_ps (shA2, shY1));
        shX1 = x;

        // The high-pass's previous input is the shelf's previous output, so shY1 must still hold
        // its old value here; it is overwritten only afterwards.
        const auto weighted = _mm_sub_ps (_mm_add_ps (_mm_add_ps (_mm_mul_ps (hpB0, shelved), _mm_mul_ps (hpB1, shY1)), hpS2),
                                          _mm_mul_ps (hpA1, hpY1));
        hpS2 = _mm_sub_ps (_mm_mul_ps (hpB2, shY1), _mm_mul_ps (hpA2, hpY1));
        shY1 = shelved;
        hpY1 = weighted;
        return weighted;
    }

    // The states of `count` (at most four) channels into lanes 0 on, the other lanes zero.
    template <typename ChannelState>
    void loadStates (ChannelState* const* states, int count) noexcept
    {
        // Zero-filled so unused lanes start silent; lanes() also feeds them zero input, so they
        // stay at zero.
        alignas (16) float values[5][4] {};

        for (int lane = 0; lane < count; ++lane)
        {
            const auto& state = *states[lane];
            values[0][lane] = state.shelf.x1;
            values[1][lane] = state.shelf.y1;
            values[2][lane] = state.shelf.s2;
            values[3][lane] = state.highPass.y1;
            values[4][lane] = state.highPass.s2;
        }

        shX1 = _mm_load_ps (values[0]);
        shY1 = _mm_load_ps (values[1]);
        shS2 = _mm_load_ps (values[2]);
        hpY1 = _mm_load_ps (values[3]);
        hpS2 = _mm_load_ps (values[4]);
    }

    template <typename ChannelState>
    void storeStates (ChannelState* const* states, int count) const noexcept
    {
        alignas (16) float values[5][4];
        _mm_store_ps (values[0], shX1);
        _mm_store_ps (values[1], shY1);
        _mm_store_ps (values[2], shS2);
        _mm_store_ps (values[3], hpY1);
        _mm_store_ps (values[4], hpS2);

        // The high-pass's x1 is written from the shelf's y1, because that is the value it would
        // have held.
        for (int lane = 0; lane < count; ++lane)
            *states[lane] = { { values[0][lane], values[1][lane], values[2][lane] },
                              { values[1][lane], values[3][lane], values[4][lane] } };
    }
};
#endif
} // namespace

LoudnessIntegrator::LoudnessIntegrator()
    : binEnergy ((size_t) numBins, 0.0),
      binCount ((size_t) numBins, 0.0)
{
}

void LoudnessIntegrator::prepare (double newSampleRate)
{
    prepared = false;
    // A non-finite rate or one of 1 Hz or below falls back to 44100.
    sampleRate = std::isfinite (newSampleRate) && newSampleRate > 1.0 ? newSampleRate : 44100.0;

    {
        // Prewarped bilinear-transform frequency: k = tan (pi f / fs).
        const auto k = std::tan (juce::MathConstants<double>::pi * shelfFrequency / sampleRate);
        const auto vh = std::pow (10.0, shelfGainDb / 20.0);
        // vh is the high-frequency gain, about 1.585 for 4 dB; raising it to an exponent near 0.5
        // gives a mid-band gain near 1.259.
        const auto vb = std::pow (vh, shelfMidExponent);
        const auto a0 = 1.0 + k / shelfQ + k * k;
        // Every term is divided by a0, so the stored denominator has a leading 1, and the fields
        // run in the order b0, b1, b2, a1, a2.
        shelf = { (float) ((vh + vb * k / shelfQ + k * k) / a0),
                  (float) (2.0 * (k * k - vh) / a0),
                  (float) ((vh - vb * k / shelfQ + k * k) / a0),
                  (float) (2.0 * (k * k - 1.0) / a0),
                  (float) ((1.0 - k / shelfQ + k * k) / a0) };
    }

    {
        const auto k = std::tan (juce::MathConstants<double>::pi * highPassFrequency / sampleRate);
        const auto a0 = 1.0 + k / highPassQ + k * k;
        // The numerator is kept at 1, -2, 1 and only the feedback terms are divided by a0.
        highPass = { 1.0f, -2.0f, 1.0f,
                     (float) (2.0 * (k * k - 1.0) / a0),
                     (float) ((1.0 - k / highPassQ + k * k) / a0) };
    }

    // One sub-block is 100 ms, rounded and at least one sample: 4410 samples at 44.1 kHz, 4800 at
    // 48 kHz.
    subBlockLength = juce::jmax (1, (int) std::lround (0.1 * sampleRate));
    reset();
    // Set last, so process ignores audio until the coefficients and sums are all in place.
    prepared = true;
}

void LoudnessIntegrator::resetFilters() noexcept
{
    // Clears only the filter memories, so addRun can restart the filters without losing the
    // histogram.
    leftState = {};
    rightState = {};
}

void LoudnessIntegrator::reset() noexcept
{
    resetFilters();

    subBlockCount = 0;
    subBlockSum = 0.0;
    subBlocks.fill (0.0);
    subBlockIndex = 0;
    subBlocksFilled = 0;

    std::fill (binEnergy.begin(), binEnergy.end(), 0.0);
    std::fill (binCount.begin(), binCount.end(), 0.0);
    absoluteEnergy = 0.0;
    absoluteCount = 0.0;
    // The same sentinel that getIntegratedLufs reports before any block passes the gate.
    integrated = -1000.0;
}

void LoudnessIntegrator::process (const float* left, const float* right, int numSamples) noexcept
{
    if (! prepared || left == nullptr || numSamples <= 0)
        return;

    int i = 0;

    while (i < numSamples)
    {
        // A run ends at the sub-block boundary, so addRun completes at most one sub-block per
        // call; with 4800 samples per sub-block, 4700 counted and 512 given, the runs are 100 and
        // then 412.
        const auto run = juce::jmin (numSamples - i, subBlockLength - subBlockCount);
        const auto sum = weightedSquareSum (left + i, right != nullptr ? right + i : nullptr, run);

        i += run;
        addRun (sum, run);
    }
}

double LoudnessIntegrator::weightedSquareSum (const float* left, const float* right, int numSamples) noexcept
{
    const auto sh = shelf, hp = highPass;
    // The states are worked on as locals and written back only once the loops end.
    auto ls = leftState, rs = rightState;
    double sum = 0.0;

#if KD_LOUDNESS_SSE2
    // A mono signal under SSE2 drops through the else chain to the scalar mono loop.
    if (right != nullptr)
    {
        // Left in lane 0, right in lane 1: each lane runs runBiquad's
        // products and sums, and the squares are added as l * l + r * r.
        const auto lanes = [] (float l, float r) { return _mm_unpacklo_ps (_mm_set_ss (l), _mm_set_ss (r)); };
        WeightingLanes w { _mm_set1_ps (sh.b0), _mm_set1_ps (sh.b1), _mm_set1_ps (sh.b2), _mm_set1_ps (sh.a1), _mm_set1_ps (sh.a2),
                           _mm_set1_ps (hp.b0), _mm_set1_ps (hp.b1), _mm_set1_ps (hp.b2), _mm_set1_ps (hp.a1), _mm_set1_ps (hp.a2) };
        ChannelState* states[] { &ls, &rs };
        w.loadStates (states, 2);
        // The total lives in the low double lane, and _mm_add_sd adds only that lane.
        auto total = _mm_set_sd (sum);

        for (int j = 0; j < numSamples; ++j)
        {
            const auto weighted = w.step (lanes (left[j], right[j]));
            // Widening to double before squaring matches the scalar path, which casts to double
            // before it multiplies.
            const auto wide = _mm_cvtps_pd (weighted);
            const auto squares = _mm_mul_pd (wide, wide);
            total = _mm_add_sd (total, _mm_add_sd (squares, _mm_unpackhi_pd (squares, squares)));
        }

        w.storeStates (states, 2);
        sum = _mm_cvtsd_f64 (total);
    }
    else
#endif
    if (right != nullptr)
    {
        for (int j = 0; j < numSamples; ++j)
        {
            const auto l = (double) runBiquad (hp, ls.highPass,
                                               runBiquad (sh, ls.shelf, left[j]));
            const auto r = (double) runBiquad (hp, rs.highPass,
                                               runBiquad (sh, rs.shelf, right[j]));
            sum += l * l + r * r;
        }
    }
    else
    {
        for (int j = 0; j < numSamples; ++j)
        {
            const auto l = (double) runBiquad (hp, ls.highPass,
                                               runBiquad (sh, ls.shelf, left[j]));
            sum += l * l;
        }
    }

    leftState = ls;
    rightState = rs;
    return sum;
}

// Four-lane processing of two integrators needs both prepared, the same sub-block length and
// position, and all four pointers non-null; otherwise each integrator runs its own process.
void LoudnessIntegrator::processPair (LoudnessIntegrator& a, const float* aLeft, const float* aRight,
                                      LoudnessIntegrator& b, const float* bLeft, const float* bRight, int numSamples) noexcept
{
#if KD_LOUDNESS_SSE2
    // In step, both split the chunk into the same runs as they would alone.
    const bool inStep = a.prepared && b.prepared && a.subBlockLength == b.subBlockLength && a.subBlockCount == b.subBlockCount;

    if (inStep && numSamples > 0 && aLeft != nullptr && aRight != nullptr && bLeft != nullptr && bRight != nullptr)
    {
        for (int i = 0; i < numSamples;)
        {
            // The run is taken from a alone, since the in-step check gave b the same remaining
            // count.
            const auto run = juce::jmin (numSamples - i, a.subBlockLength - a.subBlockCount);
            double sumA = 0.0, sumB = 0.0;
            weightedSquareSums (a, aLeft + i, aRight + i, b, bLeft + i, bRight + i, run, sumA, sumB);

            i += run;
            a.addRun (sumA, run);
            b.addRun (sumB, run);
        }

        return;
    }
#endif

    a.process (aLeft, aRight, numSamples);
    b.process (bLeft, bRight, numSamples);
}

#if KD_LOUDNESS_SSE2
void LoudnessIntegrator::weightedSquareSums (LoudnessIntegrator& a, const float* aLeft, const float* aRight,
                                             LoudnessIntegrator& b, const float* bLeft, const float* bRight,
                                             int numSamples, double& sumA, double& sumB) noexcept
{
    // Lanes: a left, a right, b left, b right. Each lane runs runBiquad's
    // products and sums; each integrator's squares are added as l * l + r * r.
    const auto lanes = [] (float al, float ar, float bl, float br)
    {
        return _mm_movelh_ps (_mm_unpacklo_ps (_mm_set_ss (al), _mm_set_ss (ar)),
                              _mm_unpacklo_ps (_mm_set_ss (bl), _mm_set_ss (br)));
    };
    const auto coefficient = [&lanes] (float ca, float cb) { return lanes (ca, ca, cb, cb); };
    WeightingLanes w { coefficient (a.shelf.b0, b.shelf.b0), coefficient (a.shelf.b1, b.shelf.b1),
                       coefficient (a.shelf.b2, b.shelf.b2), coefficient (a.shelf.a1, b.shelf.a1),
                       coefficient (a.shelf.a2, b.shelf.a2), coefficient (a.highPass.b0, b.highPass.b0),
                       coefficient (a.highPass.b1, b.highPass.b1), coefficient (a.highPass.b2, b.highPass.b2),
                       coefficient (a.highPass.a1, b.highPass.a1), coefficient (a.highPass.a2, b.highPass.a2) };
    // The order of states matches the lane order of lanes(): a left, a right, b left, b right.
    ChannelState* states[] { &a.leftState, &a.rightState, &b.leftState, &b.rightState };
    w.loadStates (states, 4);
    auto totalA = _mm_setzero_pd(), totalB = _mm_setzero_pd();

    for (int j = 0; j < numSamples; ++j)
    {
        const auto weighted = w.step (lanes (aLeft[j], aRight[j], bLeft[j], bRight[j]));

        const auto wideA = _mm_cvtps_pd (weighted);
        // movehl brings b's lanes 2 and 3 down, where _mm_cvtps_pd reads them.
        const auto wideB = _mm_cvtps_pd (_mm_movehl_ps (weighted, weighted));
        const auto squaresA = _mm_mul_pd (wideA, wideA), squaresB = _mm_mul_pd (wideB, wideB);
        totalA = _mm_add_sd (totalA, _mm_add_sd (squaresA, _mm_unpackhi_pd (squaresA, squaresA)));
        totalB = _mm_add_sd (totalB, _mm_add_sd (squaresB, _mm_unpackhi_pd (squaresB, squaresB)));
    }

    w.storeStates (states, 4);

    sumA = _mm_cvtsd_f64 (totalA);
    sumB = _mm_cvtsd_f64 (totalB);
}
#endif

void LoudnessIntegrator::addRun (double sum, int run) noexcept
{
    subBlockCount += run;
    subBlockSum += sum;

    // A non-finite sum would poison every later block.
    if (! std::isfinite (subBlockSum))
    {
        // A non-finite sample would stay in the filter states for good:
        // drop the running block and start the filters again.
        resetFilters();
        subBlockSum = 0.0;
        subBlockCount = 0;
        // The ring must refill four fresh sub-blocks, so no block mixes audio from before and
        // after the restart.
        subBlocksFilled = 0;
        return;
    }

    // Equality is enough because a run never goes past the boundary.
    if (subBlockCount == subBlockLength)
    {
        subBlocks[(size_t) subBlockIndex] = subBlockSum;
        subBlockIndex = (subBlockIndex + 1) % subBlocksPerBlock;
        subBlocksFilled = juce::jmin (subBlocksFilled + 1, subBlocksPerBlock);
        subBlockSum = 0.0;
        subBlockCount = 0;

        // Once the ring is full, every completed 100 ms sub-block yields a 400 ms block of the
        // last four, which gives 75 % overlap.
        if (subBlocksFilled == subBlocksPerBlock)
        {
            double blockSum = 0.0;
            for (auto s : subBlocks)
                blockSum += s;

            // Divides by the number of samples per channel, so the left and right mean squares add
            // with weight 1.
            addBlock (blockSum / (double) (subBlocksPerBlock * subBlockLength));
        }
    }
}

void LoudnessIntegrator::addBlock (double meanSquare) noexcept
{
    // The negated comparison rejects NaN as well as zero and negative values.
    if (! (meanSquare > 0.0) || ! std::isfinite (meanSquare))
        return;

    const auto loudness = meanSquareToLufs (meanSquare);

    // The gate is strict: a block at exactly -70 LUFS is not counted.
    if (! (loudness > absoluteGateLufs))
        return;

    // Bins are 0.05 LU wide and start at the gate, giving 1600 of them; -23 LUFS lands in bin 940,
    // and anything above +10 LUFS is clamped into the top bin.
    const auto bin = juce::jlimit (0, numBins - 1, (int) ((loudness - absoluteGateLufs) * binsPerLu));
    binEnergy[(size_t) bin] += meanSquare;
    binCount[(size_t) bin] += 1.0;
    absoluteEnergy += meanSquare;
    absoluteCount += 1.0;

    updateIntegrated();
}

void LoudnessIntegrator::updateIntegrated() noexcept
{
    if (absoluteCount <= 0.0 || ! (absoluteEnergy > 0.0))
        return;

    const auto ungated = meanSquareToLufs (absoluteEnergy / absoluteCount);
    // The relative threshold never falls below the absolute gate, so thresholdBin is never
    // negative.
    const auto threshold = juce::jmax (ungated + relativeGateLu, absoluteGateLufs);

    // Bins wholly above the threshold count in full; the bin that holds the
    // threshold counts when its blocks' mean loudness lies above it.
    const auto thresholdBin = (int) std::floor ((threshold - absoluteGateLufs) * binsPerLu);
    double energy = 0.0, count = 0.0;

    for (int bin = juce::jmax (0, thresholdBin); bin < numBins; ++bin)
    {
        const auto n = binCount[(size_t) bin];

        if (n <= 0.0)
            continue;

        // For example, a threshold of -33.4 LUFS gives bin 732, which counts whole only if its
        // blocks' mean loudness is above -33.4.
        if (bin == thresholdBin && ! (meanSquareToLufs (binEnergy[(size_t) bin] / n) > threshold))
            continue;

        energy += binEnergy[(size_t) bin];
        count += n;
    }

    // If no bin passes the relative gate, the result falls back to the ungated loudness.
    integrated = count > 0.0 && energy > 0.0 ? meanSquareToLufs (energy / count) : ungated;
}
