#pragma once

#include "analysis/AnalysisCapture.h"
#include "analysis/AnalysisStatus.h"

#include <cstdint>
#include <vector>

// One region of steady noise on the host timeline with its per-band amounts.
struct NoiseRegion
{
    int64_t start = 0;
    int64_t end = 0;
    int64_t coreStart = 0;
    int64_t coreEnd = 0;
    float confidence = 0.0f;
    float band[6] {};
};

// The noise analysis record: band floors, hum and the noise regions.
struct NoiseAnalyzer
{
    AnalysisStatus status;
    double resultSampleRate = 0.0;
    AnalysisCapture capture;

    // Audio thread: records the block while the analyzer is idle.
    template <typename Buffer>
    void captureBlock (const Buffer& block, int64_t position)
    {
        if (status.state.load (std::memory_order_acquire) == AnalysisStatus::idle)
            capture.append (block, position);
    }
    float floorDb[6] { -100.0f, -100.0f, -100.0f, -100.0f, -100.0f, -100.0f };
    float humHz = 0.0f;
    float humHarmonicDb[8] {};
    float broadbandFloorDb = 0.0f;
    std::vector<NoiseRegion> regions;
};
