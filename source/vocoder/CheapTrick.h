#pragma once

#include <cstdint>

namespace vocoder
{
// Options of the CheapTrick spectral envelope.
struct CheapTrickSettings
{
    double q1 = -0.15;     // recovery-lifter parameter
    double f0Floor = 71.0; // Hz, only chooses fftSize
    int32_t fftSize = 0;   // transform length
};

// q1 = -0.15, f0Floor = 71 and the fftSize that f0Floor needs at fs.
void initCheapTrickSettings (int32_t fs, CheapTrickSettings& option);

// 2 to the power 1 + floor(log2(3 fs / f0Floor + 1)): 2048 at 44.1 and 48 kHz.
int32_t cheapTrickFftSize (int32_t fs, const CheapTrickSettings& option);

// Power spectral envelope per frame into spectrogram[i][0 .. fftSize/2]. F0 at or below
// fs * 3 / (fftSize - 3), unvoiced 0 included, is analysed as 500 Hz.
void estimateEnvelopeCheapTrick (const double* x, int32_t xLength, int32_t fs, const double* framePositions, const double* f0,
                                 int32_t frameCount, const CheapTrickSettings& option, double* const* spectrogram);
} // namespace vocoder
