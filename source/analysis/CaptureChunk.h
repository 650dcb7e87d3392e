#pragma once

#include <cstdint>

// One contiguous piece of an analyzer capture: where its first sample sits in
// the capture and on the host timeline (in samples at the capture rate).
struct CaptureChunk
{
    int64_t captureOffset = 0;
    int64_t transportPos = 0;
    int32_t numSamples = 0;
};
