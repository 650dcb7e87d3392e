#pragma once

#include "gui/foundation/AutoListener.h"

#include <cstdint>

// An EQ AUTO or Colour AUTO listen: its listener, the accepted frames and
// the sums of their four band levels in dB. Message thread only.
struct SpectrumAutoState
{
    bool listening = false;
    AutoListener listener;
    int32_t frames = 0;
    double lowSum = 0.0, midSum = 0.0, presenceSum = 0.0, airSum = 0.0;
};
