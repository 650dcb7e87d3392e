#pragma once

#include "gui/foundation/AutoListener.h"

#include <algorithm>
#include <cmath>

// What the Dynamics and Tape AUTO listens gather from the listener's ticks:
// counts of voiced and held ticks and weighted level, peak and crest sums.
// Each card chooses its own tick weight.
struct VoiceAutoStats
{
    int heldTicks = 0;
    int voicedTicks = 0;
    float weightSum = 0.0f;
    float levelSum = 0.0f;
    float levelSquareSum = 0.0f;
    float peakSum = 0.0f;
    float crestSum = 0.0f;
    float maxPeakDb = -100.0f;
    float maxCrestDb = 0.0f;

    // Adds one tick: a voiced tick with its weight, a held tick to the count.
    void add (const AutoListener::Tick& tick, float weight)
    {
        if (tick.voiced)
        {
            ++voicedTicks;
            weightSum += weight;
            levelSum += tick.levelDb * weight;
            levelSquareSum += tick.levelDb * tick.levelDb * weight;
            peakSum += tick.peakDb * weight;
            crestSum += tick.crestDb * weight;
            maxPeakDb = std::max (maxPeakDb, tick.peakDb);
            maxCrestDb = std::max (maxCrestDb, tick.crestDb);
        }
        if (tick.counted)
            ++heldTicks;
    }

    // Enough voice for a result: 18 held ticks, 8 voiced ticks, weight 3.
    bool hasEnoughVoice() const { return heldTicks >= 18 && voicedTicks >= 8 && weightSum >= 3.0f; }

    float scale() const { return 1.0f / std::max (weightSum, 1.0e-4f); }
    float levelMean() const { return levelSum * scale(); }
    float peakMean() const { return peakSum * scale(); }
    float crestMean() const { return crestSum * scale(); }
    float levelSpread() const
    {
        const auto mean = levelMean();
        return std::sqrt (std::max (levelSquareSum * scale() - mean * mean, 0.0f));
    }
};
