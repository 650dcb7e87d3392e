#pragma once

#include <cstdint>

namespace vocoder
{
// State of the xorshift128 generator behind the vocoder's Gaussian-like noise. Each
// user keeps its own, so noise sequences repeat exactly and threads never share one.
struct NoiseState
{
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t z = 0;
    uint32_t w = 0;
};

// Sets the four fixed seed words.
void reseedNoise (NoiseState& state);

// The sum of twelve uniform draws minus 6: a value in [-6, 6) with mean 0 and
// variance close to 1. Advances the state by twelve steps.
double gaussianNoise (NoiseState& state);
} // namespace vocoder
