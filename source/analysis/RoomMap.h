#pragma once

#include "analysis/RoomRegion.h"

#include <vector>

// The published result of a room analysis or restore: regions sorted by start
// on the host timeline, at sampleRate. Never changed once published.
struct RoomMap
{
    double sampleRate = 0.0;

    // Set for a map restored before any sample rate was known: its positions are
    // still at the stored rate and move to the rate of the next prepare.
    bool awaitsRate = false;

    std::vector<RoomRegion> regions;
};
