/*
 * Checks the pure decision formulas behind the editor's automatic analysis by feeding them
 * hand-built state instead of audio. Gate tests fill level histograms and frame counts, EQ and
 * colour tests pass mean band levels, and cleanup tests pass measured prominences and centre
 * frequencies. Each helper builds state with round numbers, so every expected threshold, gain or
 * amount can be traced by hand. The tests share no state and can run in any order.
 */
#include "gui/editor/AutoAnalysisFormulas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace autoanalysisformulastest
{
using namespace autoformulas;

namespace
{
// Inserts the same level `count` times, so one bin gains `count` entries unless clamping sends the
// level elsewhere.
void fill (GateAutoState::Histogram& h, float db, int count)
{
    for (int i = 0; i < count; ++i)
        levelHistogramInsert (h, db);
}

// 40 voiced frames (10 at -30, 20 at -24, 10 at -18) of 50 counted, weight 20.
GateAutoState speech (float noiseDb, float crestDb)
{
    // Builds a gate state with 40 voiced and 10 noise frames, centred on -24 dB.
    GateAutoState s;
    fill (s.voicedLevels, -30.0f, 10);
    fill (s.voicedLevels, -24.0f, 20);
    fill (s.voicedLevels, -18.0f, 10);
    fill (s.noiseLevels, noiseDb, 10);
    s.voicedFrames = 40;
    s.countedFrames = 50;
    s.noiseFrames = 10;
    s.voicedWeight = 20.0f;
    // Holds the crest weighted by the voiced weight, so dividing by the weight of 20 gives back
    // crestDb.
    s.weightedCrestDb = 20.0f * crestDb;
    return s;
}

// Stores each mean times the frame count, so sum / frames returns the given dB value; zero frames
// leaves every sum at zero.
SpectrumAutoState bandMeans (int frames, double low, double mid, double presence, double air)
{
    SpectrumAutoState s;
    s.frames = frames;
    s.lowSum = low * frames;
    s.midSum = mid * frames;
    s.presenceSum = presence * frames;
    s.airSum = air * frames;
    return s;
}
} // namespace

TEST (AutoAnalysisFormulas, HistogramPercentiles)
{
    GateAutoState::Histogram h {};
    // An empty histogram with nothing counted reports -80 dB, the bottom of the range.
    EXPECT_EQ (levelHistogramPercentile (h, 0, 0.5f), -80.0f);
    fill (h, -95.0f, 1);  // clamped into the lowest bin
    fill (h, -24.4f, 3);  // rounds to -24
    fill (h, 3.0f, 1);    // clamped into 0 dB
    EXPECT_EQ (h[0], 1);
    // One bin per dB from -80 here: -24 lands in bin 56 (-80 + 56), and -95 clamps into bin 0.
    EXPECT_EQ (h[56], 3);
    // Of 5 counts, 18 % is 0.9 of a count, which the single bin-0 entry already covers; 50 % (2.5
    // counts) needs the -24 bin.
    EXPECT_EQ (levelHistogramPercentile (h, 5, 0.18f), -80.0f);
    EXPECT_EQ (levelHistogramPercentile (h, 5, 0.5f), -24.0f);
    EXPECT_EQ (levelHistogramPercentile (h, 5, 1.0f), 0.0f);
    // A total of 9 is more than the 5 inserted, so the cumulative count never reaches it and the
    // top value of 0 dB comes back.
    EXPECT_EQ (levelHistogramPercentile (h, 9, 1.0f), 0.0f) << "never reached: 0";
}

TEST (AutoAnalysisFormulas, GateThresholdFromTwoVoices)
{
    // Quiet noise: the floor below the voice decides: -30 - (0.2 x 2.5 + 13.5) = -44.
    EXPECT_EQ (decideGateThreshold (speech (-60.0f, 10.0f), 0.0f), -44.0f);
    // Noise at -46 dB lifts it to noise + 6 = -40 (a low crest widens the floor, which loses).
    EXPECT_EQ (decideGateThreshold (speech (-46.0f, 6.0f), 0.0f), -40.0f);
}

TEST (AutoAnalysisFormulas, GateRespectsAThresholdTheUserSet)
{
    // The user threshold is normalised: dB = value x 45 - 70, so 28/45 is -42 dB and 20/45 is -50
    // dB.
    const auto near = 28.0f / 45.0f; // -42 dB, within 2.5 dB of -44
    EXPECT_FLOAT_EQ (*decideGateThreshold (speech (-60.0f, 10.0f), near), near * 45.0f - 70.0f);
    const auto far = 20.0f / 45.0f; // -50 dB: blended, 0.25 x -50 + 0.75 x -44 = -45.5
    // The blended -45.5 dB is expected back as -46.
    EXPECT_EQ (decideGateThreshold (speech (-60.0f, 10.0f), far), -46.0f);
}

TEST (AutoAnalysisFormulas, GateNeedsEnoughVoice)
{
    // 32 counted frames and a voiced weight of 3.5 are the exact lower limits; one frame fewer or
    // a weight of 3.49 gives no threshold.
    auto s = speech (-60.0f, 10.0f);
    s.countedFrames = 32;
    s.voicedFrames = 10;
    s.voicedWeight = 3.5f;
    EXPECT_TRUE (decideGateThreshold (s, 0.0f).has_value()) << "32 counted, 10 voiced, weight 3.5";
    s.countedFrames = 31;
    EXPECT_FALSE (decideGateThreshold (s, 0.0f).has_value());
    s.countedFrames = 32;
    s.voicedWeight = 3.49f;
    EXPECT_FALSE (decideGateThreshold (s, 0.0f).has_value());
}

TEST (AutoAnalysisFormulas, SpectrumBandLevel)
{
    std::vector<float> mags (1025, 0.0f);
    const double rate = 48000.0;
    for (int i = 0; i < 1025; ++i)
        mags[(size_t) i] = i * 24000.0 / 1024.0 < 1000.0 ? 0.1f : 0.01f;
    EXPECT_NEAR (spectrumBandLevelDb (mags.data(), 1025, rate, 200.0f, 800.0f), -20.0f, 1e-3f);
    EXPECT_NEAR (spectrumBandLevelDb (mags.data(), 1025, rate, 2000.0f, 9000.0f), -40.0f, 1e-3f);
    EXPECT_NEAR (spectrumBandLevelDb (mags.data(), 1025, rate, 0.0f, 10.0f), -20.0f, 1e-3f) << "bin 0 is never used";

    // Bin 500 sits at about 11.72 kHz, inside the 11–12.5 kHz band, so the NaN and the negative
    // value are both in range yet must not change the -40 dB result.
    mags[500] = std::nanf ("");
    mags[501] = -1.0f;
    EXPECT_NEAR (spectrumBandLevelDb (mags.data(), 1025, rate, 11000.0f, 12500.0f), -40.0f, 1e-3f) << "bad bins are skipped";
    // -100 dB is the floor for too few bins, a zero rate, null data and all-zero magnitudes.
    EXPECT_EQ (spectrumBandLevelDb (mags.data(), 2, rate, 100.0f, 200.0f), -100.0f);
    EXPECT_EQ (spectrumBandLevelDb (mags.data(), 1025, 0.0, 100.0f, 200.0f), -100.0f);
    EXPECT_EQ (spectrumBandLevelDb (nullptr, 1025, rate, 100.0f, 200.0f), -100.0f);
    std::vector<float> silent (1025, 0.0f);
    EXPECT_EQ (spectrumBandLevelDb (silent.data(), 1025, rate, 100.0f, 200.0f), -100.0f);
}

TEST (AutoAnalysisFormulas, EqFromTwoVoices)
{
    // A thin voice: lift body, clarity and air a little.
    auto thin = decideEq (bandMeans (16, -30, -25, -30, -40), 0.0f, 0.0f, 0.0f);
    ASSERT_TRUE (thin);
    EXPECT_FLOAT_EQ (thin->bodyDb, 1.25f);
    EXPECT_FLOAT_EQ (thin->clarityDb, 0.75f);
    EXPECT_FLOAT_EQ (thin->airDb, 1.0f);

    // A boomy, forward voice: cut; a current clarity of -1.2 dB is close enough to keep.
    auto boomy = decideEq (bandMeans (40, -20, -25, -20, -30), 0.0f, -0.1f, 0.0f);
    ASSERT_TRUE (boomy);
    EXPECT_FLOAT_EQ (boomy->bodyDb, -1.25f);
    EXPECT_FLOAT_EQ (boomy->clarityDb, -1.2f);
    EXPECT_FLOAT_EQ (boomy->airDb, -0.5f);

    // 16 frames are accepted above, so 15 falls one below the minimum and no EQ comes back.
    EXPECT_FALSE (decideEq (bandMeans (15, -30, -25, -30, -40), 0.0f, 0.0f, 0.0f)) << "15 frames are too few";
}

TEST (AutoAnalysisFormulas, ColourFromTwoVoicesAndTheSparseDefaults)
{
    // With only 4 frames the result is flagged sparse and uses fixed default amounts.
    const auto sparse = decideColour (bandMeans (4, -30, -20, -28, -45), false);
    EXPECT_TRUE (sparse.sparse);
    EXPECT_NEAR (sparse.warmth, 0.325f, 1e-5f);
    EXPECT_NEAR (sparse.honey, 0.275f, 1e-5f);
    EXPECT_NEAR (sparse.bite, 0.2f, 1e-5f);
    EXPECT_NEAR (sparse.silk, 0.175f, 1e-5f);

    // Inside Master the sparse defaults are smaller: warmth 0.15 against 0.325.
    const auto sparseInMaster = decideColour (bandMeans (0, 0, 0, 0, 0), true);
    EXPECT_NEAR (sparseInMaster.warmth, 0.15f, 1e-5f);
    EXPECT_NEAR (sparseInMaster.bite, 0.075f, 1e-5f);

    // Dark, dull voice (gate band -30, mid -20, presence -28, air -45).
    const auto dark = decideColour (bandMeans (20, -30, -20, -28, -45), false);
    EXPECT_FALSE (dark.sparse);
    EXPECT_NEAR (dark.warmth, 0.35f, 1e-5f);
    EXPECT_NEAR (dark.honey, 0.0f, 1e-5f);
    EXPECT_NEAR (dark.bite, 0.0f, 1e-5f);
    EXPECT_NEAR (dark.silk, 0.275f, 1e-5f);
    EXPECT_EQ (dark.character, 0);

    // A little warmth only: the DIRTY character outside Master AUTO, never inside.
    const auto warmOnly = decideColour (bandMeans (20, -30, -24, -28, -33), false);
    EXPECT_NEAR (warmOnly.warmth, 0.15f, 1e-5f);
    EXPECT_EQ (warmOnly.character, 1);
    EXPECT_EQ (decideColour (bandMeans (20, -30, -24, -28, -33), true).character, 0);
}

TEST (AutoAnalysisFormulas, CleanupAmountsAndTune)
{
    EXPECT_EQ (cleanupAmountFromProminence (2.5f), 0.0f);
    // Amounts rise linearly from 0 at prominence 2.5 to the 0.1 cap at 12: 7.25 is halfway, (7.25
    // - 2.5) / 9.5 = 0.5, so 0.05.
    EXPECT_NEAR (cleanupAmountFromProminence (7.25f), 0.05f, 1e-6f);
    EXPECT_NEAR (cleanupAmountFromProminence (12.0f), 0.1f, 1e-6f);
    EXPECT_NEAR (cleanupAmountFromProminence (40.0f), 0.1f, 1e-6f);
    EXPECT_LT (cleanupAmountFromProminence (2.8f), 0.005f) << "just above the bar rounds to 0";

    CleanupAutoResult weak;
    weak.mudProminence = 2.4f;
    weak.boxProminence = 2.7f;
    EXPECT_FALSE (decideCleanup (weak, 0).apply);

    CleanupAutoResult boxOnly;
    boxOnly.boxProminence = 2.8f;
    const auto b = decideCleanup (boxOnly, 0);
    EXPECT_TRUE (b.apply);
    EXPECT_FALSE (b.tune) << "0.38 x 2.8 < 1.75";
    EXPECT_EQ (b.mud, 0.0f);

    CleanupAutoResult strong;
    strong.mudHz = 200.0f;
    strong.boxHz = 900.0f;
    strong.mudProminence = 6.0f;
    strong.boxProminence = 4.0f;
    strong.suggestedQ = 1.5f;
    const auto s = decideCleanup (strong, 0);
    ASSERT_TRUE (s.tune);
    EXPECT_NEAR (s.tuneOctaves, 0.4f, 1e-5f);
    EXPECT_NEAR (s.mud, cleanupAmountFromProminence (6.0f), 1e-6f);
    EXPECT_NEAR (s.box, cleanupAmountFromProminence (4.0f), 1e-6f);
    EXPECT_NEAR (s.q, 1.5f, 1e-5f);

    strong.suggestedQ = 3.0f;
    // Both cases round q to steps of 0.1: the 2.05 cap becomes 2.1 and the 1.75 cap becomes 1.8.
    EXPECT_NEAR (decideCleanup (strong, 0).q, 2.1f, 1e-5f) << "q kept at most 2.05 (then rounded) when a prominence reaches 6";
    strong.mudProminence = 5.0f;
    EXPECT_NEAR (decideCleanup (strong, 0).q, 1.8f, 1e-5f) << "else at most 1.75 (then rounded)";
    EXPECT_LT (decideCleanup (strong, 3).tuneOctaves, s.tuneOctaves) << "a higher voice range shifts the reference up";
}

TEST (AutoAnalysisFormulas, SnapAndShape)
{
    EXPECT_FLOAT_EQ (snapToCurrentDb (0.1f, 1.4f), 1.2f);
    EXPECT_FLOAT_EQ (snapToCurrentDb (0.1f, 1.8f), 1.75f);
    EXPECT_FLOAT_EQ (shapeColourAmount (10.0f, 1.0f, 5.0f, 0.34f), 0.35f) << "capped, limited, rounded to 0.025";
    EXPECT_FLOAT_EQ (shapeColourAmount (-1.0f, 1.0f, 5.0f, 0.34f), 0.0f);
}
} // namespace autoanalysisformulastest
