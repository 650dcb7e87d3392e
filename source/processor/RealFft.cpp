/*
 * Computes a real FFT of n samples into n/2 half-bin-shifted bins: sample pairs are packed into a
 * complex signal of half the length, the complex FFT runs on it, and the result is separated.
 * setSize must run first. Each transform is split into steps that run in order: packing, the
 * complex plan's steps, then the separation.
 */
#include "processor/RealFft.h"
#include "dsp/core/Constants.h"

namespace
{
}

void RealFft::setSize (unsigned n)
{
    const auto half = n / 2;
    complexFft.setSize (half);
    tmpFreq.assign (half, {});
    tmpTime.assign (half, {});

    // n/4 + 1 twiddles cover k = 0..half/2 in the separation loop. For n = 16 there are 5 of them,
    // with angles -2π(i + 0.5)/16 - π/2, so the half-bin offset is folded in.
    twiddles.assign (n / 4 + 1, {});
    for (unsigned i = 0; i < twiddles.size(); ++i)
    {
        const auto theta = (float) (-2.0 * dspcore::pi<double> / (double) n * ((double) i + 0.5) - dspcore::pi<double> / 2.0);
        twiddles[i] = { std::cos (theta), std::sin (theta) };
    }

    // Packed sample k starts at time 2k, so a half-bin shift turns it by -2π·2k·0.5/n = -2πk/n.
    halfBinTwists.assign (half, {});
    for (unsigned j = 0; j < half; ++j)
    {
        const auto theta = (float) (-2.0 * dspcore::pi<double> * (double) j / (double) n);
        halfBinTwists[j] = { std::cos (theta), std::sin (theta) };
    }
}

namespace
{
std::complex<float> multiply (std::complex<float> a, std::complex<float> b) noexcept
{
    return { a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real() };
}
} // namespace

void RealFft::forwardStep (uint64_t step, const float* time, Value* spectrum) noexcept
{
    const auto half = tmpTime.size();
    const auto planLength = complexFft.plan.size();

    if (step == 0)
    {
        // Even samples are the real parts, odd the imaginary, twisted by
        // half a bin so the bins sit off the usual grid.
        for (size_t k = 0; k < half; ++k)
            tmpTime[k] = multiply ({ time[2 * k], time[2 * k + 1] }, halfBinTwists[k]);
        return;
    }

    // Steps 1..planLength map to complex plan steps 0..planLength-1, so one transform takes
    // planLength + 2 steps.
    if (step <= planLength)
    {
        complexFft.forwardStep (step - 1, tmpTime.data(), tmpFreq.data());
        return;
    }

    // Untangle the real transform from the packed complex one: bin k and its
    // mirror N - 1 - k share the sum and difference of their packed values.
    for (size_t k = 0; k <= half / 2 && k < half; ++k)
    {
        // p mirrors k. The k < half guard skips this loop entirely when n is 0.
        const auto p = half - 1 - k;
        const auto zk = tmpFreq[k], zp = std::conj (tmpFreq[p]);
        const auto a = (zk + zp) * 0.5f, b = (zk - zp) * 0.5f;
        const auto bh = multiply (b, twiddles[k]);
        spectrum[k] = a + bh;
        spectrum[p] = std::conj (a - bh);
    }
}

void RealFft::inverseStep (uint64_t step, const Value* spectrum, float* time) noexcept
{
    const auto half = tmpTime.size();
    const auto planLength = complexFft.plan.size();

    if (step == 0)
    {
        for (size_t k = 0; k <= half / 2 && k < half; ++k)
        {
            const auto p = half - 1 - k;
            const auto xp = std::conj (spectrum[p]);
            const auto c = spectrum[k] + xp, d = spectrum[k] - xp;
            // The conjugate twiddle undoes the forward rotation. Unlike the forward step, the sum
            // and difference carry no 0.5 factor here.
            const auto dh = multiply (d, std::conj (twiddles[k]));
            tmpFreq[k] = c + dh;
            tmpFreq[p] = std::conj (c - dh);
        }
        return;
    }

    if (step <= planLength)
    {
        complexFft.inverseStep (step - 1, tmpFreq.data(), tmpTime.data());
        return;
    }

    // Removes the half-bin twist and unpacks the real and imaginary parts back into the even and
    // odd samples.
    for (size_t k = 0; k < half; ++k)
    {
        const auto v = multiply (tmpTime[k], std::conj (halfBinTwists[k]));
        time[2 * k] = v.real();
        time[2 * k + 1] = v.imag();
    }
}

void RealFft::forward (const float* time, Value* spectrum) noexcept
{
    for (uint64_t step = 0; step < stepCount(); ++step)
        forwardStep (step, time, spectrum);
}

void RealFft::inverse (const Value* spectrum, float* time) noexcept
{
    for (uint64_t step = 0; step < stepCount(); ++step)
        inverseStep (step, spectrum, time);
}
