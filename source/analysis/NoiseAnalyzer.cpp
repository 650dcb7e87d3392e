/*
 * Keeps the noise analyzer's result slot and its live hum and floor fields in step through
 * prepare, clear, publish, restore and write. prepare and clearResult first act on the result
 * slot, then reset the broadband floor and the hum only while the status is idle, so a running
 * analysis keeps its working values. restoreState decodes a payload into a fresh NoiseMap and
 * hands it to the slot. Only once the slot accepts it does the method copy the hum and band floors
 * into the live fields. writeState serialises the published map through the slot's ready-gated
 * callback.
 */
#include "analysis/NoiseAnalyzer.h"

#include "analysis/AnalysisPayloadCodec.h"

#include <algorithm>
#include <utility>

void NoiseAnalyzer::prepare (double newRate, int numChannels)
{
    results.prepare (capture, newRate, numChannels);
    if (status.state.load() == AnalysisStatus::idle)
        broadbandFloorDb = 0.0f;
    clearHumWhenIdle();
}

void NoiseAnalyzer::clearResult()
{
    results.clear();
    clearHumWhenIdle();
}

void NoiseAnalyzer::clearHumWhenIdle()
{
    // detectHum writes humHz and humHarmonicDb during a run, so they are reset only when no
    // analysis is in progress.
    if (status.state.load() != AnalysisStatus::idle)
        return;
    humHz = 0.0f;
    std::fill (std::begin (humHarmonicDb), std::end (humHarmonicDb), 0.0f);
}

void NoiseAnalyzer::publishResult (NoiseMap result)
{
    results.publish (std::make_unique<NoiseMap> (std::move (result)));
}

bool NoiseAnalyzer::restoreState (const void* data, size_t numBytes, double currentSampleRate)
{
    // A restore during a run is refused before any decoding, and the current result stays as it
    // is.
    if (status.state.load() == AnalysisStatus::running)
        return false;

    auto payload = readNoisePayload (data, numBytes, currentSampleRate);
    if (! payload.has_value())
        return false;

    auto next = std::make_unique<NoiseMap>();
    next->sampleRate = payload->sampleRate;
    // A rate of zero or below marks the map as still at the stored rate until the next prepare.
    next->awaitsRate = ! (currentSampleRate > 0.0);
    std::copy (std::begin (payload->floorDb), std::end (payload->floorDb), std::begin (next->floorDb));
    next->humHz = payload->humHz;
    std::copy (std::begin (payload->humHarmonicDb), std::end (payload->humHarmonicDb), std::begin (next->humHarmonicDb));
    next->regions = std::move (payload->regions);
    // The copy is taken before next is moved into the slot, because the live fields below are
    // filled from it.
    const auto restored = *next;
    // If the slot refuses the map, the live hum and band floors stay as they were.
    if (! results.restore (std::move (next), capture))
        return false;

    humHz = restored.humHz;
    std::copy (std::begin (restored.humHarmonicDb), std::end (restored.humHarmonicDb), std::begin (humHarmonicDb));
    // Each band floor is stored separately into its atomic, since the denoiser reads them without
    // the map.
    for (size_t b = 0; b < numBands; ++b)
        bandFloorDb[b].store (restored.floorDb[b]);
    return true;
}

bool NoiseAnalyzer::writeState (juce::OutputStream& out)
{
    return results.writeWhileReady ([&] (const NoiseMap& map)
    {
        NoisePayload payload;
        payload.sampleRate = map.sampleRate;
        std::copy (std::begin (map.floorDb), std::end (map.floorDb), std::begin (payload.floorDb));
        payload.humHz = map.humHz;
        std::copy (std::begin (map.humHarmonicDb), std::end (map.humHarmonicDb), std::begin (payload.humHarmonicDb));
        payload.regions = map.regions;
        writeNoisePayload (out, payload);
    });
}
