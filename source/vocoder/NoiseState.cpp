#include "vocoder/NoiseState.h"

namespace vocoder
{
void reseedNoise (NoiseState& state)
{
    state.x = 123456789u;
    state.y = 362436069u;
    state.z = 521288629u;
    state.w = 88675123u;
}

double gaussianNoise (NoiseState& state)
{
    static constexpr int drawCount = 12;                     // twelve uniforms give variance 1
    static constexpr double uniformScale = 1.0 / 268435456.0; // 2^-28: each draw keeps 28 bits

    uint32_t sum = 0;

    for (int i = 0; i < drawCount; ++i)
    {
        const uint32_t t = state.x ^ (state.x << 11);
        state.x = state.y;
        state.y = state.z;
        state.z = state.w;
        state.w = state.w ^ (state.w >> 19) ^ t ^ (t >> 8);
        sum += state.w >> 4;
    }

    return (double) sum * uniformScale - 6.0;
}
} // namespace vocoder
