#include "analysis/BreathAnalyzer.h"

#include "analysis/RegionPositions.h"
#include "state/AnalysisPayloadCodec.h"

#include <cmath>
#include <mutex>
#include <utility>

namespace
{
// A copy of a map restored without a rate, its positions moved to newRate;
// nothing when a position would not fit.
std::unique_ptr<const BreathMap> movedToRate (const BreathMap& map, double newRate)
{
    auto moved = std::make_unique<BreathMap> (map);
    const auto factor = newRate / map.sampleRate;
    for (auto& region : moved->regions)
        if (! scaleRegionPositions (region, factor))
            return nullptr;

    moved->sampleRate = newRate;
    moved->awaitsRate = false;
    return moved;
}
} // namespace

void BreathAnalyzer::prepare (double newRate, int numChannels)
{
    capture.setFormat (newRate, numChannels);

    const std::lock_guard<std::mutex> lock (status.resultLock);
    if (status.state.load() == AnalysisStatus::running)
        return;

    capture.reserveAndEmpty();

    std::unique_ptr<const BreathMap> moved;
    {
        const auto current = readMap();
        if (status.state.load() == AnalysisStatus::ready && current)
        {
            if (! current->awaitsRate && std::abs (current->sampleRate - newRate) < 0.1)
                return;

            if (current->awaitsRate && newRate > 0.0)
                moved = movedToRate (*current.get(), newRate);
        }
    }

    if (moved != nullptr)
        commit (std::move (moved));
    else
        dropLocked();
}

float BreathAnalyzer::getBreathWeightAt (int64_t position) const noexcept
{
    if (status.state.load (std::memory_order_acquire) != AnalysisStatus::ready)
        return 0.0f;

    const auto current = readMap();
    return current ? current->weightAt (position) : 0.0f;
}

int32_t BreathAnalyzer::checkRegionLookup() const noexcept
{
    if (status.state.load (std::memory_order_acquire) != AnalysisStatus::ready)
        return 0;

    const auto current = readMap();
    if (! current)
        return 0;

    int32_t count = 0;
    for (const auto& region : current->regions)
        if (current->weightAt ((region.start + region.end) / 2) > 0.001f)
            ++count;
    return count;
}

bool BreathAnalyzer::beginRun()
{
    const std::lock_guard<std::mutex> lock (status.resultLock);
    if (status.state.load() == AnalysisStatus::running)
        return false;

    status.state.store (AnalysisStatus::running);
    status.progress.store (0.0f);
    status.found.store (0);
    status.resultAwaitsRate.store (false);
    map.withdraw();
    return true;
}

void BreathAnalyzer::publishResult (std::vector<BreathRegion> regions, double rate)
{
    auto next = std::make_unique<BreathMap>();
    next->sampleRate = rate;
    next->regions = std::move (regions);

    const std::lock_guard<std::mutex> lock (status.resultLock);
    commit (std::move (next));
}

bool BreathAnalyzer::restoreState (const void* data, size_t numBytes, double currentSampleRate)
{
    if (status.state.load() == AnalysisStatus::running)
        return false;

    auto payload = readBreathPayload (data, numBytes, currentSampleRate);
    if (! payload.has_value())
        return false;

    auto next = std::make_unique<BreathMap>();
    next->sampleRate = payload->sampleRate;
    next->awaitsRate = ! (currentSampleRate > 0.0);
    next->regions = std::move (payload->regions);

    const std::lock_guard<std::mutex> lock (status.resultLock);
    if (status.state.load() == AnalysisStatus::running)
        return false;

    capture.captureRate = next->sampleRate;
    commit (std::move (next));
    return true;
}

bool BreathAnalyzer::writeState (juce::OutputStream& out)
{
    const std::lock_guard<std::mutex> lock (status.resultLock);
    if (status.state.load() != AnalysisStatus::ready)
        return false;

    const auto current = readMap();
    if (! current)
        return false;

    writeBreathPayload (out, current->sampleRate, current->regions);
    return true;
}

void BreathAnalyzer::clearResult()
{
    const std::lock_guard<std::mutex> lock (status.resultLock);
    if (status.state.load() != AnalysisStatus::running)
        dropLocked();
}

void BreathAnalyzer::commit (std::unique_ptr<const BreathMap> next)
{
    const auto count = (int32_t) next->regions.size();
    status.state.store (AnalysisStatus::idle);
    status.found.store (0);
    map.publish (std::move (next));
    status.found.store (count);
    status.progress.store (1.0f);
    status.state.store (AnalysisStatus::ready, std::memory_order_release);
}

void BreathAnalyzer::dropLocked()
{
    status.state.store (AnalysisStatus::idle);
    map.withdraw();
    status.found.store (0);
    status.progress.store (0.0f);
    status.resultAwaitsRate.store (false);
}
