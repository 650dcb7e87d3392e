#pragma once

#include "analysis/AnalysisCapture.h"
#include "analysis/AnalysisResultSlot.h"
#include "analysis/AnalysisStatus.h"
#include "analysis/RoomMap.h"
#include "analysis/RoomRegion.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace juce
{
class OutputStream;
}

// The room analysis record: its status, the live capture and the room map the
// de-room stage follows along the host timeline, published whole like the
// breath map.
struct RoomAnalyzer
{
    using MapReader = AnalysisResultSlot<RoomMap>::Reader;

    AnalysisStatus status;
    std::atomic<float> suggestedAmount { 0.0f }; // de-room amount, 0..0.88
    std::atomic<float> suggestedTailMs { 120.0f };
    std::atomic<float> avgRT60 { 0.0f };         // mean of the four band times, seconds (see bandTimeScale)
    AnalysisCapture capture;
    float noiseFloor = 0.0f;  // 10th percentile of the frame level
    float speechLevel = 0.0f; // 90th percentile of the frame level

    // A band time is this many times the fall of the band's amplitude envelope
    // to 1/e; the suggestions are tuned to times on this scale.
    static constexpr double bandTimeScale = 13.8;

    // avgRT60 as the 60 dB reverberation time of the envelopes (ln 1000 = 6.908
    // falls to 1/e), the figure to show a person.
    float physicalRT60() const noexcept { return avgRT60.load() * (float) (6.908 / bandTimeScale); }

    // Message thread, in the processor's prepare: as BreathAnalyzer::prepare.
    void prepare (double newRate, int numChannels) { results.prepare (capture, newRate, numChannels); }

    // Audio thread: records the block while the analyzer is idle.
    template <typename Buffer>
    void captureBlock (const Buffer& block, int64_t position) noexcept
    {
        if (status.state.load (std::memory_order_acquire) == AnalysisStatus::idle)
            capture.append (block, position);
    }

    // The published map for as long as the reader lives; empty unless one is published.
    MapReader readMap() const noexcept { return results.read(); }

    // Analysis thread: claims the record for a run, and publishes its regions at its end.
    bool beginRun() { return results.beginRun(); }

    // Analysis thread, once the state is running: finds the room tails in the
    // capture, publishes them with the band times and suggestions, or returns
    // to idle when the capture is too short.
    void runAnalysis (float sensitivity);
    void publishResult (std::vector<RoomRegion> regions, double rate);

    // Takes a "roomAnalysisV1" payload with its positions moved to currentSampleRate (a
    // value not above 0 keeps the stored rate until the next prepare). Refused while an
    // analysis runs and for a payload that fails its checks; the current map then stays.
    bool restoreState (const void* data, size_t numBytes, double currentSampleRate);

    // Writes the "roomAnalysisV1" payload while the map is ready and returns true;
    // otherwise writes nothing.
    bool writeState (juce::OutputStream& out);

    // Drops the map. A running analysis is left alone.
    void clearResult() { results.clear(); }

private:
    AnalysisResultSlot<RoomMap> results { status };
};
