#pragma once

#include <cstdint>

namespace vocoder
{
// Options of the DIO F0 estimator.
struct DioSettings
{
    double f0Floor = 71.0;         // Hz, lowest F0 searched
    double f0Ceiling = 800.0;      // Hz, highest F0 searched
    double channelsPerOctave = 2.0; // bands per octave
    double framePeriodMs = 5.0;    // milliseconds between frames
    int32_t speed = 1;             // decimation ratio 1 (best) .. 12 (fastest)
    double allowedRange = 0.1;     // largest relative F0 step the contour fixing accepts
};

void initDioSettings (DioSettings& option);

// Number of frames DIO writes for xLength samples: 1 + trunc(1000 xLength / fs / framePeriodMs).
int32_t dioFrameCount (int32_t fs, int32_t xLength, double framePeriodMs);

// Estimates the F0 contour of x (Hz, 0 = unvoiced) at frames i * framePeriodMs. Both output
// arrays hold dioFrameCount(fs, xLength, option.framePeriodMs) values and are always
// written; a signal too short for the contour fixing gives F0 0 at every frame.
void estimateF0Dio (const double* x, int32_t xLength, int32_t fs, const DioSettings& option, double* framePositions, double* f0);
} // namespace vocoder
