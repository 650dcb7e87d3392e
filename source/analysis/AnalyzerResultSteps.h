#pragma once

#include "analysis/AnalysisStatus.h"
#include "analysis/RegionPositions.h"

#include <cmath>
#include <mutex>
#include <utility>

// The result steps that the breath, room and noise analyzers share: taking a
// restored payload, clearing, and keeping or moving a result across a prepare.
// Each works on an analyzer record with status, regions and resultSampleRate; the per-analyzer extras come in as callables.
namespace analyzerResultSteps
{
// Commits a parsed payload in the order the audio thread and the editor rely on:
// idle while the fields change, ready last.
template <typename Analyzer, typename Payload, typename StoreExtras>
bool commitPayload (Analyzer& analyzer, Payload&& payload, double currentSampleRate, StoreExtras&& storeExtras)
{
    auto& status = analyzer.status;
    const std::lock_guard<std::mutex> lock (status.resultLock);
    if (status.state.load() == AnalysisStatus::running)
        return false;

    status.state.store (AnalysisStatus::idle);
    status.found.store (0);
    analyzer.regions = std::move (payload.regions);
    analyzer.resultSampleRate = payload.sampleRate;
    status.resultAwaitsRate.store (! (currentSampleRate > 0.0));
    storeExtras (payload);
    status.found.store ((int32_t) analyzer.regions.size());
    status.progress.store (1.0f);
    status.state.store (AnalysisStatus::ready);
    return true;
}

template <typename Analyzer, typename Write>
bool writeWhileReady (Analyzer& analyzer, Write&& write)
{
    const std::lock_guard<std::mutex> lock (analyzer.status.resultLock);
    if (analyzer.status.state.load() != AnalysisStatus::ready)
        return false;

    write();
    return true;
}

template <typename Analyzer, typename ClearExtras>
void clear (Analyzer& analyzer, ClearExtras&& clearExtras)
{
    const std::lock_guard<std::mutex> lock (analyzer.status.resultLock);
    if (analyzer.status.state.load() == AnalysisStatus::running)
        return;

    analyzer.status.clear();
    analyzer.regions.clear();
    clearExtras();
}

template <typename Analyzer, typename DropExtras>
void prepare (Analyzer& analyzer, double previousRate, double newRate, DropExtras&& dropExtras)
{
    auto& status = analyzer.status;
    const std::lock_guard<std::mutex> lock (status.resultLock);
    const auto state = status.state.load();
    if (state == AnalysisStatus::running)
        return;

    if (state == AnalysisStatus::ready && status.resultAwaitsRate.load() && newRate > 0.0)
    {
        auto moved = analyzer.regions;
        const auto factor = newRate / analyzer.resultSampleRate;
        bool fits = true;
        for (auto& region : moved)
            fits = fits && scaleRegionPositions (region, factor);

        if (fits)
        {
            status.state.store (AnalysisStatus::idle);
            analyzer.regions = std::move (moved);
            analyzer.resultSampleRate = newRate;
            status.resultAwaitsRate.store (false);
            status.state.store (AnalysisStatus::ready);
            return;
        }
    }
    else if (state == AnalysisStatus::ready && ! status.resultAwaitsRate.load() && std::abs (previousRate - newRate) < 0.1)
    {
        return;
    }

    analyzer.regions.clear();
    status.clear();
    dropExtras();
}
} // namespace analyzerResultSteps
