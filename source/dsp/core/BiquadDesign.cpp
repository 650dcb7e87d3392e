/*
 * Designs second-order filter sections in double. Each design clamps its rate, frequency, q and
 * gain, builds six raw coefficients of one bilinear form, and divides them by a0, leaving the five
 * that BiquadCoefficients holds. Low-pass, high-pass, band-pass, notch and all-pass share one
 * denominator built from the pre-warped cotangent term in Warped. Peak and the two shelves instead
 * use the sine and cosine of the angular frequency, with a as the square root of the gain.
 * magnitudeAt evaluates a finished set on the unit circle.
 */
#include "dsp/core/BiquadDesign.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace dspcore
{
namespace
{
constexpr double pi = 3.14159265358979323846;

// A rate that is zero, negative or NaN fails the comparison and falls back to 44100.
double safeRate (double sampleRate) noexcept { return sampleRate > 0.0 ? sampleRate : 44100.0; }
double safeFrequency (double sampleRate, double hz) noexcept
{
    // Keeps hz below Nyquist so tan stays finite and positive; at 48000 the ceiling is 23995.2 Hz.
    // A NaN hz passes through std::clamp unchanged.
    return std::clamp (hz, 1.0e-3, safeRate (sampleRate) * 0.4999);
}
double safeQ (double q) noexcept { return std::max (1.0e-3, q); }
double safeGain (double gain) noexcept { return std::max (1.0e-5, gain); }

// cot (pi f / rate): the pre-warped frequency term of the bilinear forms.
double warped (double sampleRate, double hz) noexcept
{
    return 1.0 / std::tan (pi * safeFrequency (sampleRate, hz) / safeRate (sampleRate));
}
double omega (double sampleRate, double hz) noexcept
{
    return 2.0 * pi * safeFrequency (sampleRate, hz) / safeRate (sampleRate);
}

BiquadCoefficients normalised (double b0, double b1, double b2, double a0, double a1, double a2) noexcept
{
    // One reciprocal shared by all five coefficients, so the leading denominator term becomes
    // exactly 1.
    const auto inverse = 1.0 / a0;
    return { b0 * inverse, b1 * inverse, b2 * inverse, a1 * inverse, a2 * inverse };
}

// The shared denominator of the cot forms: 1 + n/q + n^2, 2 (1 - n^2), 1 - n/q + n^2.
struct Warped
{
    double n, nn, invQ;
    // Example: hz at a quarter of the rate gives n = cot (pi/4) = 1, so with q = 1 the terms are
    // a0 = 3, a1 = 0 and a2 = 1. lowPass then gives b = (1/3, 2/3, 1/3) and a2 = 1/3, and its DC
    // gain is (4/3) / (4/3) = 1.
    double a0() const noexcept { return 1.0 + invQ * n + nn; }
    double a1() const noexcept { return 2.0 * (1.0 - nn); }
    double a2() const noexcept { return 1.0 - invQ * n + nn; }
};
Warped warpedTerms (double sampleRate, double hz, double q) noexcept
{
    const auto n = warped (sampleRate, hz);
    return { n, n * n, 1.0 / safeQ (q) };
}
} // namespace

BiquadCoefficients BiquadCoefficients::roundedToFloat() const noexcept
{
    return { (float) b0, (float) b1, (float) b2, (float) a1, (float) a2 };
}

double BiquadCoefficients::magnitudeAt (double hz, double sampleRate) const noexcept
{
    // z is e^(-jw), so the two Horner forms below are the numerator and denominator polynomials in
    // z^-1, with the leading denominator term 1.
    const auto z = std::polar (1.0, -2.0 * pi * hz / safeRate (sampleRate));
    const auto numerator = b0 + z * (b1 + z * b2);
    const auto denominator = 1.0 + z * (a1 + z * a2);
    return std::abs (numerator / denominator);
}

namespace biquadDesign
{
BiquadCoefficients identity() noexcept { return {}; }

BiquadCoefficients lowPass (double sampleRate, double hz, double q) noexcept
{
    const auto w = warpedTerms (sampleRate, hz, q);
    return normalised (1.0, 2.0, 1.0, w.a0(), w.a1(), w.a2());
}

BiquadCoefficients highPass (double sampleRate, double hz, double q) noexcept
{
    const auto w = warpedTerms (sampleRate, hz, q);
    return normalised (w.nn, -2.0 * w.nn, w.nn, w.a0(), w.a1(), w.a2());
}

BiquadCoefficients bandPass (double sampleRate, double hz, double q) noexcept
{
    const auto w = warpedTerms (sampleRate, hz, q);
    return normalised (w.n * w.invQ, 0.0, -w.n * w.invQ, w.a0(), w.a1(), w.a2());
}

BiquadCoefficients notch (double sampleRate, double hz, double q) noexcept
{
    const auto w = warpedTerms (sampleRate, hz, q);
    return normalised (1.0 + w.nn, 2.0 * (1.0 - w.nn), 1.0 + w.nn, w.a0(), w.a1(), w.a2());
}

BiquadCoefficients allPass (double sampleRate, double hz, double q) noexcept
{
    const auto w = warpedTerms (sampleRate, hz, q);
    // The numerator is the denominator reversed, so |H| is 1 at every frequency and only the phase
    // changes.
    return normalised (w.a2(), w.a1(), w.a0(), w.a0(), w.a1(), w.a2());
}

BiquadCoefficients peak (double sampleRate, double hz, double q, double gain) noexcept
{
    // A gain of 1 gives a = 1, which makes the numerator equal the denominator, so the section
    // passes its input unchanged.
    const auto a = std::sqrt (safeGain (gain));
    const auto w = omega (sampleRate, hz);
    const auto alpha = std::sin (w) / (2.0 * safeQ (q));
    const auto c2 = -2.0 * std::cos (w);
    return normalised (1.0 + alpha * a, c2, 1.0 - alpha * a, 1.0 + alpha / a, c2, 1.0 - alpha / a);
}

BiquadCoefficients lowShelf (double sampleRate, double hz, double q, double gain) noexcept
{
    const auto a = std::sqrt (safeGain (gain));
    const auto w = omega (sampleRate, hz);
    const auto cosW = std::cos (w);
    const auto beta = std::sin (w) * std::sqrt (a) / safeQ (q);
    const auto minus = (a - 1.0) * cosW, plus = (a + 1.0) * cosW;
    return normalised (a * (a + 1.0 - minus + beta), 2.0 * a * (a - 1.0 - plus), a * (a + 1.0 - minus - beta),
                       a + 1.0 + minus + beta, -2.0 * (a - 1.0 + plus), a + 1.0 + minus - beta);
}

BiquadCoefficients highShelf (double sampleRate, double hz, double q, double gain) noexcept
{
    const auto a = std::sqrt (safeGain (gain));
    const auto w = omega (sampleRate, hz);
    const auto cosW = std::cos (w);
    const auto beta = std::sin (w) * std::sqrt (a) / safeQ (q);
    const auto minus = (a - 1.0) * cosW, plus = (a + 1.0) * cosW;
    // Mirrors lowShelf with the sign of minus and of the middle terms flipped.
    return normalised (a * (a + 1.0 + minus + beta), -2.0 * a * (a - 1.0 + plus), a * (a + 1.0 + minus - beta),
                       a + 1.0 - minus + beta, 2.0 * (a - 1.0 - plus), a + 1.0 - minus - beta);
}
} // namespace biquadDesign
} // namespace dspcore
