/*
 * Routes state restore, state writing, clearing and rate changes through the shared
 * analyzerResultSteps helpers, passing empty callbacks where this analyzer has no extra per-step
 * work.
 */
#include "analysis/BreathAnalyzer.h"

#include "analysis/AnalyzerResultSteps.h"
#include "state/AnalysisPayloadCodec.h"

bool BreathAnalyzer::restoreState (const void* data, size_t numBytes, double currentSampleRate)
{
    // A running analysis owns the result, so a restore is refused before the payload is even read.
    if (status.state.load() == AnalysisStatus::running)
        return false;

    auto payload = readBreathPayload (data, numBytes, currentSampleRate);
    if (! payload.has_value())
        return false;

    return analyzerResultSteps::commitPayload (*this, std::move (*payload), currentSampleRate, [] (const BreathPayload&) {});
}

bool BreathAnalyzer::writeState (juce::OutputStream& out)
{
    return analyzerResultSteps::writeWhileReady (*this, [&] { writeBreathPayload (out, resultSampleRate, regions); });
}

void BreathAnalyzer::clearResult()
{
    analyzerResultSteps::clear (*this, [] {});
}

void BreathAnalyzer::prepareResults (double previousRate, double newRate)
{
    analyzerResultSteps::prepare (*this, previousRate, newRate, [] {});
}
