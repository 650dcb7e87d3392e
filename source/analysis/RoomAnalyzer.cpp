#include "analysis/RoomAnalyzer.h"

#include "analysis/AnalysisPayloadCodec.h"

#include <utility>

void RoomAnalyzer::publishResult (std::vector<RoomRegion> regions, double rate)
{
    auto next = std::make_unique<RoomMap>();
    next->sampleRate = rate;
    next->regions = std::move (regions);
    results.publish (std::move (next));
}

bool RoomAnalyzer::restoreState (const void* data, size_t numBytes, double currentSampleRate)
{
    if (status.state.load() == AnalysisStatus::running)
        return false;

    auto payload = readRoomPayload (data, numBytes, currentSampleRate);
    if (! payload.has_value())
        return false;

    auto next = std::make_unique<RoomMap>();
    next->sampleRate = payload->sampleRate;
    next->awaitsRate = ! (currentSampleRate > 0.0);
    next->regions = std::move (payload->regions);
    return results.restore (std::move (next), capture);
}

bool RoomAnalyzer::writeState (juce::OutputStream& out)
{
    return results.writeWhileReady ([&] (const RoomMap& map) { writeRoomPayload (out, map.sampleRate, map.regions); });
}
