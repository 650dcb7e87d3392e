#pragma once

#include "gui/foundation/AutoListener.h"

#include <algorithm>
#include <cmath>

// The voice statistics an AUTO listen of the Input, Mic Pre, Dynamics and Tape
// cards gathers from the listener's ticks: counts of counted (voiced or held)
// and voiced ticks, and weighted level, peak and crest sums over the voiced
// ones. Input reads the peak spread, the others the crest; each card chooses
// its tick weight, the default weighing louder, clearer speech more than quiet
// trailing syllables.
struct AutoVoiceStats
{
    int countedFrames = 0;
    int voicedFrames = 0;
    float weightSum = 0.0f;
    float levelSum = 0.0f;
    float levelSquareSum = 0.0f;
    float peakSum = 0.0f;
    float peakSquareSum = 0.0f;
    float crestSum = 0.0f;
    float maxPeakDb = -100.0f;
    float maxCrestDb = 0.0f;

    void reset() { *this = AutoVoiceStats(); }

    // The default tick weight: 0.7 * levelNorm + 0.3.
    static float readingWeight (const AutoListener::Tick& tick) { return 0.7f * tick.levelNorm + 0.3f; }

    // Adds one tick with the default weight.
    void addReading (const AutoListener::Tick& tick) { add (tick, readingWeight (tick)); }

    // Adds one tick: a voiced tick with its weight, a counted tick to the count.
    void add (const AutoListener::Tick& tick, float weight)
    {
        if (tick.counted)
            ++countedFrames;

        if (! tick.voiced)
            return;

        weightSum += weight;
        levelSum += weight * tick.levelDb;
        levelSquareSum += weight * tick.levelDb * tick.levelDb;
        peakSum += weight * tick.peakDb;
        peakSquareSum += weight * tick.peakDb * tick.peakDb;
        crestSum += weight * tick.crestDb;
        maxPeakDb = std::max (maxPeakDb, tick.peakDb);
        maxCrestDb = std::max (maxCrestDb, tick.crestDb);
        ++voicedFrames;
    }

    // Enough voice for a result: 18 counted ticks, 8 voiced ticks, weight 3.
    bool hasEnoughVoice() const { return countedFrames >= 18 && voicedFrames >= 8 && weightSum >= 3.0f; }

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
