#pragma once

#include "analysis/AnalysisCapture.h"
#include "analysis/AnalysisResultSlot.h"
#include "analysis/AnalysisStatus.h"
#include "analysis/BreathMap.h"
#include "analysis/BreathRegion.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace juce
{
class OutputStream;
}

// The breath analysis record: its status, the live capture the audio thread
// records while the host plays, and the breath map the de-breath stage follows
// along the host timeline. The map is published whole and never changed in
// place, so the audio thread always reads a complete map.
struct BreathAnalyzer
{
    using MapReader = AnalysisResultSlot<BreathMap>::Reader;

    std::atomic<bool> useModel { false };
    AnalysisStatus status;
    std::atomic<int32_t> lookupCount { -1 };
    AnalysisCapture capture;
    float noiseFloor = 0.0f;
    float speechLevel = 0.0f;
    float gapAmbient = 0.0f;

    // Message thread, in the processor's prepare: sizes the capture for the new
    // rate and empties it, unless an analysis runs. A ready map stays when its
    // rate is within 0.1 Hz of the new one, and a map restored before any rate
    // was known moves to it; any other map is dropped.
    void prepare (double newRate, int numChannels);

    // Audio thread: records the block while the analyzer is idle and the host
    // plays with a position (>= 0).
    template <typename Buffer>
    void captureBlock (const Buffer& block, int64_t position) noexcept
    {
        if (status.state.load (std::memory_order_acquire) == AnalysisStatus::idle)
            capture.append (block, position);
    }

    int64_t captureToTransport (int64_t offset) const noexcept { return capture.captureToTransport (offset); }
    int64_t transportToCapture (int64_t position) const noexcept { return capture.transportToCapture (position); }

    // The published map for as long as the reader lives; empty unless one is
    // published. The audio thread takes one per block.
    MapReader readMap() const noexcept { return results.read(); }

    // Reduction weight 0..1 at a timeline sample; 0 unless the state is ready.
    float getBreathWeightAt (int64_t position) const noexcept;

    // Number of regions whose weight at their own midpoint is above 0.001.
    int32_t checkRegionLookup() const noexcept;

    // Analysis thread: claims the record for a run (refused while one runs) and
    // drops the previous map.
    bool beginRun();

    // Analysis thread, end of a run: publishes the regions (sorted by start, at
    // rate), then found, progress 1 and the ready state last.
    void publishResult (std::vector<BreathRegion> regions, double rate);

    // Takes a "breathAnalysisV1" payload with its positions moved to currentSampleRate
    // (a value not above 0 keeps the stored rate until the next prepare). Refused
    // while an analysis runs and for a payload that fails its checks; the current
    // map then stays.
    bool restoreState (const void* data, size_t numBytes, double currentSampleRate);

    // Writes the "breathAnalysisV1" payload while the map is ready and returns true;
    // otherwise writes nothing.
    bool writeState (juce::OutputStream& out);

    // Analysis thread, once the state is running: finds the breaths in the
    // capture and publishes them, or returns to idle when the capture is too
    // short or shouldStop answers true between steps. Model scoring runs on
    // scoringTasks threads (0: one per hardware thread, at most 8).
    void runAnalysis (float sensitivity, int scoringTasks = 0, const std::function<bool()>& shouldStop = {});

    // Keeps only the latest recording of any stretch of timeline recorded more than once.
    static void compactCapture (AnalysisCapture& capture);

    // Drops the map (idle, nothing found, no progress). A running analysis is left alone.
    void clearResult();

private:
    AnalysisResultSlot<BreathMap> results { status };
};
