#pragma once

#include "dsp/core/ComplexDouble2.h"

#include <cmath>
#include <complex>
#include <type_traits>
#include <vector>

// Tables of a power-of-two complex FFT: 3n/4 twiddles e^(-2 pi i k / n) and an
// n-entry work space. In single precision the angle is computed in double and
// converted to float before its cosine and sine are taken.
//
// forward and inverse are unnormalised self-sorting radix-4 transforms of a
// power-of-two size n <= the table size (size 1 copies its value): input is read at the given
// stride, output receives n contiguous values, scratch holds at least n. The
// three buffers must be distinct.
template <typename Sample>
struct PowerOfTwoFft
{
    static constexpr double pi = 3.14159265358979323846;

    std::vector<std::complex<Sample>> twiddles;
    std::vector<std::complex<Sample>> working;

    void setSize (unsigned n)
    {
        twiddles.assign (n * 3 / 4, {});
        for (unsigned i = 0; i < twiddles.size(); ++i)
        {
            const auto theta = (Sample) (-2.0 * pi * (double) i / (double) n);
            twiddles[i] = { std::cos (theta), std::sin (theta) };
        }

        working.assign (n, {});
    }

    using Value = std::complex<Sample>;

    void forward (int n, int stride, const Value* input, Value* output, Value* scratch) const noexcept
    {
        if (n < 2)
            output[0] = input[0];
        else
            transform (n, stride, input, output, scratch, false);
    }

    void inverse (int n, int stride, const Value* input, Value* output, Value* scratch) const noexcept
    {
        if (n < 2)
            output[0] = input[0];
        else
            transform (n, stride, input, output, scratch, true);
    }

private:
    // Quarters are transformed into scratch (with output as their scratch),
    // then combined into output by radix-4 butterflies with twiddles
    // w^(p m), w^(2 p m), w^(3 p m), m = table size / n. Quarters of two or
    // four values are done in place of the call, so the recursion stops one
    // level above its leaves.
    void transform (int n, int stride, const Value* input, Value* output, Value* scratch, bool inverted) const noexcept
    {
        if (n == 2)
        {
            output[0] = input[0] + input[stride];
            output[1] = input[0] - input[stride];
            return;
        }

        if (n == 4)
        {
            butterfly (input[0], input[stride], input[2 * stride], input[3 * stride], output, 1, inverted);
            return;
        }

        const auto quarter = n / 4;
        for (int r = 0; r < 4; ++r)
        {
            const auto* in = input + r * stride;
            auto* out = scratch + r * quarter;
            const auto s = stride * 4;
            if (quarter == 2)
            {
                out[0] = in[0] + in[s];
                out[1] = in[0] - in[s];
            }
            else if (quarter == 4)
                butterfly (in[0], in[s], in[2 * s], in[3 * s], out, 1, inverted);
            else
                transform (quarter, s, in, out, output + r * quarter, inverted);
        }

        if constexpr (std::is_same_v<Sample, double>)
            combineLanes (n, output, scratch, inverted);
        else
            combine (n, output, scratch, inverted);
    }

    void combine (int n, Value* output, const Value* scratch, bool inverted) const noexcept
    {
        const auto quarter = n / 4;
        const auto step = (int) working.size() / n;
        for (int p = 0; p < quarter; ++p)
        {
            const auto& w1 = twiddles[(size_t) (p * step)];
            const auto& w2 = twiddles[(size_t) (2 * p * step)];
            const auto& w3 = twiddles[(size_t) (3 * p * step)];

            butterfly (scratch[p], rotate (scratch[p + quarter], w1, inverted), rotate (scratch[p + 2 * quarter], w2, inverted),
                       rotate (scratch[p + 3 * quarter], w3, inverted), output + p, quarter, inverted);
        }
    }

    // The same butterflies with each complex double in one two-double lane
    // pair: every part gets the roundings of the scalar form above.
    void combineLanes (int n, Value* output, const Value* scratch, bool inverted) const noexcept
    {
        if (inverted)
            combineLanes<true> (n, output, scratch);
        else
            combineLanes<false> (n, output, scratch);
    }

    template <bool inverted>
    void combineLanes (int n, Value* output, const Value* scratch) const noexcept
    {
        using dspcore::Double2;
        const auto load = [] (const Value* z) { return Double2::loadUnaligned (reinterpret_cast<const double*> (z)); };
        const auto rotated = [] (Double2 z, const Value& w) { return dspcore::timesComplex (z, w.real(), inverted ? -w.imag() : w.imag()); };

        const auto quarter = n / 4;
        const auto step = (int) working.size() / n;
        auto* out = reinterpret_cast<double*> (output);
        for (int p = 0; p < quarter; ++p)
        {
            const auto a0 = load (scratch + p);
            const auto a1 = rotated (load (scratch + p + quarter), twiddles[(size_t) (p * step)]);
            const auto a2 = rotated (load (scratch + p + 2 * quarter), twiddles[(size_t) (2 * p * step)]);
            const auto a3 = rotated (load (scratch + p + 3 * quarter), twiddles[(size_t) (3 * p * step)]);

            const auto sum02 = a0 + a2, diff02 = a0 - a2, sum13 = a1 + a3;
            // (a1 - a3) times -i forward, +i inverse.
            const auto turned = dspcore::timesI<! inverted> (a1 - a3);
            (sum02 + sum13).storeUnaligned (out + 2 * p);
            (diff02 + turned).storeUnaligned (out + 2 * (p + quarter));
            (sum02 - sum13).storeUnaligned (out + 2 * (p + 2 * quarter));
            (diff02 - turned).storeUnaligned (out + 2 * (p + 3 * quarter));
        }
    }

    // x times w (or its conjugate), written out: the library's complex product
    // also guards infinities, which costs more than the whole butterfly.
    static Value rotate (const Value& x, const Value& w, bool conjugate) noexcept
    {
        const auto wi = conjugate ? -w.imag() : w.imag();
        return { x.real() * w.real() - x.imag() * wi, x.real() * wi + x.imag() * w.real() };
    }

    static void butterfly (Value a0, Value a1, Value a2, Value a3, Value* out, int spacing, bool inverted) noexcept
    {
        const auto sum02 = a0 + a2, diff02 = a0 - a2;
        const auto sum13 = a1 + a3;
        // (a1 - a3) times -i forward, +i inverse.
        const auto d = a1 - a3;
        const auto rotated = inverted ? Value (-d.imag(), d.real()) : Value (d.imag(), -d.real());

        out[0] = sum02 + sum13;
        out[spacing] = diff02 + rotated;
        out[2 * spacing] = sum02 - sum13;
        out[3 * spacing] = diff02 - rotated;
    }
};

using FloatFft = PowerOfTwoFft<float>;
using DoubleFft = PowerOfTwoFft<double>;
