#pragma once

#include "analysis/AnalysisCapture.h"
#include "analysis/AnalysisStatus.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace juce
{
class OutputStream;
}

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


    // Takes a "noiseAnalysisV1" payload with its positions moved to currentSampleRate (a
    // value not above 0 keeps the stored rate). Refused while an analysis runs and
    // for a payload that fails its checks; the current result then stays.
    bool restoreState (const void* data, size_t numBytes, double currentSampleRate);

    // Writes the "noiseAnalysisV1" payload while the result is ready and returns true;
    // otherwise writes nothing. A new run waits until the write is done.
    bool writeState (juce::OutputStream& out);

    // Empties the result for a state without this analysis. A running analysis is left alone.
    void clearResult();

    // The result part of a prepare at newRate: a restored result that waited for a
    // rate moves to it; a ready result at the same rate (within 0.1 Hz) stays;
    // anything else is dropped. A running analysis is left alone.
    void prepareResults (double previousRate, double newRate);
};
