#pragma once

#include "processor/KestrelDuneAudioProcessor.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

// Finished analyses that found their object over the whole take, from sample 0
// to end, so the analysis-driven Clean stages act on whatever plays.
namespace wholetake
{
// The room: a region over the take, or none (de-room then runs its fallback).
inline void publishRoom (KestrelDuneAudioProcessor& p, double rate, int64_t end, bool withRegion = true)
{
    if (withRegion)
        p.getRoomAnalyzer().publishResult ({ { 0, end, 0, end, 0.8f, { 0.5f, 0.7f, 0.6f, 0.5f } } }, rate);
    else
        p.getRoomAnalyzer().publishResult ({}, rate);
}

inline void publishNoise (KestrelDuneAudioProcessor& p, double rate, int64_t end)
{
    NoiseMap noise;
    noise.sampleRate = rate;
    const float floors[6] { -40.0f, -44.0f, -48.0f, -52.0f, -56.0f, -60.0f };
    std::copy (std::begin (floors), std::end (floors), noise.floorDb);
    noise.regions.push_back ({ 0, end, 0, end, 0.9f, { 0.5f, 0.6f, 0.7f, 0.6f, 0.5f, 0.4f } });
    p.getNoiseAnalyzer().broadbandFloorDb = -40.0f;
    p.getNoiseAnalyzer().publishResult (std::move (noise));
}

inline void publishBreath (KestrelDuneAudioProcessor& p, double rate, int64_t end)
{
    p.getBreathAnalyzer().publishResult ({ { 0, end, 0, end, 0.85f, 0.02f } }, rate);
}
} // namespace wholetake
