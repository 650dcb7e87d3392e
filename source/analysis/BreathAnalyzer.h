#pragma once

#include "analysis/AnalysisCapture.h"
#include "analysis/AnalysisStatus.h"

#include <algorithm>
#include <cmath>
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
};
