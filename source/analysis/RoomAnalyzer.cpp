/*
 * Passes the room map to the result slot for publishing, restoring and writing. Restore gives the
 * slot a callback that decodes the payload at the current rate, and write gives it one that
 * encodes the ready map.
 */
#include "analysis/RoomAnalyzer.h"

#include "analysis/AnalysisPayloadCodec.h"

#include <utility>

void RoomAnalyzer::publishResult (std::vector<RoomRegion> regions, double rate)
{
    results.publishRegions (std::move (regions), rate);
}

bool RoomAnalyzer::restoreState (const void* data, size_t numBytes, double currentSampleRate)
{
    return results.restoreRegions (capture, currentSampleRate,
                                   [&] { return readRoomPayload (data, numBytes, currentSampleRate); });
}

bool RoomAnalyzer::writeState (juce::OutputStream& out)
{
    return results.writeWhileReady ([&] (const RoomMap& map) { writeRoomPayload (out, map.sampleRate, map.regions); });
}
