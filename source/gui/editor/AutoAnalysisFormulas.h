#pragma once

#include "dsp/eq/CleanupAutoResult.h"
#include "gui/editor/GateAutoState.h"
#include "gui/editor/SpectrumAutoState.h"

#include <optional>

// The decisions of the editor's Gate, EQ, Colour and Cleanup AUTO analyses
// as pure functions of what the listens gathered: the caller feeds the
// listens and writes the results. Message thread only.
namespace autoformulas
{
// Level histograms (81 bins, -80..0 dB).
void levelHistogramInsert (GateAutoState::Histogram& histogram, float db);
float levelHistogramPercentile (const GateAutoState::Histogram& histogram, int count, float fraction);

// RMS level in dB of the magnitude bins covering loHz..hiHz (bin 0 at DC,
// the last bin at Nyquist); -100 when nothing can be measured.
float spectrumBandLevelDb (const float* magnitudes, int bins, double sampleRate, float loHz, float hiHz);

// A proposal in dB rounded to quarter dB, or the current value (the
// parameter x 12) when the two are within 0.35 dB.
float snapToCurrentDb (float currentParameterValue, float proposalDb);

float shapeColourAmount (float raw, float scale, float cap, float limit);
float cleanupAmountFromProminence (float prominence);

// Gate AUTO: the threshold in dB, or nothing when the listen heard too little.
// currentGateAmount is "cleanGateAmount"; above 0.001 its threshold is respected.
std::optional<float> decideGateThreshold (const GateAutoState& state, float currentGateAmount);

// EQ AUTO: Body, Clarity and Air in dB, or nothing with 15 frames or fewer.
struct EqProposal { float bodyDb, clarityDb, airDb; };
std::optional<EqProposal> decideEq (const SpectrumAutoState& state, float currentBody, float currentClarity, float currentAir);

// Colour AUTO: the four amounts and the character choice.
struct ColourProposal
{
    bool sparse = false;
    float warmth = 0.0f, honey = 0.0f, bite = 0.0f, silk = 0.0f;
    int character = 0;
};
ColourProposal decideColour (const SpectrumAutoState& state, bool duringMasterAuto);

// Cleanup AUTO: what a ready learner result sets.
struct CleanupProposal
{
    bool apply = false;       // a prominence reached its bar
    bool tune = false;        // a tune was derived
    float tuneOctaves = 0.0f;
    float mud = 0.0f, box = 0.0f, q = 1.0f;
};
CleanupProposal decideCleanup (const CleanupAutoResult& result, int voiceRangeIndex);
} // namespace autoformulas
