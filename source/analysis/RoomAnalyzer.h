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

// One region of audible room on the host timeline.
struct RoomRegion
{
    int64_t start = 0;
    int64_t end = 0;
    int64_t coreStart = 0;
    int64_t coreEnd = 0;
    float confidence = 0.0f;
    float band[4] {};
};

// The room analysis record.
struct RoomAnalyzer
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
    std::vector<RoomRegion> regions;


    // Takes a "roomAnalysisV1" payload with its positions moved to currentSampleRate (a
    // value not above 0 keeps the stored rate). Refused while an analysis runs and
    // for a payload that fails its checks; the current result then stays.
    bool restoreState (const void* data, size_t numBytes, double currentSampleRate);

    // Writes the "roomAnalysisV1" payload while the result is ready and returns true;
    // otherwise writes nothing. A new run waits until the write is done.
    bool writeState (juce::OutputStream& out);

    // Empties the result for a state without this analysis. A running analysis is left alone.
    void clearResult();

    // The result part of a prepare at newRate: a restored result that waited for a
    // rate moves to it; a ready result at the same rate (within 0.1 Hz) stays;
    // anything else is dropped. A running analysis is left alone.
    void prepareResults (double previousRate, double newRate);
};
