#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>

// A Master AUTO run: its stage flags and times, the done flags the section
// AUTOs report into, the snapshot taken when arming and how long REVERT AUTO
// is offered. Message thread only.
struct MasterAutoState
{
    bool active = false;
    bool chainStageStarted = false;
    double chainStageStartS = 0.0;
    bool outputStage = false;
    double outputStageStartS = 0.0;
    double armTimeS = 0.0;
    bool retryDone = false;
    bool inputDone = false;
    bool gateDone = false;
    bool micPreDone = false;
    bool eqDone = false;
    bool eqOk = false;
    bool cleanupStarted = false;
    bool cleanupDone = false;
    bool colourDone = false;
    bool deesserDone = false;
    bool deesserFound = false;
    int32_t deesserStarts = 0;
    double lastDeesserStartS = 0.0;
    bool dynamicsDone = false;
    bool tapeDone = false;
    juce::ValueTree snapshot;
    double revertOfferUntilMs = 0.0;
};
