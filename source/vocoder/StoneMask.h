#pragma once

#include <cstdint>

namespace vocoder
{
// Refines a coarse F0 contour frame by frame from the instantaneous frequency of the first
// harmonics. F0 0, F0 <= 40 Hz and F0 > fs/12 give 0; a refinement moving F0 by more
// than 20 % keeps the coarse value. refinedF0 holds frameCount values.
void refineF0StoneMask (const double* x, int32_t xLength, int32_t fs, const double* framePositions, const double* f0,
                        int32_t frameCount, double* refinedF0);

// Harmonic-weighted instantaneous-frequency estimate of F0 over harmonics 1 .. harmonicCount.
double stoneMaskHarmonicF0 (const double* powerSpectrum, const double* numeratorI, int32_t fftSize, int32_t fs, double f0,
                            int32_t harmonicCount);
} // namespace vocoder
