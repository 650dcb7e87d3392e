#pragma once

#include "analysis/AnalysisCapture.h"
#include "analysis/AnalysisResultSlot.h"
#include "analysis/AnalysisStatus.h"
#include "analysis/NoiseMap.h"
#include "analysis/NoiseRegion.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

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

    // Bands: below 80 Hz, 80-300, 300-1200, 1200-3500, 3500-9000 Hz and above.
    static constexpr size_t numBands = 6;
    static constexpr size_t numBins = 1025;

    AnalysisStatus status;
    std::atomic<float> suggestedAmount { 0.0f };   // denoise amount, 0.05..0.38
    std::atomic<float> suggestedPresence { 0.0f }; // denoise presence, 0..0.1
    std::atomic<float> suggestedSmoothMs { 40.0f };
    std::atomic<float> snrDb { 0.0f };             // voice over noise
    std::atomic<float> bandFloorDb[numBands] { { -80.0f }, { -80.0f }, { -80.0f }, { -80.0f }, { -80.0f }, { -80.0f } };
    float humHz = 0.0f;          // 0 (none), 50 or 60
    float humHarmonicDb[8] {};   // prominence of harmonics 1 to 8, 0 where none
    AnalysisCapture capture;
    float broadbandFloorDb = 0.0f;
    float noiseLevel = 0.0f;  // 5th percentile of the non-silent frame levels
    float speechLevel = 0.0f; // 90th percentile of the non-silent frame levels
    std::vector<float> noisePower = std::vector<float> (numBins); // mean noise power per bin of a 2048-point spectrum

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

    // Analysis thread, once the state is running: learns the band floors, the
    // hum and the suggestions from the capture and publishes the profile, or
    // returns to idle when the capture is too short or silent.
    void runAnalysis (float sensitivity);

    // Keeps only the latest recording of any stretch of timeline recorded more than once.
    void compactCapture();

    // Takes a "noiseAnalysisV1" payload with its positions moved to currentSampleRate (a
    // value not above 0 keeps the stored rate until the next prepare). Refused while an
    // analysis runs and for a payload that fails its checks; the current result then stays.
    bool restoreState (const void* data, size_t numBytes, double currentSampleRate);

    // Writes the "noiseAnalysisV1" payload while the result is ready and returns true;
    // otherwise writes nothing.
    bool writeState (juce::OutputStream& out);

    // Drops the result and the hum. A running analysis is left alone.
    void clearResult();

private:
    bool measureNoiseSpectrum (const std::vector<float>& frameLevels);
    void detectHum();
    void clearHumWhenIdle();

    AnalysisResultSlot<NoiseMap> results { status };
};
