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
// variance close to 1. Advances the state by twelve steps. Inline: the analyses draw one
// value per windowed sample.
inline double gaussianNoise (NoiseState& state)
{
    static constexpr int drawCount = 12;                      // twelve uniforms give variance 1
    static constexpr double uniformScale = 1.0 / 268435456.0; // 2^-28: each draw keeps 28 bits

    uint32_t x = state.x, y = state.y, z = state.z, w = state.w;
    uint32_t sum = 0;

    for (int i = 0; i < drawCount; ++i)
    {
        const uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        sum += w >> 4;
    }

    state = { x, y, z, w };
    return (double) sum * uniformScale - 6.0;
}
} // namespace vocoder
