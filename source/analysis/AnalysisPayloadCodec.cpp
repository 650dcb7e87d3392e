#include "analysis/AnalysisPayloadCodec.h"

#include "analysis/RegionPositions.h"
#include "analysis/LittleEndianReader.h"

#include <cmath>

namespace
{
void writePositions (juce::OutputStream& out, int64_t start, int64_t end, int64_t coreStart, int64_t coreEnd)
{
    out.writeInt64 (start);
    out.writeInt64 (end);
    out.writeInt64 (coreStart);
    out.writeInt64 (coreEnd);
}

void writeHeader (juce::OutputStream& out, double sampleRate)
{
    out.writeInt (analysisPayload::formatVersion);
    out.writeDouble (sampleRate);
}

bool readFiniteFloat (LittleEndianReader& in, float& value)
{
    return in.readFloat (value) && std::isfinite (value);
}

template <typename Region>
bool readPositions (LittleEndianReader& in, Region& region)
{
    return in.readInt64 (region.start) && in.readInt64 (region.end)
        && in.readInt64 (region.coreStart) && in.readInt64 (region.coreEnd);
}

// Version and stored rate. The rate must be usable as a divisor and a result rate.
bool readHeader (LittleEndianReader& in, double& storedRate)
{
    int32_t version = 0;
    if (! in.readInt32 (version) || version != analysisPayload::formatVersion)
        return false;

    return in.readDouble (storedRate) && std::isfinite (storedRate) && storedRate > 0.0;
}

bool isCountInRange (int32_t count)
{
    return count >= 0 && count <= analysisPayload::maxRegions;
}

// A count that the payload cuts off before its four bytes are whole reads as 0.
bool readCountOrZero (LittleEndianReader& in, int32_t& count)
{
    count = 0;
    return in.remaining() < sizeof (int32_t) || (in.readInt32 (count) && isCountInRange (count));
}

// A region as an analysis writes it: its core inside it, its confidence a
// fraction, and its start not before the start of the region ahead of it.
template <typename Region>
bool isWellFormed (const Region& region, const Region* previous)
{
    return region.start <= region.coreStart && region.coreStart <= region.coreEnd && region.coreEnd <= region.end
        && region.confidence >= 0.0f && region.confidence <= 1.0f
        && (previous == nullptr || previous->start <= region.start);
}

// Reads count records after checking that all of them are there, moving every
// position by the rate factor.
template <typename Region, typename ReadFields>
bool readRegions (LittleEndianReader& in, int32_t count, size_t recordBytes, double factor,
                  std::vector<Region>& regions, ReadFields&& readFields)
{
    if (in.remaining() < (size_t) count * recordBytes)
        return false;

    regions.resize ((size_t) count);
    const Region* previous = nullptr;
    for (auto& region : regions)
    {
        if (! readPositions (in, region) || ! readFields (in, region) || ! scaleRegionPositions (region, factor)
            || ! isWellFormed (region, previous))
            return false;
        previous = &region;
    }

    return true;
}

double targetRate (double currentSampleRate, double storedRate)
{
    return currentSampleRate > 0.0 ? currentSampleRate : storedRate;
}
// Room and noise regions: positions, confidence and one level per band.
template <typename Region>
void writeBandRegions (juce::OutputStream& out, const std::vector<Region>& regions)
{
    out.writeInt ((int) regions.size());
    for (const auto& region : regions)
    {
        writePositions (out, region.start, region.end, region.coreStart, region.coreEnd);
        out.writeFloat (region.confidence);
        for (auto band : region.band)
            out.writeFloat (band);
    }
}

// The fields after the positions of a room or noise region.
template <typename Region>
bool readBandFields (LittleEndianReader& in, Region& region)
{
    if (! readFiniteFloat (in, region.confidence))
        return false;
    for (auto& band : region.band)
        if (! readFiniteFloat (in, band))
            return false;
    return true;
}
} // namespace

void writeBreathPayload (juce::OutputStream& out, double sampleRate, const std::vector<BreathRegion>& regions)
{
    writeHeader (out, sampleRate);
    out.writeInt ((int) regions.size());
    for (const auto& region : regions)
    {
        writePositions (out, region.start, region.end, region.coreStart, region.coreEnd);
        out.writeFloat (region.confidence);
        out.writeFloat (region.avg);
    }
}

void writeRoomPayload (juce::OutputStream& out, double sampleRate, const std::vector<RoomRegion>& regions)
{
    writeHeader (out, sampleRate);
    writeBandRegions (out, regions);
}

void writeNoisePayload (juce::OutputStream& out, const NoisePayload& payload)
{
    writeHeader (out, payload.sampleRate);
    for (auto level : payload.floorDb)
        out.writeFloat (level);
    out.writeFloat (payload.humHz);
    out.writeInt (analysisPayload::writtenHumLevels);
    for (auto level : payload.humHarmonicDb)
        out.writeFloat (level);
    writeBandRegions (out, payload.regions);
}

std::optional<BreathPayload> readBreathPayload (const void* data, size_t numBytes, double currentSampleRate)
{
    LittleEndianReader in (data, numBytes);
    double storedRate = 0.0;
    if (! readHeader (in, storedRate))
        return std::nullopt;

    // A payload that ends before a whole count holds no regions.
    int32_t count = 0;
    if (! readCountOrZero (in, count))
        return std::nullopt;

    BreathPayload payload;
    payload.sampleRate = targetRate (currentSampleRate, storedRate);
    const auto readFields = [] (LittleEndianReader& r, BreathRegion& region)
    {
        return readFiniteFloat (r, region.confidence) && readFiniteFloat (r, region.avg);
    };

    if (! readRegions (in, count, analysisPayload::breathRecordBytes, payload.sampleRate / storedRate, payload.regions, readFields))
        return std::nullopt;

    return payload;
}

std::optional<RoomPayload> readRoomPayload (const void* data, size_t numBytes, double currentSampleRate)
{
    LittleEndianReader in (data, numBytes);
    double storedRate = 0.0;
    int32_t count = 0;
    if (! readHeader (in, storedRate) || ! readCountOrZero (in, count))
        return std::nullopt;

    RoomPayload payload;
    payload.sampleRate = targetRate (currentSampleRate, storedRate);
    if (! readRegions (in, count, analysisPayload::roomRecordBytes, payload.sampleRate / storedRate, payload.regions,
                       readBandFields<RoomRegion>))
        return std::nullopt;

    return payload;
}

std::optional<NoisePayload> readNoisePayload (const void* data, size_t numBytes, double currentSampleRate)
{
    LittleEndianReader in (data, numBytes);
    double storedRate = 0.0;
    if (! readHeader (in, storedRate))
        return std::nullopt;

    // The band floors and the hum frequency must all be there: a missing floor
    // read as 0 dB would have the denoiser take the whole signal for noise.
    NoisePayload payload;
    for (auto& level : payload.floorDb)
        if (! readFiniteFloat (in, level))
            return std::nullopt;

    if (! readFiniteFloat (in, payload.humHz))
        return std::nullopt;

    // From here on a payload may end early: what it leaves out reads as 0 (no
    // harmonic levels, no regions).
    int32_t levelCount = 0;
    if (in.remaining() >= sizeof (int32_t) && (! in.readInt32 (levelCount) || levelCount < 0 || levelCount > analysisPayload::maxHumLevels))
        return std::nullopt;

    // The analyzer keeps eight harmonic levels: missing ones stay 0, extra ones are read and dropped.
    for (int32_t i = 0; i < levelCount && in.remaining() >= sizeof (float); ++i)
    {
        float level = 0.0f;
        if (! readFiniteFloat (in, level))
            return std::nullopt;
        if (i < analysisPayload::writtenHumLevels)
            payload.humHarmonicDb[i] = level;
    }

    int32_t count = 0;
    if (! readCountOrZero (in, count))
        return std::nullopt;

    payload.sampleRate = targetRate (currentSampleRate, storedRate);
    if (! readRegions (in, count, analysisPayload::noiseRecordBytes, payload.sampleRate / storedRate, payload.regions,
                       readBandFields<NoiseRegion>))
        return std::nullopt;

    return payload;
}
