#pragma once

#include "gui/foundation/AutoListener.h"

// Weighted voice statistics an AUTO listen gathers from its readings: each
// voiced reading weighs 0.7 * levelNorm + 0.3, so louder, clearer speech
// counts more than quiet trailing syllables.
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

    void addReading (const AutoListener::Tick& tick)
    {
        if (tick.counted)
            ++countedFrames;

        if (! tick.voiced)
            return;

        const float w = 0.7f * tick.levelNorm + 0.3f;
        weightSum += w;
        levelSum += w * tick.levelDb;
        levelSquareSum += w * tick.levelDb * tick.levelDb;
        peakSum += w * tick.peakDb;
        peakSquareSum += w * tick.peakDb * tick.peakDb;
        crestSum += w * tick.crestDb;
        maxPeakDb = tick.peakDb > maxPeakDb ? tick.peakDb : maxPeakDb;
        maxCrestDb = tick.crestDb > maxCrestDb ? tick.crestDb : maxCrestDb;
        ++voicedFrames;
    }
};
