#pragma once

#include "dsp/core/Tanh.h"

// The EQ's saturation still calls the correctly rounded tanh by this name.
inline float fastTanh (float x) noexcept { return dspcore::exactTanh (x); }
