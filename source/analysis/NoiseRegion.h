#pragma once

#include <cstdint>

// One region of steady noise on the host timeline with its per-band amounts (0..1).
struct NoiseRegion
{
    int64_t start = 0;
    int64_t end = 0;
    int64_t coreStart = 0;
    int64_t coreEnd = 0;
    float confidence = 0.0f;
    float band[6] {};
};
