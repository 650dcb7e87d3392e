#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

// Records the scope panel receives from the editor and the cards. They are
// shared with the section cards and the editor shell; until their owners'
// headers land, the scope keeps these copies so it can be built and tested
// on its own. Plain values, copied by value, message thread only.

// A control of a card was touched: what the scope's read-out shows.
struct ScopeFocusEvent
{
    juce::String section;   // the card's title
    juce::String text;      // the read-out line
    float centre = 0.0f;    // Hz
    float width = 0.0f;     // Hz
    int32_t kind = 9;       // how the scope shows it
    float low = 0.0f;       // Hz, at least 0
    float high = 0.0f;      // Hz, at least 0
    float position = 0.0f;  // the control's normalised position 0..1
    double time = 0.0;      // seconds of the high-resolution clock
};

// The EQ display values the scope draws its curve and nodes from.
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

// The Clean status the editor builds each tick (defaults: Clean off).
struct ScopeTelemetry
{
    int32_t cleanTool = 0;
    bool cleanOn = false;
    bool postOnly = false;
    float gateThresholdDb = -80.0f;
    float gateReductionDb = 0.0f;
    float gateGain = 0.0f;
    float denoiseReductionDb = 0.0f;
    float deroomReductionDb = 0.0f;
    float debreathReductionDb = 0.0f;
    bool breathMapInUse = false;
    int64_t breathTimelinePos = -1;
    int32_t breathRegionCount = 0;
    int64_t breathFirstStart = -1;
    int64_t breathLastEnd = -1;
    float breathPeakWeight = 0.0f;
    int32_t breathSelfTestCount = -1;
    float cleanActivityDb = 0.0f;
    float clickActivity = 0.0f;
    int32_t clickEventCount = 0;
};

// The Tape card's knob values for the scope's tape layer.
struct TapeDisplayState
{
    bool on = false;
    float saturation = 0.0f;
    float push = 0.0f;
    float headBump = 0.0f;
    float tone = 0.0f;
    float motion = 0.0f;
    int32_t speedIndex = 0;
};
