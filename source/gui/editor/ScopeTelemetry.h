#pragma once

#include <cstdint>

// The Clean status the editor hands the scope every tick. With Clean off it
// carries its defaults (view 0).
struct ScopeTelemetry
{
    int32_t view = 0;              // 0 Clean off, else the shown Clean tool + 1
    bool cleanOn = false;
    bool postOnlyNotice = false;   // LIVE, a tool other than GATE, analyzer on IN
    float gateThresholdDb = -80.0f;
    float gateGainDb = 0.0f;
    float gateGain = 0.0f;
    float denoiseReduction = 0.0f;
    float deroomReduction = 0.0f;
    float debreathDepth = 0.0f;
    bool debreathFromMap = false;
    int64_t debreathPosition = -1;
    int32_t breathN = 0;
    int64_t breathFirstStart = -1;
    int64_t breathLastEnd = -1;
    float debreathPeak = 0.0f;
    int32_t breathSt = -1;
    float cleanActivity = 0.0f;
    float clickRate = 0.0f;
    int32_t clickEvents = 0;       // clicks repaired since the previous tick
};
