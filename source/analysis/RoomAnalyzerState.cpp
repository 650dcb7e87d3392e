/*
 * Restores, writes, clears and re-rates the room result through the shared analyzerResultSteps
 * helpers, passing them empty extra steps. Restore is refused while an analysis runs or when the
 * payload fails to decode.
 */
#include "analysis/RoomAnalyzer.h"

#include "analysis/AnalyzerResultSteps.h"
#include "state/AnalysisPayloadCodec.h"

bool RoomAnalyzer::restoreState (const void* data, size_t numBytes, double currentSampleRate)
{
    if (status.state.load() == AnalysisStatus::running)
        return false;

    auto payload = readRoomPayload (data, numBytes, currentSampleRate);
    if (! payload.has_value())
        return false;

    return analyzerResultSteps::commitPayload (*this, std::move (*payload), currentSampleRate, [] (const RoomPayload&) {});
}

bool RoomAnalyzer::writeState (juce::OutputStream& out)
{
    return analyzerResultSteps::writeWhileReady (*this, [&] { writeRoomPayload (out, resultSampleRate, regions); });
}

void RoomAnalyzer::clearResult()
{
    analyzerResultSteps::clear (*this, [] {});
}

void RoomAnalyzer::prepareResults (double previousRate, double newRate)
{
    // Moves stored positions from the previous rate to the new one.
    analyzerResultSteps::prepare (*this, previousRate, newRate, [] {});
}
