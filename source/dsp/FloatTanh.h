#pragma once

// The shapers' float tanh is the shared fast tanh; these names stay for the
// code that still calls them by them.
#include "dsp/core/Tanh.h"

// The Mic Pre's own lane code still gates on this name: SSE2 lanes exactly
// when the shared lane type has them.
#if KD_FLOAT4_SSE2
 #define KD_FLOAT_TANH_SSE2 1
#endif

inline float floatTanh (float x) noexcept { return dspcore::fastTanh (x); }

// floatTanh of each value of an array times scale, in place.
inline void floatTanhBlock (float* values, int count, float scale = 1.0f) noexcept
{
    dspcore::fastTanhBlock (values, count, scale);
}
