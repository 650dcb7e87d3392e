#include "vocoder/VocoderFft.h"

#include <cmath>
#include <utility>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define KD_VOCODER_FFT_SSE2 1
#endif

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

#if KD_VOCODER_FFT_SSE2
// Complex values as (re, im) lanes. mulTwiddle computes (wr xr - wi xi, wr xi + wi xr) with the
// same roundings as the scalar expressions (each lane: two products, one sum).
inline __m128d mulTwiddle (__m128d x, __m128d wr, __m128d wiSigned)
{
    return _mm_add_pd (_mm_mul_pd (x, wr), _mm_mul_pd (_mm_shuffle_pd (x, x, 1), wiSigned));
}

// (wr, wr) and (-wi, wi) for the twiddle (wr, wi).
inline void twiddleLanes (double wr, double wi, __m128d& real, __m128d& imaginary)
{
    real = _mm_set1_pd (wr);
    imaginary = _mm_set_pd (wi, -wi);
}
#endif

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

#if KD_VOCODER_FFT_SSE2
            __m128d w2Real, w2Imaginary, w1Real, w1Imaginary, vReal, vImaginary;
            twiddleLanes (w2r, w2i, w2Real, w2Imaginary);
            twiddleLanes (w1r, w1i, w1Real, w1Imaginary);
            twiddleLanes (vr, vi, vReal, vImaginary);
            const __m128d a0 = _mm_loadu_pd (x0 + 2 * k);
            const __m128d a2 = _mm_loadu_pd (x2 + 2 * k);
            const __m128d t1 = mulTwiddle (_mm_loadu_pd (x1 + 2 * k), w2Real, w2Imaginary);
            const __m128d t3 = mulTwiddle (_mm_loadu_pd (x3 + 2 * k), w2Real, w2Imaginary);
            const __m128d sum0 = _mm_add_pd (a0, t1), difference0 = _mm_sub_pd (a0, t1);
            const __m128d sum1 = _mm_add_pd (a2, t3), difference1 = _mm_sub_pd (a2, t3);
            const __m128d u0 = mulTwiddle (sum1, w1Real, w1Imaginary);
            const __m128d u1 = mulTwiddle (difference1, vReal, vImaginary);
            _mm_storeu_pd (x0 + 2 * k, _mm_add_pd (sum0, u0));
            _mm_storeu_pd (x2 + 2 * k, _mm_sub_pd (sum0, u0));
            _mm_storeu_pd (x1 + 2 * k, _mm_add_pd (difference0, u1));
            _mm_storeu_pd (x3 + 2 * k, _mm_sub_pd (difference0, u1));
#else
            // stage len/2 on (x0, x1) and (x2, x3)
            const double t1r = w2r * x1[2 * k] - w2i * x1[2 * k + 1];
            const double t1i = w2r * x1[2 * k + 1] + w2i * x1[2 * k];
            const double t3r = w2r * x3[2 * k] - w2i * x3[2 * k + 1];
            const double t3i = w2r * x3[2 * k + 1] + w2i * x3[2 * k];
            const double a0r = x0[2 * k] + t1r, a0i = x0[2 * k + 1] + t1i;
            const double a1r = x0[2 * k] - t1r, a1i = x0[2 * k + 1] - t1i;
            const double b0r = x2[2 * k] + t3r, b0i = x2[2 * k + 1] + t3i;
            const double b1r = x2[2 * k] - t3r, b1i = x2[2 * k + 1] - t3i;

            // stage len: twiddle w^k on b0, w^(k + len/4) = w^k * (+-i) on b1
            const double u0r = w1r * b0r - w1i * b0i;
            const double u0i = w1r * b0i + w1i * b0r;
            const double u1r = vr * b1r - vi * b1i;
            const double u1i = vr * b1i + vi * b1r;

            x0[2 * k] = a0r + u0r;
            x0[2 * k + 1] = a0i + u0i;
            x2[2 * k] = a0r - u0r;
            x2[2 * k + 1] = a0i - u0i;
            x1[2 * k] = a1r + u1r;
            x1[2 * k + 1] = a1i + u1i;
            x3[2 * k] = a1r - u1r;
            x3[2 * k + 1] = a1i - u1i;
#endif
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
#if KD_VOCODER_FFT_SSE2
            __m128d real, imaginary;
            twiddleLanes (wr, wi, real, imaginary);
            const __m128d t = mulTwiddle (_mm_loadu_pd (hi + 2 * k), real, imaginary);
            const __m128d x = _mm_loadu_pd (lo + 2 * k);
            _mm_storeu_pd (hi + 2 * k, _mm_sub_pd (x, t));
            _mm_storeu_pd (lo + 2 * k, _mm_add_pd (x, t));
#else
            const double xr = hi[2 * k], xi = hi[2 * k + 1];
            const double tr = wr * xr - wi * xi;
            const double ti = wr * xi + wi * xr;
            hi[2 * k] = lo[2 * k] - tr;
            hi[2 * k + 1] = lo[2 * k + 1] - ti;
            lo[2 * k] += tr;
            lo[2 * k + 1] += ti;
#endif
        }
    }
}

// The stages of length 2 and 4 on four values in bit-reversed order (twiddles 1 and +-i),
// read from x0..x3 and written to out[0 .. 7].
template <bool Positive>
inline void fourPointStage (const double* x0, const double* x1, const double* x2, const double* x3, double* out)
{
#if KD_VOCODER_FFT_SSE2
    const __m128d p0 = _mm_loadu_pd (x0), p1 = _mm_loadu_pd (x1), p2 = _mm_loadu_pd (x2), p3 = _mm_loadu_pd (x3);
    const __m128d a = _mm_add_pd (p0, p1), b = _mm_sub_pd (p0, p1);
    const __m128d c = _mm_add_pd (p2, p3), d = _mm_sub_pd (p2, p3);
    // +i d = (-di, dr); -i d = (di, -dr): a swap and exact sign changes.
    const __m128d t = _mm_mul_pd (_mm_shuffle_pd (d, d, 1), Positive ? _mm_set_pd (1.0, -1.0) : _mm_set_pd (-1.0, 1.0));
    _mm_storeu_pd (out, _mm_add_pd (a, c));
    _mm_storeu_pd (out + 4, _mm_sub_pd (a, c));
    _mm_storeu_pd (out + 2, _mm_add_pd (b, t));
    _mm_storeu_pd (out + 6, _mm_sub_pd (b, t));
#else
    const double ar = x0[0] + x1[0], ai = x0[1] + x1[1];
    const double br = x0[0] - x1[0], bi = x0[1] - x1[1];
    const double cr = x2[0] + x3[0], ci = x2[1] + x3[1];
    const double dr = x2[0] - x3[0], di = x2[1] - x3[1];
    const double tr = Positive ? -di : di;
    const double ti = Positive ? dr : -dr;
    out[0] = ar + cr;
    out[1] = ai + ci;
    out[4] = ar - cr;
    out[5] = ai - ci;
    out[2] = br + tr;
    out[3] = bi + ti;
    out[6] = br - tr;
    out[7] = bi - ti;
#endif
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
// imaginary part, two lanes at a time where SSE2 is there.
void conjugateCopy (const double* a, double* o, int count)
{
#if KD_VOCODER_FFT_SSE2
    const __m128d imaginarySign = _mm_set_pd (-0.0, 0.0);

    for (int k = 0; k < count; ++k)
        _mm_storeu_pd (o + 2 * k, _mm_xor_pd (_mm_loadu_pd (a + 2 * k), imaginarySign));
#else
    for (int k = 0; k < count; ++k)
    {
        o[2 * k] = a[2 * k];
        o[2 * k + 1] = -a[2 * k + 1];
    }
#endif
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
