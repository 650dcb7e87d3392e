/*
 * Designs second-order high-pass, low-pass and band-pass sections with the bilinear transform and
 * stores them, divided through by a0 and rounded to float, in the filter's five coefficients. Each
 * design takes its pre-warped term from warped and passes its raw numerator and denominator to
 * setNormalised.
 */
#include "dsp/BiquadFilter.h"

#include <cmath>

namespace
{
// n = cot (pi f / rate): the bilinear pre-warped frequency term, with the
// frequency kept strictly inside (0, Nyquist).
double warped (double sampleRate, double frequency) noexcept
{
    // A non-positive rate falls back to 44100. The clamp keeps the tangent finite and positive:
    // with rate 48000 and 12000 Hz the angle is pi/4, so n is 1.
    const auto rate = sampleRate > 0.0 ? sampleRate : 44100.0;
    const auto f = juce::jlimit (1.0e-3, rate * 0.4999, frequency);
    return 1.0 / std::tan (juce::MathConstants<double>::pi * f / rate);
}
} // namespace

void BiquadFilter::setNormalised (double nb0, double nb1, double nb2, double na0, double na1, double na2) noexcept
{
    // na0 is 1 + n/Q + n² with n > 0, so it is at least 1. Dividing by it leaves a0 at exactly 1.
    const auto inv = 1.0 / na0;
    b0 = (float) (nb0 * inv);
    b1 = (float) (nb1 * inv);
    b2 = (float) (nb2 * inv);
    a1 = (float) (na1 * inv);
    a2 = (float) (na2 * inv);
}

void BiquadFilter::setHighPass (double sampleRate, double frequency, double q) noexcept
{
    const auto n = warped (sampleRate, frequency);
    const auto nn = n * n;
    // A q below 0.001 is treated as 0.001, which keeps 1/q finite. For example, n 1 and q 0.7071
    // give b0 0.293 and a2 0.172.
    const auto invQ = 1.0 / juce::jmax (1.0e-3, q);
    setNormalised (nn, -2.0 * nn, nn, 1.0 + invQ * n + nn, 2.0 * (1.0 - nn), 1.0 - invQ * n + nn);
}

void BiquadFilter::setLowPass (double sampleRate, double frequency, double q) noexcept
{
    const auto n = warped (sampleRate, frequency);
    const auto nn = n * n;
    const auto invQ = 1.0 / juce::jmax (1.0e-3, q);
    setNormalised (1.0, 2.0, 1.0, 1.0 + invQ * n + nn, 2.0 * (1.0 - nn), 1.0 - invQ * n + nn);
}

void BiquadFilter::setBandPass (double sampleRate, double frequency, double q) noexcept
{
    const auto n = warped (sampleRate, frequency);
    const auto nn = n * n;
    const auto invQ = 1.0 / juce::jmax (1.0e-3, q);
    setNormalised (n * invQ, 0.0, -n * invQ, 1.0 + invQ * n + nn, 2.0 * (1.0 - nn), 1.0 - invQ * n + nn);
}
