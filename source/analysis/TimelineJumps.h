#pragma once

#include "analysis/CaptureChunk.h"

#include <algorithm>
#include <cstdint>
#include <vector>

// Capture offsets, ascending, where the capture leaves the host timeline: a
// chunk whose first sample does not follow the previous chunk's last one (in
// capture order) on the timeline. The analyses restart their filters and
// followers only there, so a live capture cut into host blocks reads like one
// continuous recording whatever the block size, while separate takes never
// smear into each other.
inline std::vector<int64_t> timelineJumpOffsets (const std::vector<CaptureChunk>& chunks)
{
    auto inCaptureOrder = chunks;
    std::sort (inCaptureOrder.begin(), inCaptureOrder.end(),
               [] (const CaptureChunk& a, const CaptureChunk& b) { return a.captureOffset < b.captureOffset; });

    std::vector<int64_t> jumps;
    for (size_t i = 1; i < inCaptureOrder.size(); ++i)
    {
        const auto& previous = inCaptureOrder[i - 1];
        const auto& chunk = inCaptureOrder[i];
        if (chunk.captureOffset > 0 && chunk.transportPos != previous.transportPos + previous.numSamples)
            jumps.push_back (chunk.captureOffset);
    }
    return jumps;
}
