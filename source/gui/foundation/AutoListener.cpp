/*
 * Each feed turns one linear level and peak reading into decibels and stores the level in a
 * 48-entry ring. It then judges the reading voiced against a noise floor that only non-voiced
 * readings move. Voiced time builds up while the last voiced reading is within the hold window.
 * The listen ends once enough voiced time has built up or maxListenSec has passed since the start.
 */
#include "gui/foundation/AutoListener.h"

#include "dsp/core/Decibels.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double steadyWindowSec = 1.1;   // a tone this long at an even level is not voice
constexpr double holdSec = 0.6;           // gaps this short between voiced readings count as voice
} // namespace

void AutoListener::reset()
{
    *this = AutoListener();
}

void AutoListener::begin (double nowSec)
{
    active = true;
    // Restores the default durations and timing state, but the ring and its write position stay as
    // they were.
    minVoicedSec = 4.4;
    maxListenSec = 10.0;
    startSec = nowSec;
    hasLastTick = false;
    lastTickSec = 0.0;
    voicedSeen = false;
    lastVoicedSec = 0.0;
    voicedTotalSec = 0.0;
    noiseFloorDb = -120.0f;
}

bool AutoListener::isSteadyTone (double nowSec) const
{
    int n = 0;
    float lo = 0.0f, hi = 0.0f;
    for (int i = 0; i < ringCount; ++i)
    {
        if (nowSec - timeRingSec[(size_t) i] > steadyWindowSec)
            continue;
        const auto level = levelRingDb[(size_t) i];
        lo = n == 0 ? level : std::min (lo, level);
        hi = n == 0 ? level : std::max (hi, level);
        ++n;
    }
    // Steady means at least 12 readings in the last 1.1 s, a listen at least that old, and a
    // spread under 2 dB across those readings.
    return n >= 12 && nowSec - startSec >= steadyWindowSec && hi - lo < 2.0f;
}

void AutoListener::trackNoiseFloor (float levelDb)
{
    // The first reading sets the floor outright. After that it falls by 35% of the gap but rises
    // by only 6%, toward at most 12 dB above itself: from -70, a reading of -40 moves it to
    // -69.28.
    if (noiseFloorDb <= -119.0f)
        noiseFloorDb = levelDb;
    else if (levelDb < noiseFloorDb)
        noiseFloorDb += (levelDb - noiseFloorDb) * 0.35f;
    else
        noiseFloorDb += (std::min (noiseFloorDb + 12.0f, levelDb) - noiseFloorDb) * 0.06f;
}

AutoListener::Tick AutoListener::feed (float level, float peak, double nowSec)
{
    Tick r;
    if (! active)
        return r;

    // A listen fed without begin starts its clock at the first reading, since reset leaves
    // startSec at 0.
    if (startSec <= 0.0)
        startSec = nowSec;
    if (hasLastTick)
        r.dtSec = std::clamp (nowSec - lastTickSec, 0.0, 0.25);
    lastTickSec = nowSec;
    hasLastTick = true;

    if (std::isfinite (level) && std::isfinite (peak) && level > 1.0e-6f && peak > 1.0e-6f)
    {
        r.valid = true;
        r.levelDb = dspcore::gainToDecibels (level, -100.0f);
        r.peakDb = dspcore::gainToDecibels (peak, -100.0f);
        r.crestDb = std::clamp (r.peakDb - r.levelDb, 0.0f, 36.0f);
        // Maps -54 dB to 0 and -22 dB to 1 at 1/32 per dB: -38 dB gives 0.5.
        r.levelNorm = std::clamp ((r.levelDb + 54.0f) * 0.03125f, 0.0f, 1.0f);

        levelRingDb[(size_t) ringWrite] = r.levelDb;
        timeRingSec[(size_t) ringWrite] = nowSec;
        ringWrite = (ringWrite + 1) % ringSize;
        ringCount = std::min (ringCount + 1, ringSize);

        const bool steady = isSteadyTone (nowSec);
        // The bar is 6 dB over the floor, but never below -58 dB; while there is no floor it is
        // -58.
        const auto threshold = noiseFloorDb > -119.0f ? std::max (noiseFloorDb + 6.0f, -58.0f) : -58.0f;
        const bool voiced = r.levelDb > threshold && r.peakDb > -52.0f && r.crestDb > 2.0f && ! steady;
        if (voiced)
        {
            lastVoicedSec = nowSec;
            r.voiced = true;
            voicedSeen = true;
        }
        else
        {
            trackNoiseFloor (r.levelDb);
        }
    }

    // Readings within 0.6 s of the last voiced one add their dt, invalid readings included, so
    // short gaps count as voice.
    if (voicedSeen && nowSec - lastVoicedSec <= holdSec)
    {
        voicedTotalSec += r.dtSec;
        r.counted = true;
    }

    // The listen also ends after maxListenSec with too little voice; the caller tells the two
    // endings apart by voicedTotalSec.
    if (voicedTotalSec >= minVoicedSec || std::max (nowSec - startSec, 0.0) >= maxListenSec)
    {
        r.done = true;
        active = false;
    }
    return r;
}
