/*
 * Implements restore, write, clear and prepare for the noise analyzer through the shared
 * analyzerResultSteps helpers. Each helper gets a lambda with the noise-specific part: the floors
 * and hum copied in or out, the hum dropped on clear, and the broadband floor reset on prepare.
 */
#include "analysis/NoiseAnalyzer.h"

#include "analysis/AnalyzerResultSteps.h"
#include "state/AnalysisPayloadCodec.h"

#include <algorithm>

bool NoiseAnalyzer::restoreState (const void* data, size_t numBytes, double currentSampleRate)
{
    // A running analysis refuses the restore before the payload is decoded.
    if (status.state.load() == AnalysisStatus::running)
        return false;

    auto payload = readNoisePayload (data, numBytes, currentSampleRate);
    if (! payload.has_value())
        return false;

    // The lambda copies the payload's six floors, the hum frequency and its eight harmonic
    // prominences into this analyzer's fields.
    return analyzerResultSteps::commitPayload (*this, std::move (*payload), currentSampleRate, [this] (const NoisePayload& p)
    {
        std::copy (std::begin (p.floorDb), std::end (p.floorDb), std::begin (floorDb));
        humHz = p.humHz;
        std::copy (std::begin (p.humHarmonicDb), std::end (p.humHarmonicDb), std::begin (humHarmonicDb));
    });
}

bool NoiseAnalyzer::writeState (juce::OutputStream& out)
{
    // Whether the payload is built and written, and what is returned, is decided by
    // writeWhileReady.
    return analyzerResultSteps::writeWhileReady (*this, [&]
    {
        NoisePayload payload;
        payload.sampleRate = resultSampleRate;
        std::copy (std::begin (floorDb), std::end (floorDb), std::begin (payload.floorDb));
        payload.humHz = humHz;
        std::copy (std::begin (humHarmonicDb), std::end (humHarmonicDb), std::begin (payload.humHarmonicDb));
        payload.regions = regions;
        writeNoisePayload (out, payload);
    });
}

void NoiseAnalyzer::clearResult()
{
    analyzerResultSteps::clear (*this, [this] { humHz = 0.0f; });
}

void NoiseAnalyzer::prepareResults (double previousRate, double newRate)
{
    analyzerResultSteps::prepare (*this, previousRate, newRate, [this] { broadbandFloorDb = 0.0f; });
}
