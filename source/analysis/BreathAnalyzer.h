#pragma once

#include "analysis/AnalysisCapture.h"
#include "analysis/AnalysisStatus.h"

#include <cstdint>
#include <vector>

// One breath region on the host timeline, in samples at the analyzer's result rate.
struct BreathRegion
{
    int64_t start = 0;
    int64_t end = 0;
    int64_t coreStart = 0;
    int64_t coreEnd = 0;
    float confidence = 0.0f;
    float avg = 0.0f;
};

// The breath analysis record. The processor sizes its capture in prepare; the
// analysis itself runs on a worker thread.
struct BreathAnalyzer
{
    std::atomic<bool> useModel { true };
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
    std::vector<BreathRegion> regions;
    int32_t selfTestFigure = 0;
};
