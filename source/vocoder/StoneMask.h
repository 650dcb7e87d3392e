#pragma once

#include <cstdint>

namespace vocoder
{
// Refines a coarse F0 contour frame by frame from the instantaneous frequency of the first
// harmonics. F0 0, F0 <= 40 Hz and F0 > fs/12 give 0; a refinement moving F0 by more
// than 20 % keeps the coarse value. refinedF0 holds frameCount values.
void refineF0StoneMask (const double* x, int32_t xLength, int32_t fs, const double* framePositions, const double* f0,
                        int32_t frameCount, double* refinedF0);

// The F0 measured around one position from a Blackman-windowed segment of baseTimeLength
// samples at the offsets baseTime (s), analysed with a transform of fftSize; 0 when the
// two-harmonic estimate is rejected.
double stoneMaskMeanF0 (const double* x, int32_t xLength, int32_t fs, double currentPosition, double initialF0, int32_t fftSize,
                        double windowSeconds, const double* baseTime, int32_t baseTimeLength);

// Harmonic-weighted instantaneous-frequency estimate of F0 over harmonics 1 .. harmonicCount.
double stoneMaskHarmonicF0 (const double* powerSpectrum, const double* numeratorI, int32_t fftSize, int32_t fs, double f0,
                            int32_t harmonicCount);
} // namespace vocoder
