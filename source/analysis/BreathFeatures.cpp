#include "analysis/BreathFeatures.h"

#include "dsp/core/Constants.h"
#include "dsp/core/Decibels.h"
#include "dsp/core/Double2.h"
#include "dsp/core/Float4.h"
#include "dsp/core/Transpose4.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>

namespace
{
using Complex = std::complex<float>;

// Everything about a transform size that does not depend on the window: the
// twiddle factors of every stage, the bit-reversal permutation, the bin
// frequencies and the bins of each band. One set per size and analysis thread.
struct SizeTables
{
    // Stage after stage: the stage of span b holds b / 2 values starting at
    // index b / 2 - 1. Each stage's run comes from the same single-precision
    // recurrence the butterflies are defined by (start at 1, multiply by the
    // stage's unit step after every butterfly), so a looked-up factor is
    // bit-identical to the one the recurrence reaches.
    std::vector<float> twiddleRe, twiddleIm;
    std::vector<uint32_t> reversed; // reversed[i]: the input index that lands at i
    std::vector<float> frequency;   // k x rate / size, computed in double
    size_t bandBegin[4] {}, bandEnd[4] {};
};

constexpr float bandEdges[5] = { 20.0f, 250.0f, 1000.0f, 5000.0f, 16000.0f };

void buildTables (size_t size, SizeTables& t)
{
    t.twiddleRe.reserve (size);
    t.twiddleIm.reserve (size);
    for (size_t span = 2; span <= size; span <<= 1)
    {
        const auto angle = -2.0f * dspcore::pi<float> / static_cast<float> (span);
        const Complex step { std::cos (angle), std::sin (angle) };
        Complex w { 1.0f, 0.0f };
        for (size_t k = 0; k < span / 2; ++k)
        {
            t.twiddleRe.push_back (w.real());
            t.twiddleIm.push_back (w.imag());
            w *= step;
        }
    }

    t.reversed.resize (size);
    for (size_t i = 0; i < size; ++i)
        t.reversed[i] = static_cast<uint32_t> (i);
    for (size_t i = 1, j = 0; i < size; ++i)
    {
        auto bit = size >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (t.reversed[i], t.reversed[j]);
    }

    const auto bins = size / 2 + 1;
    t.frequency.resize (bins);
    for (size_t k = 0; k < bins; ++k)
        t.frequency[k] = static_cast<float> (static_cast<double> (k) * BreathFeatures::modelRate / static_cast<double> (size));

    // The frequencies rise with k, so each band is one run of bins.
    for (int b = 0; b < 4; ++b)
    {
        const auto& f = t.frequency;
        t.bandBegin[b] = static_cast<size_t> (std::lower_bound (f.begin(), f.end(), bandEdges[b]) - f.begin());
        t.bandEnd[b] = static_cast<size_t> (std::lower_bound (f.begin(), f.end(), bandEdges[b + 1]) - f.begin());
    }
}

const SizeTables& tablesFor (size_t size)
{
    thread_local std::vector<SizeTables> tables (64);
    size_t order = 0;
    while ((size_t { 1 } << order) < size)
        ++order;

    auto& t = tables[order];
    if (t.reversed.empty())
        buildTables (size, t);
    return t;
}

// The Hann window of one length; the breath search scores many windows of
// the few probe lengths, so the last few lengths are kept per thread.
const std::vector<float>& hannWindow (int32_t n)
{
    struct Entry
    {
        int32_t n = 0;
        std::vector<float> w;
    };
    thread_local std::array<Entry, 8> cache;
    thread_local size_t nextSlot = 0;

    for (auto& e : cache)
        if (e.n == n)
            return e.w;

    auto& e = cache[nextSlot];
    nextSlot = (nextSlot + 1) % cache.size();
    e.n = n;
    e.w.resize (static_cast<size_t> (n));
    for (int32_t i = 0; i < n; ++i)
        e.w[static_cast<size_t> (i)] = n == 1 ? 1.0f
                                              : 0.5f - 0.5f * std::cos (2.0f * dspcore::pi<float> * static_cast<float> (i) / static_cast<float> (n - 1));
    return e.w;
}

// One butterfly: the product of the upper value and the twiddle factor written
// out, (a + ib)(c + id) = (ac - bd) + i(ad + bc), as the complex type computes
// it for finite values, then the sum and the difference. On floats, or on four
// butterflies at once in the lanes of dspcore::Float4.
template <typename Value>
inline void butterfly (Value& lowerRe, Value& lowerIm, Value& upperRe, Value& upperIm, Value wr, Value wi) noexcept
{
    const auto oddRe = upperRe * wr - upperIm * wi;
    const auto oddIm = upperRe * wi + upperIm * wr;
    const auto er = lowerRe, ei = lowerIm;
    lowerRe = er + oddRe;
    lowerIm = ei + oddIm;
    upperRe = er - oddRe;
    upperIm = ei - oddIm;
}

// Loads the windowed samples into their bit-reversed places and runs the
// stages of span 2 and 4 on each run of four values as they arrive, so those
// stages cost no pass of their own. The run of four at position rev(r) (r below
// size / 4) takes its values from r + 0, r + size / 2, r + size / 4 and
// r + 3 size / 4, so taking r in order reads the samples in four forward
// streams, four runs at a time in the lanes; a transpose turns the lanes into
// runs. The size is a power of two, at least 16.
void loadWithFirstStages (const float* x, const float* window, int32_t n, size_t size, const SizeTables& t, float* re, float* im)
{
    using dspcore::Float4;
    const size_t offsets[4] = { 0, size / 2, size / 4, 3 * size / 4 };
    const auto count = static_cast<size_t> (n);
    const Float4 w0r (t.twiddleRe[0]), w0i (t.twiddleIm[0]), w1r (t.twiddleRe[1]), w1i (t.twiddleIm[1]);
    const Float4 w2r (t.twiddleRe[2]), w2i (t.twiddleIm[2]);

    for (size_t r = 0; r < size / 4; r += 4)
    {
        Float4 v[4], m[4];
        for (size_t j = 0; j < 4; ++j)
        {
            const auto from = r + offsets[j];
            if (from + 4 <= count)
                v[j] = Float4::loadUnaligned (x + from) * Float4::loadUnaligned (window + from);
            else
                for (int lane = 0; lane < 4; ++lane)
                    v[j].set (lane, from + (size_t) lane < count ? x[from + (size_t) lane] * window[from + (size_t) lane] : 0.0f);
        }
        butterfly<Float4> (v[0], m[0], v[1], m[1], w0r, w0i);
        butterfly<Float4> (v[2], m[2], v[3], m[3], w0r, w0i);
        butterfly<Float4> (v[0], m[0], v[2], m[2], w1r, w1i);
        butterfly<Float4> (v[1], m[1], v[3], m[3], w2r, w2i);
        dspcore::transpose (v[0], v[1], v[2], v[3]);
        dspcore::transpose (m[0], m[1], m[2], m[3]);
        for (size_t lane = 0; lane < 4; ++lane)
        {
            const auto to = t.reversed[r + lane];
            v[lane].storeUnaligned (re + to);
            m[lane].storeUnaligned (im + to);
        }
    }
}

// Radix-2 FFT in single precision of data already in bit-reversed order, held
// as separate real and imaginary arrays, from the stage of span `firstSpan`
// on; the size is a power of two. Stages with at least four butterflies per
// block run four at a time.
void butterflies (float* re, float* im, size_t size, size_t firstSpan, const SizeTables& t)
{
    using dspcore::Float4;
    for (size_t span = firstSpan; span <= size; span <<= 1)
    {
        const auto half = span / 2;
        const auto* wr = t.twiddleRe.data() + (half - 1);
        const auto* wi = t.twiddleIm.data() + (half - 1);

        for (size_t start = 0; start < size; start += span)
        {
            auto* lowerRe = re + start;
            auto* lowerIm = im + start;
            auto* upperRe = lowerRe + half;
            auto* upperIm = lowerIm + half;
            size_t k = 0;
            for (; k + 4 <= half; k += 4)
            {
                auto lr = Float4::loadUnaligned (lowerRe + k), li = Float4::loadUnaligned (lowerIm + k);
                auto ur = Float4::loadUnaligned (upperRe + k), ui = Float4::loadUnaligned (upperIm + k);
                butterfly (lr, li, ur, ui, Float4::loadUnaligned (wr + k), Float4::loadUnaligned (wi + k));
                lr.storeUnaligned (lowerRe + k);
                li.storeUnaligned (lowerIm + k);
                ur.storeUnaligned (upperRe + k);
                ui.storeUnaligned (upperIm + k);
            }
            for (; k < half; ++k)
                butterfly (lowerRe[k], lowerIm[k], upperRe[k], upperIm[k], wr[k], wi[k]);
        }
    }
}

// Magnitudes of bins 0 .. size / 2, in a per-thread array reused window after
// window (with the transform's own array), so scoring thousands of windows
// neither allocates nor touches fresh pages.
struct Spectrum
{
    const std::vector<float>& magnitude;
    size_t bins = 0;
    const SizeTables* tables = nullptr;
};

Spectrum spectrumOf (const float* x, int32_t n)
{
    size_t size = 1;
    while (size < static_cast<size_t> (n))
        size <<= 1;
    const auto& tables = tablesFor (size);
    const auto& window = hannWindow (n);

    // The windowed samples go straight to their bit-reversed places; the
    // zero padding and the imaginary parts are 0.
    thread_local std::vector<float> re, im;
    re.resize (std::max (re.size(), size));
    im.resize (std::max (im.size(), size));

    if (size >= 16)
    {
        loadWithFirstStages (x, window.data(), n, size, tables, re.data(), im.data());
        butterflies (re.data(), im.data(), size, 8, tables);
    }
    else
    {
        for (size_t i = 0; i < size; ++i)
        {
            const auto from = tables.reversed[i];
            re[i] = from < static_cast<uint32_t> (n) ? x[from] * window[from] : 0.0f;
            im[i] = 0.0f;
        }
        butterflies (re.data(), im.data(), size, 2, tables);
    }

    thread_local std::vector<float> magnitude;
    const auto bins = size / 2 + 1;
    magnitude.resize (std::max (magnitude.size(), bins));
    // hypot of two floats, as the C library computes it for finite values: the
    // square root of the sum of squares in double, rounded once to float; four
    // bins at a time, and the library itself for any bin that is not finite.
    using namespace dspcore;
    size_t k = 0;
    for (; k + 4 <= bins; k += 4)
    {
        const auto a = Float4::loadUnaligned (re.data() + k), b = Float4::loadUnaligned (im.data() + k);
        if ((isFinite (a) & isFinite (b)).all())
        {
            const auto aLow = lowHalfToDouble (a), aHigh = highHalfToDouble (a);
            const auto bLow = lowHalfToDouble (b), bHigh = highHalfToDouble (b);
            toFloat4 (sqrt (aLow * aLow + bLow * bLow), sqrt (aHigh * aHigh + bHigh * bHigh)).storeUnaligned (magnitude.data() + k);
        }
        else
        {
            for (size_t j = k; j < k + 4; ++j)
                magnitude[j] = std::hypot (re[j], im[j]);
        }
    }
    for (; k < bins; ++k)
        magnitude[k] = std::hypot (re[k], im[k]);
    return { magnitude, bins, &tables };
}

float rolloff (const Spectrum& s, const std::vector<double>& runningSums, double share)
{
    const auto end = runningSums.begin() + static_cast<std::ptrdiff_t> (s.bins);
    const auto target = share * runningSums[s.bins - 1];
    const auto found = std::lower_bound (runningSums.begin(), end, target);
    const auto bin = std::min (static_cast<size_t> (found - runningSums.begin()), s.bins - 1);
    return s.tables->frequency[bin];
}

void addSpectralFeatures (const Spectrum& s, float* out)
{
    const auto bins = s.bins;
    const auto& frequency = s.tables->frequency;
    thread_local std::vector<double> runningSums;
    runningSums.resize (std::max (runningSums.size(), bins));
    double total = 0.0, weighted = 0.0, logSum = 0.0, linearSum = 0.0;
    double bandSums[4] = {};

    // The logarithms first, independent of each other; then every sum in one
    // pass, each still in bin order, so the chains of additions overlap.
    thread_local std::vector<double> logs;
    logs.resize (std::max (logs.size(), bins));
    for (size_t k = 0; k < bins; ++k)
        logs[k] = std::log (static_cast<double> (s.magnitude[k]) + 1e-12);

    const auto sumOver = [&] (size_t from, size_t to, double& band) {
        for (size_t k = from; k < to; ++k)
        {
            const double m = s.magnitude[k];
            total += m;
            runningSums[k] = total;
            weighted += static_cast<double> (frequency[k]) * m;
            linearSum += m + 1e-12;
            logSum += logs[k];
            band += m;
        }
    };
    // The bands are consecutive runs of bins; bins outside them add to a sum that is not read.
    double outside = 0.0;
    size_t next = 0;
    for (int b = 0; b < 4; ++b)
    {
        const auto begin = std::min (bins, std::max (next, s.tables->bandBegin[b]));
        const auto end = std::min (bins, std::max (begin, s.tables->bandEnd[b]));
        sumOver (next, begin, outside);
        sumOver (begin, end, bandSums[b]);
        next = end;
    }
    sumOver (next, bins, outside);

    const auto binCount = static_cast<double> (bins);
    out[BreathFeatures::centroid] = static_cast<float> (weighted / (1e-12 + total));
    out[BreathFeatures::rolloff85] = rolloff (s, runningSums, 0.85);
    out[BreathFeatures::rolloff95] = rolloff (s, runningSums, 0.95);
    out[BreathFeatures::flatness] = static_cast<float> (std::exp (logSum / binCount) / (linearSum / binCount));
    for (int b = 0; b < 4; ++b)
        out[BreathFeatures::lowShare + b] = static_cast<float> (bandSums[b] / (1e-12 + total));
}

// Every term of the sum is 0, 0.5 or 1, so the double sum is exact in any
// order: the steps are counted as integers and halved once.
float zeroCrossingRate (const float* x, int32_t n)
{
    if (n < 2)
        return 0.0f;

    const auto sign = [] (float v) { return static_cast<int32_t> (v > 0.0f) - static_cast<int32_t> (v < 0.0f); };
    int64_t steps = 0;
    for (int32_t i = 1; i < n; ++i)
        steps += std::abs (sign (x[i]) - sign (x[i - 1]));
    const auto crossings = static_cast<double> (steps) * 0.5;
    return static_cast<float> (crossings / static_cast<double> (n - 1));
}

float rmsFromSum (double sum, int64_t count) noexcept
{
    return count <= 0 ? 0.0f : static_cast<float> (std::sqrt (sum / static_cast<double> (count) + 1e-12));
}

// The RMS of the whole window and of its quarters in one pass; each sum is
// accumulated in the same order as a separate pass would.
void addRmsFeatures (const float* x, int32_t n, float* out)
{
    const int64_t bounds[5] = { 0, n / 4, n / 2, (3 * static_cast<int64_t> (n)) / 4, n };
    double sum = 0.0;
    for (int q = 0; q < 4; ++q)
    {
        double quarter = 0.0;
        for (auto i = bounds[q]; i < bounds[q + 1]; ++i)
        {
            const auto square = static_cast<double> (x[i]) * static_cast<double> (x[i]);
            sum += square;
            quarter += square;
        }
        out[BreathFeatures::rmsQuarter1 + q] = rmsFromSum (quarter, bounds[q + 1] - bounds[q]);
    }
    out[BreathFeatures::rms] = rmsFromSum (sum, n);
}

// The largest magnitude, four lanes at a time: the order does not matter to a
// maximum, and a NaN sample is passed over as std::max passes it over.
float largestMagnitude (const float* x, int32_t n) noexcept
{
    auto lanePeaks = dspcore::Float4 (0.0f);
    int32_t i = 0;
    for (; i + 4 <= n; i += 4)
        lanePeaks = dspcore::max (dspcore::abs (dspcore::Float4::loadUnaligned (x + i)), lanePeaks);
    float peak = 0.0f;
    for (int lane = 0; lane < 4; ++lane)
        peak = std::max (peak, lanePeaks.get (lane));
    for (; i < n; ++i)
        peak = std::max (peak, std::abs (x[i]));
    return peak;
}

void addTimeFeatures (const float* x, int32_t n, float* out)
{
    const auto seconds = [] (double samples) { return static_cast<float> (samples / BreathFeatures::modelRate); };
    const auto peak = std::max (1e-12f, largestMagnitude (x, n));

    addRmsFeatures (x, n, out);
    const auto rms = out[BreathFeatures::rms];
    out[BreathFeatures::duration] = seconds (n);
    out[BreathFeatures::peak] = peak;
    const auto level = static_cast<double> (rms) + 1e-12;
    out[BreathFeatures::level] = static_cast<float> (dspcore::powerToDecibels (level * level));
    out[BreathFeatures::crest] = peak / (rms + 1e-12f);

    // The first and last samples at a tenth of the peak, and the first at half
    // of it, which (half being above a tenth) cannot come before the first.
    const auto tenth = 0.1f * peak;
    const auto half = 0.5f * peak;
    int32_t first = 0, last = n - 1, attack = -1;
    while (first < n && ! (std::abs (x[first]) >= tenth))
        ++first;
    if (first == n)
        first = last = -1;
    else
    {
        while (! (std::abs (x[last]) >= tenth))
            --last;
        for (auto i = first; i < n && attack < 0; ++i)
            if (std::abs (x[i]) >= half)
                attack = i;
    }

    const auto share = [n] (int32_t i) { return static_cast<float> (i) / static_cast<float> (n); };
    out[BreathFeatures::onset] = first < 0 ? 0.0f : share (first);
    out[BreathFeatures::release] = last < 0 ? 0.0f : share (last);
    out[BreathFeatures::activeTime] = first < 0 ? 0.0f : seconds (last - first + 1);
    out[BreathFeatures::attackTime] = attack < 0 ? seconds (n) : seconds (attack);

    out[BreathFeatures::zeroCrossingRate] = zeroCrossingRate (x, n);
}
} // namespace

float BreathFeatures::rmsOf (const float* samples, int64_t begin, int64_t end) noexcept
{
    if (samples == nullptr || end <= begin)
        return 0.0f;

    double sum = 0.0;
    for (auto i = begin; i < end; ++i)
        sum += static_cast<double> (samples[i]) * static_cast<double> (samples[i]);
    return static_cast<float> (std::sqrt (sum / static_cast<double> (end - begin) + 1e-12));
}

std::vector<float> extractBreathFeatures (const float* samples, int32_t count, double sampleRate)
{
    if (samples == nullptr || count <= 0 || std::lround (sampleRate) != 44100)
        return {};

    std::vector<float> features (BreathFeatures::count, 0.0f);
    addTimeFeatures (samples, count, features.data());
    addSpectralFeatures (spectrumOf (samples, count), features.data());
    return features;
}
