#pragma once

#include <cstdint>

namespace vocoder
{
// Numeric building blocks shared by the vocoder's analyses and its synthesizer. All are
// free functions on caller-owned arrays, without global state; scratch arrays are
// allocated per call.

// Adds to every bin below f0 its mirror image about f0; writes output[0 .. upperLimit-2]
// with upperLimit = 2 + trunc(fftSize * f0 / fs), at most fftSize/2. output may be input;
// input holds fftSize/2 + 1 bins.
void correctDc (const double* input, double f0, int32_t fs, int32_t fftSize, double* output);

// Moving average of a power spectrum (fftSize/2 + 1 bins) over a rectangular window of
// `width` Hz, mirrored at 0 Hz and at the Nyquist bin. output may be input.
void smoothLinear (const double* input, double width, int32_t fs, int32_t fftSize, double* output);

// The four-term Nuttall window of `length` samples.
void nuttallWindow (int32_t length, double* output);

// The smallest power of two strictly greater than `sampleCount`.
int32_t suitableFftSize (int32_t sampleCount);

// Zero-phase anti-alias low-pass and down-sampling by `ratio` (2..12) of n >= 10 samples.
// Writes (n-1)/ratio + ceil(9/ratio) values.
void decimateSignal (const double* x, int32_t n, int32_t ratio, double* y);

// y[i] = x[i+1] - x[i] for i = 0 .. n-2.
void differences (const double* x, int32_t n, double* y);

// Exchanges the two halves of n values (y[n-1] stays unwritten for odd n).
void swapHalves (const double* x, int32_t n, double* y);

// Piecewise-linear interpolation over n strictly increasing abscissae at m ascending
// points, extrapolating the end segments linearly.
void interpolateLinear (const double* x, const double* y, int32_t n, const double* xi, int32_t m, double* yi);

// Linear interpolation on the uniform grid origin + k * step (step may be negative).
void interpolateUniform (double origin, double step, const double* y, int32_t n, const double* xi, int32_t m, double* yi);

// Rounds halves away from zero.
int32_t roundHalfAway (double value);
} // namespace vocoder
