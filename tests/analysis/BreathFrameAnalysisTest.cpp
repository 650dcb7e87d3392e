/*
 * Checks the frame stages of breath analysis. analyseFrames cuts samples into 256-sample frames
 * and gives each frame an energy, a crossing rate, six band values and a flux. measureLevels,
 * detectGaps and gateScores then derive levels, mark gap frames, and keep scores only where the
 * gates pass. computeStability compares nearby energies. The stages share one Frames object and
 * are called in that order. framesWithEnergy lets the later stages run on hand-picked energies
 * without audio.
 */
#include "analysis/BreathFrameAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace breathframeanalysistest
{
using namespace BreathFrameAnalysis;

namespace
{
constexpr double rate = 48000.0;

// Sample offsets where capture chunks start within x; by default one chunk from 0.
Frames framesOf (const std::vector<float>& x, std::vector<int64_t> chunks = { 0 })
{
    return analyseFrames (x.data(), static_cast<int64_t> (x.size()), std::move (chunks), rate, {});
}

// Uniform noise in ±level from a fixed seed, so every run gets the same samples.
std::vector<float> noise (size_t n, float level, unsigned seed = 1)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> d (-level, level);
    std::vector<float> x (n);
    for (auto& v : x)
        v = d (rng);
    return x;
}

// Frames with a given energy each, for the level, gap and gate steps.
Frames framesWithEnergy (const std::vector<float>& energy)
{
    Frames f;
    f.count = static_cast<int64_t> (energy.size());
    f.energy = energy;
    f.score.assign (energy.size(), 0.7f);
    f.stab = f.gated = f.score;
    f.gap.assign (energy.size(), 0);
    return f;
}
} // namespace

TEST (BreathFrameAnalysis, framesTakeOnlyWholeBlocksOf256)
{
    // 1380 samples give 5 whole frames, leaving the last 100 out, with 6 band values per frame for
    // 30 in all.
    const auto frames = framesOf (noise (256 * 5 + 100, 0.1f));
    EXPECT_EQ (frames.count, 5);
    EXPECT_EQ (frames.energy.size(), 5u);
    EXPECT_EQ (frames.bands.size(), 30u);
}

TEST (BreathFrameAnalysis, silenceStaysOnTheFloorsAndGatesNothing)
{
    auto frames = framesOf (std::vector<float> (256 * 40, 0.0f));
    for (int64_t m = 0; m < frames.count; ++m)
    {
        // Silent frames sit on the energy floor of 1e-8.
        EXPECT_EQ (frames.energy[static_cast<size_t> (m)], 1e-8f);
        EXPECT_EQ (frames.zcr[static_cast<size_t> (m)], 0.0f);
    }

    for (const float s : { 0.0f, 0.5f, 1.0f })
    {
        auto levels = measureLevels (frames, s);
        // Equal levels mark speech as not valid. Every frame then counts as a gap, yet none passes
        // the gate, at any sensitivity.
        EXPECT_EQ (levels.noiseFloor, levels.speechLevel);
        EXPECT_FALSE (levels.speechValid);
        detectGaps (frames, levels, rate);
        gateScores (frames, levels, s);
        for (size_t m = 0; m < frames.gap.size(); ++m)
        {
            EXPECT_EQ (frames.gap[m], 1);
            EXPECT_EQ (frames.gated[m], 0.0f);
        }
    }
}

TEST (BreathFrameAnalysis, chunkBoundaryRestartsTheFollowersMidFrame)
{
    const auto x = noise (256 * 8, 0.2f);
    const auto plain = framesOf (x);
    // A second chunk starts 100 samples into frame 4.
    const auto split = framesOf (x, { 0, 256 * 4 + 100 });

    // Frames before the boundary match. Frame 4 differs, and its flux reads 1 against the cleared
    // state, while the unbroken run stays below 0.5.
    for (size_t m = 0; m < 4; ++m)
        EXPECT_EQ (plain.energy[m], split.energy[m]);
    EXPECT_NE (plain.energy[4], split.energy[4]);
    EXPECT_FLOAT_EQ (split.flux[4], 1.0f); // compared against the cleared envelopes
    EXPECT_LT (plain.flux[4], 0.5f);
}

TEST (BreathFrameAnalysis, zeroCrossingsFollowTheSignal)
{
    std::vector<float> x (256 * 4);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = (i / 8) % 2 == 0 ? 0.5f : -0.5f; // a crossing every 8 samples
    const auto frames = framesOf (x);
    EXPECT_NEAR (frames.zcr[1], 32.0f / 256.0f, 1e-6f);
}

TEST (BreathFrameAnalysis, breathScoreFavoursFlatLowSpectraOverToneAndHiss)
{
    // Six band values each: flat over the first four, rising toward the last, and concentrated in
    // one band.
    const float flat[6] = { 0.1f, 0.1f, 0.1f, 0.1f, 0.05f, 0.02f };
    const float hiss[6] = { 0.001f, 0.01f, 0.02f, 0.1f, 0.3f, 0.5f };
    const float tone[6] = { 0.001f, 1.0f, 0.01f, 0.001f, 0.001f, 0.001f };
    const float zeros[6] = {};
    EXPECT_GT (spectralBreathScore (flat), 0.5f);
    EXPECT_LT (spectralBreathScore (hiss), 0.1f);
    EXPECT_LT (spectralBreathScore (tone), 0.1f);
    // All-zero bands must still give a score within 0 to 1.
    const auto z = spectralBreathScore (zeros);
    EXPECT_GE (z, 0.0f);
    EXPECT_LE (z, 1.0f);
}

TEST (BreathFrameAnalysis, levelsArePercentilesAndThresholdsMoveWithSensitivity)
{
    std::vector<float> energy (100);
    // Sorted, these are 1 to 100, so the values at indices 10 and 90 are 11 and 91.
    for (size_t i = 0; i < energy.size(); ++i)
        energy[i] = static_cast<float> (100 - i); // 100 .. 1
    const auto frames = framesWithEnergy (energy);

    // Both thresholds are fractions of the speech level: 0.06 and 0.2 at sensitivity 0, and 0.2
    // and 0.4 at 1.
    const struct { float s, gapThresh, gapCancel; } cases[] = { { 0.0f, 0.06f, 0.2f }, { 1.0f, 0.2f, 0.4f } };
    for (const auto& c : cases)
    {
        const auto levels = measureLevels (frames, c.s);
        EXPECT_EQ (levels.noiseFloor, 11.0f);
        EXPECT_EQ (levels.speechLevel, 91.0f);
        EXPECT_TRUE (levels.speechValid);
        EXPECT_FLOAT_EQ (levels.gapThresh, c.gapThresh * 91.0f);
        EXPECT_FLOAT_EQ (levels.gapCancelLvl, c.gapCancel * 91.0f);
    }
}

TEST (BreathFrameAnalysis, gapsStartAfterTheShortestRunHoldAndEndOnALoudFrame)
{
    // At 48 kHz a gap starts with the 6th quiet frame and holds 75 frames.
    std::vector<float> energy (200, 1.0f);
    // Ten quiet frames, 20 to 29, far below gapThresh 0.1.
    for (size_t m = 20; m < 30; ++m)
        energy[m] = 0.01f;
    energy[60] = 0.3f; // between the levels: neither starts nor wears the gap
    energy[120] = 0.01f;
    auto frames = framesWithEnergy (energy);
    // Levels set by hand, so gapThresh and gapCancelLvl are known exactly.
    Levels levels;
    levels.speechValid = true;
    levels.speechLevel = levels.noiseFloor = 1.0f;
    levels.gapThresh = 0.1f;
    levels.gapCancelLvl = 0.5f;
    detectGaps (frames, levels, rate);

    // Frames 20 to 24 are quiet but not yet a gap.
    EXPECT_EQ (frames.gap[24], 0);
    EXPECT_EQ (frames.gap[25], 1);
    EXPECT_EQ (frames.gap[29], 1);
    EXPECT_EQ (frames.gap[30], 0); // loud frame ends the gap at once

    energy.assign (200, 0.2f);
    for (size_t m = 20; m < 30; ++m)
        energy[m] = 0.01f;
    energy[60] = 0.3f;
    // The hold is 75 frames, 0.4 s at 256 samples per frame. Frame 150 lies past 29 + 75 = 104, so
    // only a hold that never wears down keeps it a gap.
    frames = framesWithEnergy (energy);
    detectGaps (frames, levels, rate);
    // 0.2 lies between the levels, so the hold never wears down
    EXPECT_EQ (frames.gap[150], 1);
}

TEST (BreathFrameAnalysis, gatesPassOnlyQuietGapFramesAboveTheAmbient)
{
    Levels levels;
    levels.speechValid = true;
    levels.noiseFloor = 1.0f;
    levels.speechLevel = 1000.0f;
    levels.gapAmbient = 1.0f;

    // At sensitivity 0 with ambient 1, a frame passes only when it is all of these: in a gap,
    // below half the speech level (500), above 2.5 × floor, above 5 × ambient, and above the
    // speech-relative floor of 50. 60 clears them all.
    const struct { float energy; bool gap; bool passes; } cases[] = {
        { 60.0f, true, true },
        { 60.0f, false, false },   // outside a gap
        { 600.0f, true, false },   // above half the speech level
        { 2.0f, true, false },     // below the floor multiple
        { 4.0f, true, false },     // below the ambient contrast
        { 40.0f, true, false },    // below the speech-relative floor at s = 0 (50)
    };
    for (const auto& c : cases)
    {
        auto frames = framesWithEnergy ({ c.energy });
        frames.gap[0] = c.gap;
        gateScores (frames, levels, 0.0f);
        EXPECT_EQ (frames.gated[0], c.passes ? 0.7f : 0.0f) << "energy " << c.energy;
    }
    // gateScores writes the multipliers it used back into levels.
    EXPECT_FLOAT_EQ (levels.breathContrastMin, 5.0f);
    EXPECT_FLOAT_EQ (levels.floorMult, 2.5f);
}

TEST (BreathFrameAnalysis, stabilityIsMinOverMaxWithinFourFrames)
{
    // One spike of 4, at frame 10.
    auto frames = framesWithEnergy ({ 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 4, 1, 1, 1, 1, 1, 1, 1, 1, 1 });
    computeStability (frames);
    // Frames 6 to 14 have the spike within four frames on either side and read 1/4. Frames 5 and
    // 15 are just out of its reach.
    EXPECT_EQ (frames.stab[5], 1.0f);
    EXPECT_EQ (frames.stab[6], 0.25f);
    EXPECT_EQ (frames.stab[14], 0.25f);
    EXPECT_EQ (frames.stab[15], 1.0f);
}
} // namespace breathframeanalysistest
