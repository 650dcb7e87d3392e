#pragma once

#include "analysis/AnalysisCapture.h"
#include "analysis/AnalysisStatus.h"

#include <algorithm>
#include <cmath>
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

    // Audio thread: records the block while the analyzer is idle.
    template <typename Buffer>
    void captureBlock (const Buffer& block, int64_t position)
    {
        if (status.state.load (std::memory_order_acquire) == AnalysisStatus::idle)
            capture.append (block, position);
    }
    std::vector<BreathRegion> regions;
    int32_t selfTestFigure = 0;

    // Breath weight 0..1 at a timeline sample: the region's confidence, faded in
    // and out with a smoothstep over at least 96 and 128 samples. A pure read,
    // safe on the audio thread while the analysis is ready.
    float getBreathWeightAt (int64_t position) const noexcept
    {
        static constexpr int64_t minimumFadeIn = 96;
        static constexpr int64_t minimumFadeOut = 128;

        if (status.state.load (std::memory_order_acquire) != AnalysisStatus::ready || regions.empty())
            return 0.0f;

        // The last region starting at or before the position (regions are sorted by start).
        const auto after = std::upper_bound (regions.begin(), regions.end(), position,
                                             [] (int64_t p, const BreathRegion& r) { return p < r.start; });
        if (after == regions.begin())
            return 0.0f;

        const auto& region = *(after - 1);
        if (position >= region.end)
            return 0.0f;

        const int64_t length = region.end - region.start;
        int64_t fadeIn = std::max (region.coreStart - region.start, minimumFadeIn);
        int64_t fadeOut = std::max (region.end - region.coreEnd, minimumFadeOut);

        if (length < fadeIn + fadeOut)
        {
            // Share a short region between the two fades in their ratio.
            const float ratio = (float) length / (float) (fadeIn + fadeOut);
            fadeIn = std::max ((int64_t) 1, (int64_t) std::round (ratio * (float) fadeIn));
            fadeOut = length - fadeIn;
        }

        const auto smoothstep = [] (double x) { return (float) (x * x * (3.0 - 2.0 * x)); };

        if (position < region.start + fadeIn)
            return region.confidence * smoothstep ((double) (position - region.start) / (double) fadeIn);

        if (position >= region.end - fadeOut)
            return region.confidence * smoothstep ((double) (region.end - position) / (double) fadeOut);

        return region.confidence;
    }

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
