#pragma once

namespace dspcore
{
// y = b0 x + b1 x[-1] + b2 x[-2] - a1 y[-1] - a2 y[-2], normalised so a0 = 1.
// Held in double as designed; a float section rounds them once when it takes
// them, a double one (Double2) keeps them whole.
struct BiquadCoefficients
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;

    // The same section with every coefficient rounded to float, as a float section runs it.
    BiquadCoefficients roundedToFloat() const noexcept;
    // |H| at frequency hz, evaluated in double.
    double magnitudeAt (double hz, double sampleRate) const noexcept;
};

// Second-order sections from the bilinear transform (the audio EQ cookbook's
// forms), computed and normalised in double. Frequencies are held
// strictly inside (0, Nyquist) and q at 1e-3 or more, so every design is
// stable for any input; a sample rate that is not positive is taken as 44.1 kHz.
// gain is the linear amplitude factor at the peak or on the shelf (held at
// 1e-5 or more, so -100 dB is as deep as a cut goes).
namespace biquadDesign
{
BiquadCoefficients identity() noexcept;
BiquadCoefficients lowPass (double sampleRate, double hz, double q) noexcept;
BiquadCoefficients highPass (double sampleRate, double hz, double q) noexcept;
// Unit gain and zero phase at the centre frequency.
BiquadCoefficients bandPass (double sampleRate, double hz, double q) noexcept;
BiquadCoefficients notch (double sampleRate, double hz, double q) noexcept;
BiquadCoefficients allPass (double sampleRate, double hz, double q) noexcept;
BiquadCoefficients peak (double sampleRate, double hz, double q, double gain) noexcept;
BiquadCoefficients lowShelf (double sampleRate, double hz, double q, double gain) noexcept;
BiquadCoefficients highShelf (double sampleRate, double hz, double q, double gain) noexcept;
} // namespace biquadDesign
} // namespace dspcore
