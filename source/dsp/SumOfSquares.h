#pragma once

// The sum of squares lives with the other DSP primitives; this name stays for
// the code that still includes it from here.
#include "dsp/core/SumOfSquares.h"

using dspcore::sumOfSquares;
