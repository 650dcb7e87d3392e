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
    std::vector<BreathRegion> regions;
    int32_t selfTestFigure = 0;


    // Takes a "breathAnalysisV1" payload with its positions moved to currentSampleRate (a
    // value not above 0 keeps the stored rate). Refused while an analysis runs and
    // for a payload that fails its checks; the current result then stays.
    bool restoreState (const void* data, size_t numBytes, double currentSampleRate);

    // Writes the "breathAnalysisV1" payload while the result is ready and returns true;
    // otherwise writes nothing. A new run waits until the write is done.
    bool writeState (juce::OutputStream& out);

    // Empties the result for a state without this analysis. A running analysis is left alone.
    void clearResult();

    // The result part of a prepare at newRate: a restored result that waited for a
    // rate moves to it; a ready result at the same rate (within 0.1 Hz) stays;
    // anything else is dropped. A running analysis is left alone.
    void prepareResults (double previousRate, double newRate);
};
