#pragma once

#include "analysis/NoiseRegion.h"

#include <vector>

// The published result of a noise analysis or restore: the band floors, the hum
// and its harmonics, and the noise regions sorted by start at sampleRate. Never
// changed once published.
struct NoiseMap
{
    double sampleRate = 0.0;

    // Set for a result restored before any sample rate was known: its positions
    // are still at the stored rate and move to the rate of the next prepare.
    bool awaitsRate = false;

    // Noise level in dB of the bands below 80 Hz, 80-300 Hz, 300-1200 Hz,
    // 1200-3500 Hz, 3500-9000 Hz and above; -100 dB or less means none.
    float floorDb[6] { -100.0f, -100.0f, -100.0f, -100.0f, -100.0f, -100.0f };
    float humHz = 0.0f;          // 0 when no hum was found
    float humHarmonicDb[8] {};   // harmonics 1 to 8; 0 or less means no notch
    std::vector<NoiseRegion> regions;
};
