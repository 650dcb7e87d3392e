#pragma once

#include "dsp/core/Float4.h"
#include "dsp/core/Transpose4.h"

#include <cmath>
#include <vector>

namespace dspcore
{
// An unnormalised single-precision forward FFT of one power-of-two size n,
// out[k] = sum in[j] e^(-2 pi i j k / n), on split complex data: the real
// parts in one array and the imaginary parts in another, so four values of
// a butterfly travel in one Float4 with no shuffling. Self-sorting
// (Stockham) decimation in frequency: radix-4 passes, then one radix-2
// pass when the power of two is odd, each reading one buffer pair and
// writing the other, so the result comes out in natural order. A pass runs
// four butterflies at once across its stride; the first pass (stride 1)
// runs them across neighbouring butterflies instead and transposes its
// four outputs into place. Tables are made by setSize; forward allocates
// nothing.
class FloatStockhamFft
{
public:
    // The size is newSize rounded up to a power of two.
    void setSize (int newSize)
    {
        size = 1;
        while (size < newSize)
            size *= 2;
        passes.clear();
        twiddles.clear();

        int span = size, stride = 1;
        while (span >= 4)
            addRadix4Pass (span, stride);
        if (span == 2)
            passes.push_back ({ 2, stride, 0 });

        workReal.assign ((size_t) size, 0.0f);
        workImaginary.assign ((size_t) size, 0.0f);
    }

    int getSize() const noexcept { return size; }

    // inReal/inImaginary and outReal/outImaginary hold getSize() values each;
    // the output pair must not overlap the input pair.
    void forward (const float* inReal, const float* inImaginary, float* outReal, float* outImaginary) noexcept
    {
        const auto count = passes.size();
        if (count == 0)
        {
            outReal[0] = inReal[0];
            outImaginary[0] = inImaginary[0];
            return;
        }

        const float* fromReal = inReal;
        const float* fromImaginary = inImaginary;
        for (size_t i = 0; i < count; ++i)
        {
            // Passes alternate between the output and the work pair so the last one writes the output.
            const auto toOutput = (count - 1 - i) % 2 == 0;
            auto* toReal = toOutput ? outReal : workReal.data();
            auto* toImaginary = toOutput ? outImaginary : workImaginary.data();
            runPass (passes[i], { fromReal, fromImaginary }, { toReal, toImaginary });
            fromReal = toReal;
            fromImaginary = toImaginary;
        }
    }

private:
    struct Pass
    {
        int span = 0, stride = 1;
        size_t firstTwiddle = 0; // six rows of span / 4 values: w^p, w^2p, w^3p (real, imaginary)
    };

    struct Source
    {
        const float* re;
        const float* im;
    };

    struct Destination
    {
        float* re;
        float* im;
    };

    struct Lanes
    {
        Float4 re, im;
    };

    int size = 1;
    std::vector<Pass> passes;
    std::vector<float> twiddles, workReal, workImaginary;

    void addRadix4Pass (int& span, int& stride)
    {
        constexpr double twoPi = 6.283185307179586476925;
        const auto quarter = span / 4;
        passes.push_back ({ span, stride, twiddles.size() });
        twiddles.resize (twiddles.size() + 6 * (size_t) quarter);
        auto* rows = twiddles.data() + passes.back().firstTwiddle;
        for (int j = 1; j <= 3; ++j)
            for (int p = 0; p < quarter; ++p)
            {
                const auto angle = -twoPi * (double) (j * p) / (double) span;
                rows[(size_t) ((2 * j - 2) * quarter + p)] = (float) std::cos (angle);
                rows[(size_t) ((2 * j - 1) * quarter + p)] = (float) std::sin (angle);
            }
        span = quarter;
        stride *= 4;
    }

    static Lanes load (Source x, int index) noexcept
    {
        return { Float4::loadUnaligned (x.re + index), Float4::loadUnaligned (x.im + index) };
    }

    static void store (Destination y, int index, Lanes v) noexcept
    {
        v.re.storeUnaligned (y.re + index);
        v.im.storeUnaligned (y.im + index);
    }

    static Lanes times (Lanes z, Float4 wr, Float4 wi) noexcept
    {
        return { z.re * wr - z.im * wi, z.re * wi + z.im * wr };
    }

    // The four outputs of radix-4 butterflies over a, b, c, d, the twiddles
    // w^p, w^2p, w^3p given as (real, imaginary) per lane.
    static void butterfly4 (Lanes a, Lanes b, Lanes c, Lanes d, const Float4* w, Lanes* out) noexcept
    {
        const Lanes apc { a.re + c.re, a.im + c.im }, amc { a.re - c.re, a.im - c.im };
        const Lanes bpd { b.re + d.re, b.im + d.im };
        // (b - d) times -i.
        const Lanes turned { b.im - d.im, d.re - b.re };
        out[0] = { apc.re + bpd.re, apc.im + bpd.im };
        out[1] = times ({ amc.re + turned.re, amc.im + turned.im }, w[0], w[1]);
        out[2] = times ({ apc.re - bpd.re, apc.im - bpd.im }, w[2], w[3]);
        out[3] = times ({ amc.re - turned.re, amc.im - turned.im }, w[4], w[5]);
    }

    void runPass (const Pass& pass, Source x, Destination y) const noexcept
    {
        const auto s = pass.stride;
        if (pass.span == 2)
            return radix2 (x, y, s);

        const auto m = pass.span / 4;
        const auto* w = twiddles.data() + pass.firstTwiddle;
        if (s >= 4)
            radix4AcrossStride (x, y, s, m, w);
        else if (m >= 4)
            radix4AcrossButterflies (x, y, m, w);
        else
            radix4OneByOne (x, y, s, m, w);
    }

    // Lanes run over q: four butterflies sharing one twiddle.
    static void radix4AcrossStride (Source x, Destination y, int s, int m, const float* w) noexcept
    {
        for (int p = 0; p < m; ++p)
        {
            const Float4 t[6] { w[p], w[m + p], w[2 * m + p], w[3 * m + p], w[4 * m + p], w[5 * m + p] };
            for (int q = 0; q < s; q += 4)
            {
                const auto in = q + s * p;
                Lanes out[4];
                butterfly4 (load (x, in), load (x, in + s * m), load (x, in + 2 * s * m), load (x, in + 3 * s * m), t, out);
                for (int j = 0; j < 4; ++j)
                    store (y, q + 4 * s * p + j * s, out[j]);
            }
        }
    }

    // Stride 1: lanes run over p, and output j of butterfly p belongs at 4p + j,
    // so the four outputs are transposed before they are stored.
    static void radix4AcrossButterflies (Source x, Destination y, int m, const float* w) noexcept
    {
        for (int p = 0; p < m; p += 4)
        {
            Float4 t[6];
            for (int r = 0; r < 6; ++r)
                t[r] = Float4::loadUnaligned (w + r * m + p);
            Lanes out[4];
            butterfly4 (load (x, p), load (x, p + m), load (x, p + 2 * m), load (x, p + 3 * m), t, out);
            transpose (out[0].re, out[1].re, out[2].re, out[3].re);
            transpose (out[0].im, out[1].im, out[2].im, out[3].im);
            for (int j = 0; j < 4; ++j)
                store (y, 4 * (p + j), out[j]);
        }
    }

    // Sizes too small for four lanes (n = 4, 8): one butterfly at a time.
    static void radix4OneByOne (Source x, Destination y, int s, int m, const float* w) noexcept
    {
        for (int p = 0; p < m; ++p)
            for (int q = 0; q < s; ++q)
            {
                const auto in = q + s * p;
                auto lane = [&] (int offset) {
                    return Lanes { Float4 (x.re[in + offset]), Float4 (x.im[in + offset]) };
                };
                const Float4 t[6] { w[p], w[m + p], w[2 * m + p], w[3 * m + p], w[4 * m + p], w[5 * m + p] };
                Lanes out[4];
                butterfly4 (lane (0), lane (s * m), lane (2 * s * m), lane (3 * s * m), t, out);
                for (int j = 0; j < 4; ++j)
                {
                    y.re[q + 4 * s * p + j * s] = out[j].re.get (0);
                    y.im[q + 4 * s * p + j * s] = out[j].im.get (0);
                }
            }
    }

    // The last pass of an odd power of two: span 2, so no twiddles.
    static void radix2 (Source x, Destination y, int s) noexcept
    {
        int q = 0;
        for (; q + 4 <= s; q += 4)
        {
            const auto a = load (x, q), b = load (x, q + s);
            store (y, q, { a.re + b.re, a.im + b.im });
            store (y, q + s, { a.re - b.re, a.im - b.im });
        }
        for (; q < s; ++q)
        {
            const auto ar = x.re[q], ai = x.im[q], br = x.re[q + s], bi = x.im[q + s];
            y.re[q] = ar + br;
            y.im[q] = ai + bi;
            y.re[q + s] = ar - br;
            y.im[q + s] = ai - bi;
        }
    }
};
} // namespace dspcore
