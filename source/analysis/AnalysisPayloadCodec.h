#pragma once

#include "analysis/BreathAnalyzer.h"
#include "analysis/NoiseAnalyzer.h"
#include "analysis/RoomAnalyzer.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// The binary payloads that carry the breath, room and noise results in the saved
// state: little-endian, a version 1 header with the result rate, then the region
// records field by field. Readers check everything before anything is committed.
namespace analysisPayload
{
    static constexpr int32_t formatVersion = 1;
    static constexpr int32_t maxRegions = 100000;
    static constexpr int32_t maxHumLevels = 64;
    static constexpr int32_t writtenHumLevels = 8;

    static constexpr size_t breathRecordBytes = 40; // four int64 positions, confidence, avg
    static constexpr size_t roomRecordBytes = 52;   // four int64 positions, confidence, four bands
    static constexpr size_t noiseRecordBytes = 60;  // four int64 positions, confidence, six bands
} // namespace analysisPayload

struct BreathPayload
{
    double sampleRate = 0.0; // the rate of the positions below, after rescaling
    std::vector<BreathRegion> regions;
};

struct RoomPayload
{
    double sampleRate = 0.0;
    std::vector<RoomRegion> regions;
};

struct NoisePayload
{
    double sampleRate = 0.0;
    float floorDb[6] {};
    float humHz = 0.0f;
    float humHarmonicDb[8] {};
    std::vector<NoiseRegion> regions;
};

void writeBreathPayload (juce::OutputStream& out, double sampleRate, const std::vector<BreathRegion>& regions);
void writeRoomPayload (juce::OutputStream& out, double sampleRate, const std::vector<RoomRegion>& regions);
void writeNoisePayload (juce::OutputStream& out, const NoisePayload& payload);

// Each reader returns the payload with its positions moved to currentSampleRate
// (or left at the stored rate when currentSampleRate is not above 0), or nothing
// when the payload is of another version, cut off inside its header, a region
// record or (noise) its band floors and hum frequency, or holds a value that
// could not be used safely (a non-positive or non-finite rate, a count out of
// range, a non-finite level, a position that would overflow, a region whose core
// lies outside it or that starts before the one ahead of it). A payload that
// ends before a count or (noise) a harmonic level is whole reads them as 0.
std::optional<BreathPayload> readBreathPayload (const void* data, size_t numBytes, double currentSampleRate);
std::optional<RoomPayload> readRoomPayload (const void* data, size_t numBytes, double currentSampleRate);
std::optional<NoisePayload> readNoisePayload (const void* data, size_t numBytes, double currentSampleRate);
