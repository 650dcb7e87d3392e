#pragma once

#include <cstdint>
#include <memory>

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
//
// A workspace, when given, keeps what one run can hand to the next run of the same
// length, rate and settings: the transform plans and buffers, and the spectra of the
// low-cut filter and of every band's window, which depend on nothing else. The
// results are the same with or without it.
struct DioWorkspace
{
    DioWorkspace();
    ~DioWorkspace();

    struct Cache;
    std::unique_ptr<Cache> cache;
};

void estimateF0Dio (const double* x, int32_t xLength, int32_t fs, const DioSettings& option, double* framePositions, double* f0,
                    DioWorkspace* workspace = nullptr);
} // namespace vocoder
