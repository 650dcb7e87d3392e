#pragma once

#include <complex>

namespace dspcore
{
// A real sequence x of even length n transformed through a complex FFT of
// h = n/2 points: packed as z[j] = x[2j] + i x[2j+1], its forward transform
// Z[k] = sum z[j] e^(-2 pi i j k / h) holds the real transform X of x as
// X[k] = E[k] + w^k O[k], E = (Z[k] + conj Z[h-k]) / 2, O = -i (Z[k] - conj Z[h-k]) / 2,
// with w = e^(-2 pi i / n) (and X[h - k] = conj (E[k] - w^k O[k])).
//
// packedPowerSpectrum turns Z in place into the packed power spectrum: the
// unnormalised inverse transform of h points, sum Z'[k] e^(+2 pi i j k / h), of
// the result is n r[2j] + i n r[2j+1], where r[tau] = sum_j x[j] x[(j + tau) mod n]
// is the circular autocorrelation of x. The spectrum |X[k]|^2 is real and even,
// so bins k and h - k give each other's values:
// Z'[k] = (P[k] + P[h-k]) + i (P[k] - P[h-k]) conj (w^k).
// One pass over the bins in pairs; two half-length transforms replace the two
// full-length complex ones of a zero-imaginary input.
//
// twiddles[k] = e^(-2 pi i k / n) for k = 0 .. h/2; h >= 2.
inline void packedPowerSpectrum (std::complex<double>* packed, int half, const std::complex<double>* twiddles) noexcept
{
    {
        // Bins 0 and h of X are the sum and difference of Z[0]'s parts.
        const auto sum = packed[0].real() + packed[0].imag(), difference = packed[0].real() - packed[0].imag();
        const auto p0 = sum * sum, pHalf = difference * difference;
        packed[0] = { p0 + pHalf, p0 - pHalf };
    }

    for (int k = 1; k < half - k; ++k)
    {
        const auto zk = packed[k], zm = std::conj (packed[half - k]);
        const double er = 0.5 * (zk.real() + zm.real()), ei = 0.5 * (zk.imag() + zm.imag());
        // O = -i (zk - zm) / 2.
        const double orr = 0.5 * (zk.imag() - zm.imag()), oi = -0.5 * (zk.real() - zm.real());
        const auto wr = twiddles[k].real(), wi = twiddles[k].imag();
        const double tr = orr * wr - oi * wi, ti = orr * wi + oi * wr;

        const double ar = er + tr, ai = ei + ti, br = er - tr, bi = ei - ti;
        const double pk = ar * ar + ai * ai, pm = br * br + bi * bi;
        const double s = pk + pm, d = pk - pm;
        packed[k] = { s + d * wi, d * wr };
        packed[half - k] = { s - d * wi, d * wr };
    }

    // The middle bin is its own mirror: X[h/2] = conj Z[h/2].
    const auto middle = packed[half / 2];
    packed[half / 2] = { 2.0 * std::norm (middle), 0.0 };
}
} // namespace dspcore
