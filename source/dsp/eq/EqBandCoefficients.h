#pragma once

#include <array>

// Biquad designs of the EQ bands. Every function returns the six raw
// coefficients (b0, b1, b2, a0, a1, a2) by value and allocates nothing, so they
// may run on the audio thread.
namespace EqBandCoefficients
{
// Band types shared by the tone bands and the parametric bands, in the order
// of the parameter choices.
enum BandType
{
    bell = 0,
    lowShelf = 1,
    highShelf = 2,
    lowCut = 3,  // second-order high-pass; gain ignored
    highCut = 4  // second-order low-pass; gain ignored
};

using Array = std::array<float, 6>;

// Highest design frequency as a share of the sample rate: keeps every design
// safely below Nyquist at low rates (e.g. a 16 kHz Air band at 22.05 kHz).
static constexpr double maxFrequencyRatio = 0.49;

// Frequency clamped to 20 Hz .. 0.49 x rate.
float limitFrequency (float frequencyHz, double sampleRate) noexcept;

// A band of the given type, frequency, Q and gain in dB (dB at or below -100
// means silence for bells and shelves).
Array makeBand (int type, float frequencyHz, float q, float gainDb, double sampleRate) noexcept;

// Individual designs used by the colour macros and the MUD/BOX cleanup. The
// frequency is limited as above; gainFactor is linear.
Array makePeak (double sampleRate, float frequencyHz, float q, float gainFactor) noexcept;
Array makeLowShelf (double sampleRate, float frequencyHz, float q, float gainFactor) noexcept;
Array makeHighShelf (double sampleRate, float frequencyHz, float q, float gainFactor) noexcept;
Array makeBandPass (double sampleRate, float frequencyHz, float q) noexcept;
Array makeHighPass (double sampleRate, float frequencyHz, float q) noexcept;
Array makeLowPass (double sampleRate, float frequencyHz, float q) noexcept;
} // namespace EqBandCoefficients
