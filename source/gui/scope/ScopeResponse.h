#pragma once

#include "gui/scope/EqCurveState.h"

// The drawn responses of the input filters and the EQ, in dB at a frequency
// in Hz. They are the one definition of the scope's EQ curve: an
// illustration computed from the display values, not from the processing.
namespace scoperesponse
{
// Second-order Butterworth magnitudes, -3.01 dB at the corner.
float highPassDb (float f, float corner);
float lowPassDb (float f, float corner);
// Soft shelf steps; 0 when |gain| < 0.1 dB.
float lowShelfDb (float f, float corner, float gainDb);
float highShelfDb (float f, float corner, float gainDb);
// A Gaussian bell in octaves of width 1.5 / Q; 0 when |gain| < 0.1 dB.
float bellDb (float f, float centre, float gainDb, float q);
// A band of filter type 0 Bell, 1 Low Shelf, 2 High Shelf, 3 Low Cut, 4 High
// Cut (others are Bell). Cuts apply at any gain, within 21..19900 Hz.
float bandDb (float f, int type, float centre, float gainDb, float q);

// The whole EQ curve: input filters, Body, Clarity, Air, the eight bands,
// the Colour shapes in colour mode and the Cleanup dips (with their current
// smoothed depths) in cleanup mode.
float eqResponseDb (const EqCurveState& s, float f, float mudCutDb, float boxCutDb);

// The live Colour curve from the four band boosts in dB.
float colourResponseDb (float f, float warm, float honey, float bite, float silk);

// The input filters alone, as the filter view draws them.
float inputFilterResponseDb (const EqCurveState& s, float f);
} // namespace scoperesponse
