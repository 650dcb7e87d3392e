#pragma once

#include "dsp/core/ComplexDouble2.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace dspcore
{
// An unnormalised double-precision complex FFT of one size n, a power of two
// or three times one,
// forward sum x[j] e^(-2 pi i j k / n) and inverse with e^(+2 pi i j k / n).
// Self-sorting (Stockham) decimation in frequency: a radix-3 pass first when
// 3 divides n, a radix-2 pass when the power of two is odd, then radix-4 passes, each reading one buffer and writing the
// other, so the result comes out in natural order with no bit reversal. Every
// pass has its twiddles in a table of its own, in the order the pass reads
// them, made by setSize; forward and inverse allocate nothing.
//
// Two kinds of work are skipped where a caller knows it is not needed: input
// past a given count is taken as zero (a zero-padded frame), and an inverse
// may ask for its first few outputs only (the short lags of an
// autocorrelation). The values computed are the same either way.
//
// realTwiddles() holds e^(-2 pi i k / 2n), k = 0 .. n/2: the table that turns
// the transform of a real sequence of 2n values packed two to a complex value
// into its real spectrum (PackedPowerSpectrum.h).
class StockhamFft
{
public:
    using Complex = std::complex<double>;

    void setSize (int newSize)
    {
        size = std::max (newSize, 1);
        passes.clear();
        twiddles.clear();

        int span = size, stride = 1;
        if (size % 3 == 0)
            addPass (span, stride, 3);
        if (countOfTwos (span) % 2 != 0)
            addPass (span, stride, 2);
        while (span >= 4)
            addPass (span, stride, 4);

        work.assign ((size_t) size, {});
        realTable.resize ((size_t) size / 2 + 1);
        for (size_t k = 0; k < realTable.size(); ++k)
            realTable[k] = std::polar (1.0, -pi * (double) k / size);
    }

    int getSize() const noexcept { return size; }
    const Complex* realTwiddles() const noexcept { return realTable.data(); }

    // input and output are distinct buffers of getSize() values. Entries of
    // input from nonZero on are read as zero (their contents are ignored).
    void forward (const Complex* input, Complex* output, int nonZero) noexcept
    {
        run<false> (input, output, std::clamp (nonZero, 0, size), size);
    }

    // Only output[0 .. needed) is guaranteed; the rest may hold anything.
    void inverse (const Complex* input, Complex* output, int needed) noexcept
    {
        run<true> (input, output, size, std::clamp (needed, 1, size));
    }

private:
    static constexpr double pi = 3.14159265358979323846;

    // z times w: re in both lanes of real, (-im, im) in imaginary; the
    // inverse uses the conjugate, with the same roundings.
    struct Twiddle
    {
        Double2 real, imaginary;
    };

    struct Pass
    {
        int span = 0, stride = 1, radix = 4;
        size_t firstTwiddle = 0;
    };

    int size = 1;
    std::vector<Pass> passes;
    std::vector<Twiddle> twiddles;
    std::vector<Complex> work;
    std::vector<Complex> realTable;

    static int countOfTwos (int n) noexcept
    {
        int count = 0;
        while (n > 1)
        {
            n /= 2;
            ++count;
        }
        return count;
    }

    // A pass of the given radix over sub-transforms of span values at stride:
    // twiddles w^(j p) for p < span / radix and j = 1 .. radix - 1.
    void addPass (int& span, int& stride, int radix)
    {
        passes.push_back ({ span, stride, radix, twiddles.size() });
        for (int p = 0; p < span / radix; ++p)
            for (int j = 1; j < radix; ++j)
            {
                const auto w = std::polar (1.0, -2.0 * pi * (double) (j * p) / span);
                twiddles.push_back ({ Double2 (w.real()), Double2 (-w.imag(), w.imag()) });
            }
        span /= radix;
        stride *= radix;
    }

    template <bool inverted>
    static Double2 rotate (Double2 z, const Twiddle& w) noexcept
    {
        const auto turned = swapParts (z) * w.imaginary;
        return inverted ? z * w.real - turned : z * w.real + turned;
    }

    static Double2 load (const Complex* z) noexcept { return Double2::loadUnaligned (reinterpret_cast<const double*> (z)); }
    static void store (Complex* z, Double2 v) noexcept { v.storeUnaligned (reinterpret_cast<double*> (z)); }

    // Passes alternate between output and work so the last one writes output.
    template <bool inverted>
    void run (const Complex* input, Complex* output, int nonZero, int needed) noexcept
    {
        const auto count = passes.size();
        if (count == 0)
        {
            output[0] = nonZero > 0 ? input[0] : Complex {};
            return;
        }

        const Complex* from = input;
        for (size_t i = 0; i < count; ++i)
        {
            auto* to = (count - 1 - i) % 2 == 0 ? output : work.data();
            runPass<inverted> (passes[i], from, to, i == 0 ? nonZero : size, needed);
            from = to;
        }
    }

    template <bool inverted>
    void runPass (const Pass& pass, const Complex* x, Complex* y, int nonZero, int needed) const noexcept
    {
        const auto s = pass.stride, next = pass.stride * pass.radix;
        const auto* w = twiddles.data() + pass.firstTwiddle;
        // The passes after this one read only the outputs whose index modulo
        // next is below needed; when the stride is at least needed too, that
        // is the first output of each butterfly (no twiddle) for q < needed.
        if (next > needed && s >= needed)
            return firstOutputsOnly (pass, x, y, needed);

        if (pass.radix == 3)
            radix3<inverted> (pass, x, y, w, nonZero);
        else if (pass.radix == 2)
            radix2<inverted> (pass, x, y, w, nonZero);
        else
            radix4<inverted> (pass, x, y, w, nonZero);
    }

    static void firstOutputsOnly (const Pass& pass, const Complex* x, Complex* y, int needed) noexcept
    {
        const auto s = pass.stride, m = pass.span / pass.radix;
        for (int p = 0; p < m; ++p)
            for (int q = 0; q < needed; ++q)
            {
                const auto* in = x + q + s * p;
                if (pass.radix == 2)
                    store (y + q + 2 * s * p, load (in) + load (in + s * m));
                else if (pass.radix == 3)
                    store (y + q + 3 * s * p, load (in) + (load (in + s * m) + load (in + 2 * s * m)));
                else
                    store (y + q + 4 * s * p, (load (in) + load (in + 2 * s * m)) + (load (in + s * m) + load (in + 3 * s * m)));
            }
    }

    // Radix 3 over inputs a, b, c a third of the span apart, with
    // e^(-+2 pi i / 3) = -1/2 -+ i sqrt(3)/2. In a first pass (stride 1) inputs
    // from nonZero on are zero.
    template <bool inverted>
    static void radix3 (const Pass& pass, const Complex* x, Complex* y, const Twiddle* w, int nonZero) noexcept
    {
        const auto s = pass.stride, m = pass.span / 3;
        const auto dense = s == 1 ? std::clamp (nonZero - 2 * m, 0, m) : m;
        for (int p = 0; p < dense; ++p)
            for (int q = 0; q < s; ++q)
            {
                const auto* in = x + q + s * p;
                butterfly3<inverted> (load (in), load (in + s * m), load (in + 2 * s * m), y + q + 3 * s * p, s, w + 2 * p);
            }
        for (int p = dense; p < m; ++p)
        {
            const auto a = p < nonZero ? load (x + p) : Double2 (0.0);
            const auto b = p + m < nonZero ? load (x + p + m) : Double2 (0.0);
            butterfly3<inverted> (a, b, Double2 (0.0), y + 3 * p, 1, w + 2 * p);
        }
    }

    template <bool inverted>
    static void butterfly3 (Double2 a, Double2 b, Double2 c, Complex* out, int s, const Twiddle* t) noexcept
    {
        constexpr double halfRootThree = 0.86602540378443864676;
        const auto bpc = b + c;
        const auto middle = a - Double2 (0.5) * bpc;
        // (b - c) sqrt(3)/2 times -i forward, +i inverse.
        const auto turned = timesI<! inverted> (b - c) * Double2 (halfRootThree);
        store (out, a + bpc);
        store (out + s, rotate<inverted> (middle + turned, t[0]));
        store (out + 2 * s, rotate<inverted> (middle - turned, t[1]));
    }

    // Radix 2: y[2p] = a + b, y[2p + 1] = (a - b) w^p, with b read as zero
    // past nonZero (only in a first pass, stride 1).
    template <bool inverted>
    static void radix2 (const Pass& pass, const Complex* x, Complex* y, const Twiddle* w, int nonZero) noexcept
    {
        const auto s = pass.stride, m = pass.span / 2;
        const auto full = s == 1 ? std::clamp (nonZero - m, 0, m) : m;
        for (int p = 0; p < full; ++p)
            for (int q = 0; q < s; ++q)
            {
                const auto a = load (x + q + s * p), b = load (x + q + s * (p + m));
                store (y + q + s * 2 * p, a + b);
                store (y + q + s * (2 * p + 1), rotate<inverted> (a - b, w[p]));
            }
        for (int p = full; p < m; ++p)
        {
            const auto a = p < nonZero ? load (x + p) : Double2 (0.0);
            store (y + 2 * p, a);
            store (y + 2 * p + 1, rotate<inverted> (a, w[p]));
        }
    }

    // Radix 4 over inputs a, b, c, d a quarter span apart. In a first pass
    // (stride 1) inputs from nonZero on are zero: d from p >= nonZero - 3m
    // on, c as well from p >= nonZero - 2m on, which halves the butterfly.
    template <bool inverted>
    static void radix4 (const Pass& pass, const Complex* x, Complex* y, const Twiddle* w, int nonZero) noexcept
    {
        const auto s = pass.stride, m = pass.span / 4;
        const auto dense = s == 1 ? std::clamp (nonZero - 3 * m, 0, m) : m;
        const auto withC = s == 1 ? std::clamp (nonZero - 2 * m, dense, m) : m;
        for (int p = 0; p < dense; ++p)
            for (int q = 0; q < s; ++q)
            {
                const auto* in = x + q + s * p;
                butterfly4<inverted> (load (in), load (in + s * m), load (in + 2 * s * m), load (in + 3 * s * m), y + q + 4 * s * p, s, w + 3 * p);
            }
        for (int p = dense; p < withC; ++p)
            butterfly4<inverted> (load (x + p), load (x + p + m), load (x + p + 2 * m), Double2 (0.0), y + 4 * p, 1, w + 3 * p);
        for (int p = withC; p < m; ++p)
        {
            const auto* t = w + 3 * p;
            const auto a = p < nonZero ? load (x + p) : Double2 (0.0);
            const auto b = p + m < nonZero ? load (x + p + m) : Double2 (0.0);
            const auto turned = timesI<! inverted> (b);
            auto* out = y + 4 * p;
            store (out, a + b);
            store (out + 1, rotate<inverted> (a + turned, t[0]));
            store (out + 2, rotate<inverted> (a - b, t[1]));
            store (out + 3, rotate<inverted> (a - turned, t[2]));
        }
    }

    template <bool inverted>
    static void butterfly4 (Double2 a, Double2 b, Double2 c, Double2 d, Complex* out, int s, const Twiddle* t) noexcept
    {
        const auto apc = a + c, amc = a - c, bpd = b + d;
        // (b - d) times -i forward, +i inverse.
        const auto turned = timesI<! inverted> (b - d);
        store (out, apc + bpd);
        store (out + s, rotate<inverted> (amc + turned, t[0]));
        store (out + 2 * s, rotate<inverted> (apc - bpd, t[1]));
        store (out + 3 * s, rotate<inverted> (amc - turned, t[2]));
    }
};
} // namespace dspcore
