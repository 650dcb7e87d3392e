#pragma once

#include "analysis/BreathRegion.h"

#include <cstdint>
#include <vector>

// The published result of a breath analysis or restore: regions sorted by
// start on the host timeline, at sampleRate. Never changed once published.
struct BreathMap
{
    double sampleRate = 0.0;

    // Set for a map restored before any sample rate was known: its positions are
    // still at the stored rate and move to the rate of the next prepare.
    bool awaitsRate = false;

    std::vector<BreathRegion> regions;

    // Reduction weight 0..1 at a timeline sample: the region's confidence over
    // its core, smoothstep fades of at least 96 samples in and 128 out, shrunk
    // in proportion when the region is shorter than both; 0 outside every region.
    float weightAt (int64_t position) const noexcept;
};
