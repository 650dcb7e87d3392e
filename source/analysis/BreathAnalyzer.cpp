/*
 * Forwards most of the analyzer's work to its result slot, passing along the capture or the
 * payload codec each step needs. Weight lookups go through readMap and count only while the status
 * is ready.
 */
#include "analysis/BreathAnalyzer.h"

#include "analysis/AnalysisPayloadCodec.h"

#include <utility>

void BreathAnalyzer::prepare (double newRate, int numChannels)
{
    results.prepare (capture, newRate, numChannels);
}

float BreathAnalyzer::getBreathWeightAt (int64_t position) const noexcept
{
    // The acquire load pairs with the ready state that publishing stores last, so the map read
    // after it is the published one.
    if (status.state.load (std::memory_order_acquire) != AnalysisStatus::ready)
        return 0.0f;

    const auto map = readMap();
    return map ? map->weightAt (position) : 0.0f;
}

int32_t BreathAnalyzer::checkRegionLookup() const noexcept
{
    if (status.state.load (std::memory_order_acquire) != AnalysisStatus::ready)
        return 0;

    const auto map = readMap();
    if (! map)
        return 0;

    int32_t count = 0;
    // A region counts when the weight at its midpoint is above 0.001; start 1000 and end 3000 look
    // up 2000.
    for (const auto& region : map->regions)
        if (map->weightAt ((region.start + region.end) / 2) > 0.001f)
            ++count;
    return count;
}

bool BreathAnalyzer::beginRun()
{
    return results.beginRun();
}

void BreathAnalyzer::publishResult (std::vector<BreathRegion> regions, double rate)
{
    results.publishRegions (std::move (regions), rate);
}

bool BreathAnalyzer::restoreState (const void* data, size_t numBytes, double currentSampleRate)
{
    return results.restoreRegions (capture, currentSampleRate,
                                   [&] { return readBreathPayload (data, numBytes, currentSampleRate); });
}

bool BreathAnalyzer::writeState (juce::OutputStream& out)
{
    return results.writeWhileReady ([&] (const BreathMap& map) { writeBreathPayload (out, map.sampleRate, map.regions); });
}

void BreathAnalyzer::clearResult()
{
    results.clear();
}
