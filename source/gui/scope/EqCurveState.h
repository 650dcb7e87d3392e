#pragma once

#include <array>
#include <cstdint>

// The snapshot of EQ display values the scope draws its curve, nodes and
// cleanup and colour markers from: built by the EQ card and the editor on
// the message thread and copied by value.
struct EqCurveState
{
    struct Band
    {
        bool on = false;
        float freqHz = 1000.0f;
        float gainDb = 0.0f;
        float q = 1.0f;
        int32_t type = 0;
    };

    bool on = false;
    float hpfHz = 20.0f, lpfHz = 20000.0f;
    float bodyGainDb = 0.0f, clarityGainDb = 0.0f, airGainDb = 0.0f;
    float bodyHz = 105.0f, clarityHz = 3000.0f, airHz = 10000.0f;
    float bodyQ = 1.0f, clarityQ = 0.7f, airQ = 0.707f;
    int32_t bodyType = 0, clarityType = 0, airType = 2;
    bool cleanupMode = false;
    float mudAmount = 0.0f, boxAmount = 0.0f;
    float voiceRange = 0.5f;
    float cleanupTune = 0.0f;
    float mudHz = 250.0f, boxHz = 800.0f;
    float mudReductionDb = 0.0f, boxReductionDb = 0.0f;
    bool colourMode = false;
    float warmth = 0.0f, honey = 0.0f, bite = 0.0f, silk = 0.0f;
    float colourBoostDb = 0.0f;
    float warmthBoostDb = 0.0f, honeyBoostDb = 0.0f, biteBoostDb = 0.0f, silkBoostDb = 0.0f;
    float autoMudHz = 0.0f, autoBoxHz = 0.0f;
    float autoFlash = 0.0f;
    std::array<Band, 8> bands {};
};
