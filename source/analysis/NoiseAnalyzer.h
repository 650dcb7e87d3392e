#pragma once

#include "analysis/AnalysisCapture.h"
#include "analysis/AnalysisResultSlot.h"
#include "analysis/AnalysisStatus.h"
#include "analysis/NoiseMap.h"
#include "analysis/NoiseRegion.h"

#include <cstddef>
#include <cstdint>

namespace juce
{
class OutputStream;
}

// The noise analysis record: its status, the live capture and the noise result
// (band floors, hum, regions) the denoiser reads, published whole like the
// breath map.
struct NoiseAnalyzer
{
    using MapReader = AnalysisResultSlot<NoiseMap>::Reader;

    AnalysisStatus status;
    AnalysisCapture capture;
    float broadbandFloorDb = 0.0f;

    // Message thread, in the processor's prepare: as BreathAnalyzer::prepare.
    void prepare (double newRate, int numChannels);

    // Audio thread: records the block while the analyzer is idle.
    template <typename Buffer>
    void captureBlock (const Buffer& block, int64_t position) noexcept
    {
        if (status.state.load (std::memory_order_acquire) == AnalysisStatus::idle)
            capture.append (block, position);
    }

    // The published result for as long as the reader lives; empty unless one is published.
    MapReader readMap() const noexcept { return results.read(); }

    // Analysis thread: claims the record for a run, and publishes its result at its end.
    bool beginRun() { return results.beginRun(); }
    void publishResult (NoiseMap result);

    // Takes a "noiseAnalysisV1" payload with its positions moved to currentSampleRate (a
    // value not above 0 keeps the stored rate until the next prepare). Refused while an
    // analysis runs and for a payload that fails its checks; the current result then stays.
    bool restoreState (const void* data, size_t numBytes, double currentSampleRate);

    // Writes the "noiseAnalysisV1" payload while the result is ready and returns true;
    // otherwise writes nothing.
    bool writeState (juce::OutputStream& out);

    // Drops the result. A running analysis is left alone.
    void clearResult() { results.clear(); }

private:
    AnalysisResultSlot<NoiseMap> results { status };
};
