#pragma once

#include <array>

// The state of one AUTO listen: turns level and peak readings into decibels,
// tracks a noise floor, decides per reading whether it is voice, adds up
// voiced time (short gaps held), rejects steady tones, and says when the
// listen is done (enough voice, or time up). Owners keep their own
// statistics from each reading's Tick. Message thread only.
struct AutoListener
{
    struct Tick
    {
        bool valid = false;      // the reading had a usable level and peak
        bool voiced = false;     // it counts as voice
        bool counted = false;    // its time was added to voicedTotalSec
        bool done = false;       // the listen finished with it
        float levelDb = -100.0f;
        float peakDb = -100.0f;
        float crestDb = 0.0f;    // peak - level, 0..36
        float levelNorm = 0.0f;  // -54 dB -> 0 .. -22 dB -> 1
        double dtSec = 0.0;      // since the previous reading, 0..0.25
    };

    static constexpr int ringSize = 48;

    // Back to idle with every field at its start value.
    void reset();

    // Starts a listen at the given time; the level ring keeps its entries,
    // which age out by the steady-tone window.
    void begin (double nowSec);

    // One reading: linear level and peak (1.0 = full scale) at nowSec.
    Tick feed (float level, float peak, double nowSec);

    bool active = false;
    double minVoicedSec = 4.4;
    double maxListenSec = 10.0;
    double startSec = 0.0;
    bool hasLastTick = false;
    double lastTickSec = 0.0;
    bool voicedSeen = false;
    double lastVoicedSec = 0.0;
    double voicedTotalSec = 0.0;
    float noiseFloorDb = -120.0f;      // -119 or below: not yet known
    std::array<float, ringSize> levelRingDb {};
    std::array<double, ringSize> timeRingSec {};
    int ringWrite = 0;
    int ringCount = 0;

private:
    bool isSteadyTone (double nowSec) const;
    void trackNoiseFloor (float levelDb);
};
