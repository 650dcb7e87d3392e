#pragma once

#include "gui/foundation/AutoListener.h"

#include <array>
#include <cstdint>

// The Gate AUTO listen: its listener, frame counts, level-weighted sums and
// two level histograms (bin i stands for i - 80 dB). Message thread only.
struct GateAutoState
{
    using Histogram = std::array<int32_t, 81>;

    bool listening = false;
    AutoListener listener;
    int32_t countedFrames = 0, voicedFrames = 0, noiseFrames = 0;
    float voicedWeight = 0.0f, weightedPeakDb = 0.0f, weightedCrestDb = 0.0f, maxPeakDb = -100.0f;
    Histogram voicedLevels {}, noiseLevels {};
};
