#include "vocoder/VocoderFft.h"

#include "dsp/core/ComplexDouble2.h"

#include <cmath>
#include <utility>

namespace vocoder
{
namespace
{
static constexpr int firstTwiddleStage = 8; // stages of length 2 and 4 need no table

int log2Of (int points)
{
    int bits = 0;

    while ((1 << bits) < points)
        ++bits;

    return bits;
}

void makeIndexTable (int points, int32_t* table)
{
    const int bits = log2Of (points);

    for (int i = 0; i < points; ++i)
    {
        int reversed = 0;

        for (int b = 0; b < bits; ++b)
            reversed |= ((i >> b) & 1) << (bits - 1 - b);

        table[i] = reversed;
    }
}

// Twiddles of the radix-2 stages of length 8 .. points, each stage's len/2 values
// (cos, sin of 2 pi k / len) stored contiguously from offset len - 8. The largest stage
// is computed from one octant; the smaller stages take every (points/len)-th value.
void makeTwiddleTable (int points, double* table)
{
    if (points < firstTwiddleStage)
        return;

    const int halfPoints = points / 2;
    const int quarter = points / 4;
    const int eighth = points / 8;
    double* top = table + (points - firstTwiddleStage);
    const double delta = 2.0 * 3.141592653589793 / points;

    for (int k = 0; k <= eighth; ++k)
    {
        top[2 * k] = std::cos (delta * k);
        top[2 * k + 1] = std::sin (delta * k);
    }

    for (int k = eighth + 1; k <= quarter && k < halfPoints; ++k)
    {
        top[2 * k] = top[2 * (quarter - k) + 1];
        top[2 * k + 1] = top[2 * (quarter - k)];
    }

    for (int k = quarter + 1; k < halfPoints; ++k)
    {
        top[2 * k] = -top[2 * (k - quarter) + 1];
        top[2 * k + 1] = top[2 * (k - quarter)];
    }

    for (int len = firstTwiddleStage; len < points; len *= 2)
    {
        double* stage = table + (len - firstTwiddleStage);
        const int stride = points / len;

        for (int k = 0; k < len / 2; ++k)
        {
            stage[2 * k] = top[2 * k * stride];
            stage[2 * k + 1] = top[2 * k * stride + 1];
        }
    }
}

// Cosine table of the real post-pass and pre-pass: c[j] = 0.5 cos(j delta) and
// c[nc - j] = 0.5 sin(j delta) with delta = pi / (2 nc), c[0] = cos(pi/4), c[nc/2] = c[0] / 2.
void makeCosineTable (int nc, double* c)
{
    if (nc <= 1)
        return;

    const int nch = nc / 2;
    const double delta = std::atan (1.0) / nch;
    c[0] = std::cos (delta * nch);
    c[nch] = 0.5 * c[0];

    for (int j = 1; j < nch; ++j)
    {
        c[j] = 0.5 * std::cos (delta * j);
        c[nc - j] = 0.5 * std::sin (delta * j);
    }
}

static constexpr int cacheBlockPoints = 2048; // sub-transforms up to this size run stage by stage in cache

using dspcore::Double2;

// Complex values are (re, im) pairs in one Double2; the twiddle products give
// the roundings of the scalar expressions.
inline Double2 load (const double* complexValue) noexcept { return Double2::loadUnaligned (complexValue); }
inline void store (double* complexValue, Double2 z) noexcept { z.storeUnaligned (complexValue); }

// The radix-2 stages of length len/2 and len in one pass over each block of len values.
// It performs exactly the operations of the two stages (the twiddles of the shorter stage
// are the even entries of the longer one, and w^(k + len/4) = w^k * (+-i) exactly), so it
// only saves memory traffic.
template <bool Positive>
void radix4Stage (double* a, int points, int len, const double* w)
{
    const int quarter = len / 4;

    for (int s = 0; s < points; s += len)
    {
        double* x0 = a + 2 * s;
        double* x1 = x0 + 2 * quarter;
        double* x2 = x1 + 2 * quarter;
        double* x3 = x2 + 2 * quarter;

        for (int k = 0; k < quarter; ++k)
        {
            const double w2r = w[4 * k];
            const double w2i = Positive ? w[4 * k + 1] : -w[4 * k + 1];
            const double w1r = w[2 * k];
            const double w1i = Positive ? w[2 * k + 1] : -w[2 * k + 1];
            const double vr = Positive ? -w1i : w1i; // w^(k + len/4)
            const double vi = Positive ? w1r : -w1r;

            // stage len/2 on (x0, x1) and (x2, x3)
            const auto t1 = dspcore::timesComplex (load (x1 + 2 * k), w2r, w2i);
            const auto t3 = dspcore::timesComplex (load (x3 + 2 * k), w2r, w2i);
            const auto a0 = load (x0 + 2 * k) + t1, a1 = load (x0 + 2 * k) - t1;
            const auto b0 = load (x2 + 2 * k) + t3, b1 = load (x2 + 2 * k) - t3;

            // stage len: twiddle w^k on b0, w^(k + len/4) = w^k * (+-i) on b1
            const auto u0 = dspcore::timesComplex (b0, w1r, w1i);
            const auto u1 = dspcore::timesComplex (b1, vr, vi);
            store (x0 + 2 * k, a0 + u0);
            store (x2 + 2 * k, a0 - u0);
            store (x1 + 2 * k, a1 + u1);
            store (x3 + 2 * k, a1 - u1);
        }
    }
}

// One radix-2 stage of length len over `points` values (decimation in time).
template <bool Positive>
void radix2Stage (double* a, int points, int len, const double* w)
{
    const int half = len / 2;

    for (int s = 0; s < points; s += len)
    {
        double* lo = a + 2 * s;
        double* hi = lo + 2 * half;

        for (int k = 0; k < half; ++k)
        {
            const double wr = w[2 * k];
            const double wi = Positive ? w[2 * k + 1] : -w[2 * k + 1];
            const auto t = dspcore::timesComplex (load (hi + 2 * k), wr, wi);
            const auto x = load (lo + 2 * k);
            store (hi + 2 * k, x - t);
            store (lo + 2 * k, x + t);
        }
    }
}

// The stages of length 2 and 4 on four values in bit-reversed order (twiddles 1 and +-i),
// read from x0..x3 and written to out[0 .. 7].
template <bool Positive>
inline void fourPointStage (const double* x0, const double* x1, const double* x2, const double* x3, double* out)
{
    const auto p0 = load (x0), p1 = load (x1), p2 = load (x2), p3 = load (x3);
    const auto a = p0 + p1, b = p0 - p1;
    const auto c = p2 + p3, d = p2 - p3;
    const auto t = dspcore::timesI<! Positive> (d); // +i d = (-di, dr); -i d = (di, -dr)
    store (out, a + c);
    store (out + 4, a - c);
    store (out + 2, b + t);
    store (out + 6, b - t);
}

// The stages of length 8 .. points of a block whose 4-point stages are done.
template <bool Positive>
void iterativeLaterStages (double* a, int points, const double* twiddles)
{
    int len = firstTwiddleStage;

    if ((log2Of (points) - 2) % 2 == 1)
    {
        radix2Stage<Positive> (a, points, len, twiddles + (len - firstTwiddleStage));
        len *= 2;
    }

    for (len *= 2; len <= points; len *= 4)
        radix4Stage<Positive> (a, points, len, twiddles + (len - firstTwiddleStage));
}

// Depth first: the four quarters of a large block are finished one after the other while
// they fit in cache, then joined by one radix-4 pass.
template <bool Positive>
void laterStages (double* a, int points, const double* twiddles)
{
    if (points <= cacheBlockPoints)
    {
        iterativeLaterStages<Positive> (a, points, twiddles);
        return;
    }

    const int quarter = points / 4;

    for (int q = 0; q < 4; ++q)
        laterStages<Positive> (a + 2 * q * quarter, quarter, twiddles);

    radix4Stage<Positive> (a, points, points, twiddles + (points - firstTwiddleStage));
}

void bitReversePermute (double* a, int points, const int32_t* reverse)
{
    for (int i = 0; i < points; ++i)
    {
        const int j = reverse[i];

        if (i < j)
        {
            std::swap (a[2 * i], a[2 * j]);
            std::swap (a[2 * i + 1], a[2 * j + 1]);
        }
    }
}

// The complex transform of `points` interleaved values of `source`, written to `a` in natural
// order: A[k] = sum x[j] exp(+2 pi i j k / points) when Positive, exp(-...) otherwise. The
// bit-reversal permutation is folded into the first stage's reads. source may be a.
template <bool Positive>
void transformFrom (const double* source, double* a, int points, const int32_t* reverse, const double* twiddles)
{
    if (source == a)
    {
        bitReversePermute (a, points, reverse);
    }
    else if (points < 4)
    {
        for (int i = 0; i < points; ++i)
        {
            a[2 * reverse[i]] = source[2 * i];
            a[2 * reverse[i] + 1] = source[2 * i + 1];
        }
    }

    if (points < 4)
    {
        if (points == 2)
        {
            const double r = a[0] - a[2];
            const double i = a[1] - a[3];
            a[0] += a[2];
            a[1] += a[3];
            a[2] = r;
            a[3] = i;
        }

        return;
    }

    if (source == a)
    {
        for (int g = 0; g < points; g += 4)
            fourPointStage<Positive> (a + 2 * g, a + 2 * g + 2, a + 2 * g + 4, a + 2 * g + 6, a + 2 * g);
    }
    else
    {
        // The permutation is its own inverse: permuted position j holds source[reverse[j]].
        for (int g = 0; g < points; g += 4)
            fourPointStage<Positive> (source + 2 * reverse[g], source + 2 * reverse[g + 1], source + 2 * reverse[g + 2],
                                      source + 2 * reverse[g + 3], a + 2 * g);
    }

    laterStages<Positive> (a, points, twiddles);
}

// Turns the half-length complex transform of the even/odd-packed real signal into the
// packed real spectrum (forward), or prepares the packed spectrum for the backward core.
template <bool Forward>
void realPass (double* a, int n, int nc, const double* c)
{
    const int m = n / 2;
    const int ks = 2 * nc / m;
    int kk = 0;

    for (int j = 2; j < m; j += 2)
    {
        const int k = n - j;
        kk += ks;
        const double wkr = 0.5 - c[nc - kk];
        const double wki = c[kk];
        const double xr = a[j] - a[k];
        const double xi = a[j + 1] + a[k + 1];
        const double yr = Forward ? wkr * xr - wki * xi : wkr * xr + wki * xi;
        const double yi = Forward ? wkr * xi + wki * xr : wkr * xi - wki * xr;
        a[j] -= yr;
        a[j + 1] -= yi;
        a[k] += yr;
        a[k + 1] -= yi;
    }
}

// out[k] = conj(a[k]) for `count` interleaved complex values: an exact sign flip of each
// imaginary part.
void conjugateCopy (const double* a, double* o, int count)
{
    for (int k = 0; k < count; ++k)
        store (o + 2 * k, dspcore::conjugate (load (a + 2 * k)));
}

VocoderFftPlan allocatePlan (int32_t n, int points, bool real)
{
    VocoderFftPlan plan;
    plan.n = n;
    const int nw = 2 * points;
    const int nc = real ? n / 4 : 0;
    // Every execution writes the whole work array before reading it: no need to clear it.
    plan.input = std::shared_ptr<double[]> (new double[(size_t) (real ? n : 2 * n)]);
    plan.indexTable = std::shared_ptr<int32_t[]> (new int32_t[(size_t) (points + 2)]());
    plan.trigTable = std::shared_ptr<double[]> (new double[(size_t) (nw + nc + 1)]());
    plan.indexTable[0] = nw;
    plan.indexTable[1] = nc;
    makeIndexTable (points, plan.indexTable.get() + 2);
    makeTwiddleTable (points, plan.trigTable.get());

    if (real)
        makeCosineTable (nc, plan.trigTable.get() + nw);

    return plan;
}

void executeComplex (const VocoderFftPlan& plan)
{
    const int n = plan.n;
    double* a = plan.input.get();

    // The complex input is read as interleaved doubles (ComplexValue is two doubles); the
    // plan's own array receives the result, so complexIn may be complexOut.
    if (plan.sign == forwardSign)
        transformFrom<true> (&plan.complexIn[0].re, a, n, plan.indexTable.get() + 2, plan.trigTable.get());
    else
        transformFrom<false> (&plan.complexIn[0].re, a, n, plan.indexTable.get() + 2, plan.trigTable.get());

    conjugateCopy (a, &plan.complexOut[0].re, n);
}

void executeRealForward (const VocoderFftPlan& plan)
{
    const int n = plan.n;
    double* a = plan.input.get();
    const int32_t* table = plan.indexTable.get();

    transformFrom<true> (plan.in, a, n / 2, table + 2, plan.trigTable.get());

    if (n > 4)
        realPass<true> (a, n, table[1], plan.trigTable.get() + table[0]);

    const double t = a[0] - a[1];
    a[0] += a[1];
    a[1] = t;

    plan.complexOut[0] = { a[0], 0.0 };
    conjugateCopy (a + 2, &plan.complexOut[1].re, n / 2 - 1);

    plan.complexOut[n / 2] = { a[1], 0.0 };
}

void executeRealBackward (const VocoderFftPlan& plan)
{
    const int n = plan.n;
    double* a = plan.input.get();
    const int32_t* table = plan.indexTable.get();

    a[0] = plan.complexIn[0].re;
    a[1] = plan.complexIn[n / 2].re;

    conjugateCopy (&plan.complexIn[1].re, a + 2, n / 2 - 1);

    a[1] = 0.5 * (a[0] - a[1]);
    a[0] -= a[1];

    if (n > 4)
        realPass<false> (a, n, table[1], plan.trigTable.get() + table[0]);

    transformFrom<false> (a, a, n / 2, table + 2, plan.trigTable.get());

    for (int j = 0; j < n; ++j)
        plan.out[j] = 2.0 * a[j];
}
} // namespace

VocoderFftPlan makeComplexPlan (int32_t n, ComplexValue* complexIn, ComplexValue* complexOut, int32_t sign, uint32_t flags)
{
    auto plan = allocatePlan (n, n, false);
    plan.sign = sign;
    plan.flags = flags;
    plan.complexIn = complexIn;
    plan.complexOut = complexOut;
    return plan;
}

VocoderFftPlan makeRealToComplexPlan (int32_t n, double* in, ComplexValue* complexOut, uint32_t flags)
{
    auto plan = allocatePlan (n, n / 2, true);
    plan.sign = forwardSign;
    plan.flags = flags;
    plan.in = in;
    plan.complexOut = complexOut;
    return plan;
}

VocoderFftPlan makeComplexToRealPlan (int32_t n, ComplexValue* complexIn, double* out, uint32_t flags)
{
    auto plan = allocatePlan (n, n / 2, true);
    plan.sign = backwardSign;
    plan.flags = flags;
    plan.complexIn = complexIn;
    plan.out = out;
    return plan;
}

void executePlan (const VocoderFftPlan& plan)
{
    if (plan.sign == forwardSign)
    {
        if (plan.complexIn != nullptr)
            executeComplex (plan);
        else
            executeRealForward (plan);
    }
    else
    {
        if (plan.complexOut != nullptr)
            executeComplex (plan);
        else
            executeRealBackward (plan);
    }
}

void destroyPlan (VocoderFftPlan& plan)
{
    plan.trigTable.reset();
    plan.indexTable.reset();
    plan.input.reset();
}
} // namespace vocoder
