#pragma once

#include <cstdint>

// One region of audible room on the host timeline, with its amount per band.
struct RoomRegion
{
    int64_t start = 0;
    int64_t end = 0;
    int64_t coreStart = 0;
    int64_t coreEnd = 0;
    float confidence = 0.0f;
    float band[4] {};
};
