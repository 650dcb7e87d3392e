#pragma once

#include <cstdint>
#include <functional>
#include <vector>

// The first half of a breath analysis: 256-sample frames of a capture with their
// band envelopes and breath score, the level statistics, the gaps of speech and
// the gated frame score that candidates are drawn from.
namespace BreathFrameAnalysis
{
static constexpr int frameSize = 256;
static constexpr int numBands = 6;

struct Frames
{
    int64_t count = 0;
    std::vector<float> energy, score, bands, zcr, flux, stab, gated; // bands: six per frame
    std::vector<uint8_t> gap;
};

struct Levels
{
    float noiseFloor = 0.0f, speechLevel = 0.0f;
    bool speechValid = false;
    float gapThresh = 0.0f, gapCancelLvl = 0.0f, gapAmbient = 0.0f;
    float breathContrastMin = 0.0f, speechRelFloor = 0.0f, floorMult = 0.0f;
};

// Breath likeness 0..1 of six band envelopes: flat, low-weighted, unvoiced.
float spectralBreathScore (const float* envelopes) noexcept;

// One pass over the samples; filters and envelopes restart at every chunk
// boundary after the first sample. Progress receives values 0.05..0.6.
Frames analyseFrames (const float* samples, int64_t count, std::vector<int64_t> chunkOffsets, double rate,
                      const std::function<void (float)>& progress);

// noiseFloor, speechLevel and the gap thresholds of the frames' energy for sensitivity s.
Levels measureLevels (const Frames& frames, float sensitivity);

// stab: smallest over largest energy within four frames either side.
void computeStability (Frames& frames);

// gap flags (with the looser fallback walk when almost none are found) and gapAmbient.
void detectGaps (Frames& frames, Levels& levels, double rate);

// The sensitivity-dependent gates, then gated = score where every gate passes.
void gateScores (Frames& frames, Levels& levels, float sensitivity);
} // namespace BreathFrameAnalysis
