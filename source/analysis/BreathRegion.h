#pragma once

#include <cstdint>

// One breath on the host timeline, in samples at the breath map's rate: the
// fades run from start to coreStart and from coreEnd to end (exclusive).
struct BreathRegion
{
    int64_t start = 0;
    int64_t end = 0;
    int64_t coreStart = 0;
    int64_t coreEnd = 0;
    float confidence = 0.0f;
    float avg = 0.0f;
};
