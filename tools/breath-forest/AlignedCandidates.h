#pragma once

#include "SyntheticCapture.h"
#include "analysis/BreathFeatures.h"

#include <array>
#include <cstdint>
#include <vector>

// Runs the analyzer's own candidate search (frame analysis, energy candidates,
// low-energy recall, probe windows, dense probes) over a synthetic capture and
// labels every candidate by the region it would make alone: a breath when that
// region starts and ends within 30 ms of one of the capture's breaths.
struct AlignedCandidate
{
    std::array<float, BreathFeatures::count> features {};
    bool aligned = false;       // its region matches a breath at both ends
    bool nearlyAligned = false; // ... within 100 ms
    bool overlapsBreath = false;
    bool isProbe = false;
    int breath = -1; // the capture's breath an aligned candidate matches
    int64_t startFrame = 0, endFrame = 0;     // the window
    int64_t regionStart = -1, regionEnd = -1; // the region it makes alone, in samples; -1 for none
};

std::vector<AlignedCandidate> labelCandidates (const SyntheticCapture& capture, float sensitivity);
