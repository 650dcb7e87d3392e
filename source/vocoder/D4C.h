#pragma once

#include <cstdint>

namespace vocoder
{
// Options of the D4C aperiodicity estimator.
struct D4CSettings
{
    double threshold = 0.85; // voicing ratio above which a frame is analysed
};

void initD4CSettings (D4CSettings& option);

// Aperiodicity (linear, 0 .. 1, 1 fully aperiodic) per frame into
// aperiodicity[i][0 .. fftSize/2]. Frames with F0 0 or judged unvoiced keep 0.999999999999.
void estimateAperiodicityD4C (const double* x, int32_t xLength, int32_t fs, const double* framePositions, const double* f0,
                              int32_t frameCount, int32_t fftSize, const D4CSettings& option, double* const* aperiodicity);
} // namespace vocoder
