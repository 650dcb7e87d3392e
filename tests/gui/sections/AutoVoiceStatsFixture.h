#pragma once

#include "gui/sections/AutoVoiceStats.h"

namespace sectiontest
{
// A listen summed up by its means: weighted sums that give back the mean
// level, spread, mean peak and mean crest (weight 10), plus the counts.
struct ListenSummary
{
    float levelMean = -20.0f;
    float spread = 3.0f;
    float peakMean = -8.0f;
    float crestMean = 12.0f;
    int voiced = 30;
    int held = 40;
    float maxPeakDb = -8.0f;
    float maxCrestDb = 14.0f;
    float weight = 10.0f;
};

inline AutoVoiceStats statsFrom (const ListenSummary& s)
{
    AutoVoiceStats stats;
    stats.countedFrames = s.held;
    stats.voicedFrames = s.voiced;
    stats.weightSum = s.weight;
    stats.levelSum = s.levelMean * s.weight;
    stats.levelSquareSum = (s.spread * s.spread + s.levelMean * s.levelMean) * s.weight;
    stats.peakSum = s.peakMean * s.weight;
    stats.crestSum = s.crestMean * s.weight;
    stats.maxPeakDb = s.maxPeakDb;
    stats.maxCrestDb = s.maxCrestDb;
    return stats;
}
} // namespace sectiontest
