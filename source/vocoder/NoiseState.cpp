/*
 * Resets the four generator words to fixed seeds so every noise sequence restarts identically.
 */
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
} // namespace vocoder
