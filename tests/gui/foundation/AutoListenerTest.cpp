/*
 * Checks AutoListener, which begin() arms. Each feed() then takes a linear level, a linear peak
 * and a time, and returns a Tick. A reading counts as voiced against a noise floor that falls fast
 * and rises slowly. Voiced time builds up in steps of at most 0.25 s and keeps counting for 0.6 s
 * after the last voiced reading. Listening ends once voicedTotalSec reaches 4.4 s or after 10 s in
 * total. Readings taken before begin(), and unusable values, come back invalid.
 */
#include "gui/foundation/AutoListener.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace autolistenertest
{
namespace
{
// Turns decibels into linear amplitude, so -20 dB becomes 0.1.
float fromDb (float db) { return std::pow (10.0f, db / 20.0f); }

constexpr double start = 100.0;
// All timestamps step by this interval, so 150 readings span about 4.95 s.
constexpr double tick = 0.033;   // the editor timer

TEST (AutoListener, SteadyToneIsVoiceOnlyForItsFirstStretch)
{
    AutoListener listener;
    listener.begin (start);
    const auto level = fromDb (-20.0f), peak = fromDb (-17.0f);   // sine-like crest of 3 dB

    double lastVoicedAt = 0.0;
    for (int i = 0; i <= 150; ++i)
    {
        const auto now = start + i * tick;
        const auto r = listener.feed (level, peak, now);
        ASSERT_TRUE (r.valid);
        if (r.voiced)
            lastVoicedAt = now - start;
    }
    // Voiced until 1.1 s into the listen; then 12+ even readings in the last 1.1 s.
    EXPECT_GT (lastVoicedAt, 1.05);
    // Together with the check above, this pins the last voiced reading between 1.05 s and 1.1 s.
    EXPECT_LT (lastVoicedAt, 1.1);
    // Counting stops 0.6 s after the last voiced reading.
    EXPECT_NEAR (listener.voicedTotalSec, lastVoicedAt + 0.6, 0.04);
    // Still active: 1.7 s of voiced time is under 4.4 s, and 4.95 s is under the 10 s limit.
    EXPECT_TRUE (listener.active);
}

TEST (AutoListener, SpeechWithShortPausesEndsAtTheVoicedMinimum)
{
    AutoListener listener;
    listener.begin (start);
    int i = 0;
    AutoListener::Tick r;
    do
    {
        const auto now = start + i * tick;
        // The position within each second picks the second half as a pause at -70 dB.
        const bool pause = std::fmod (now - start, 1.0) >= 0.5;    // 0.5 s on, 0.5 s off
        // Alternating -20 and -27 dB keeps the level moving while voiced; the peak is always 8 dB
        // above the level.
        const auto db = pause ? -70.0f : (i % 2 == 0 ? -20.0f : -27.0f);
        r = listener.feed (fromDb (db), fromDb (db + 8.0f), now);
        ++i;
    } while (! r.done && i < 1000);

    // i was incremented after the reading that finished, so that reading was at i - 1.
    const auto elapsed = (i - 1) * tick;
    EXPECT_TRUE (r.done);
    EXPECT_FALSE (listener.active);
    EXPECT_GE (listener.voicedTotalSec, 4.4);
    // Elapsed time roughly equals the voiced total, because each 0.5 s pause is shorter than the
    // 0.6 s hold.
    EXPECT_NEAR (elapsed, 4.4, 0.1) << "pauses within 0.6 s count as voice";
}

TEST (AutoListener, SlowReadingsAddAtMostAQuarterSecond)
{
    AutoListener listener;
    listener.begin (start);
    const auto level = fromDb (-20.0f), peak = fromDb (-12.0f);
    const auto first = listener.feed (level, peak, start);
    // With no earlier time to step from, the first reading adds nothing to the total even though
    // it counts.
    EXPECT_EQ (first.dtSec, 0.0) << "no previous reading";
    EXPECT_TRUE (first.voiced);
    EXPECT_TRUE (first.counted);
    EXPECT_EQ (listener.voicedTotalSec, 0.0);

    const auto second = listener.feed (level * 1.5f, peak, start + 0.3);
    // The 0.3 s gap is capped at 0.25 s.
    EXPECT_DOUBLE_EQ (second.dtSec, 0.25);
    EXPECT_DOUBLE_EQ (listener.voicedTotalSec, 0.25);
    const auto third = listener.feed (level, peak, start + 0.6);
    EXPECT_DOUBLE_EQ (third.dtSec, 0.25);
    EXPECT_DOUBLE_EQ (listener.voicedTotalSec, 0.5);
}

TEST (AutoListener, ReadingFields)
{
    AutoListener listener;
    listener.begin (start);
    const auto r = listener.feed (fromDb (-38.0f), fromDb (-10.0f), start);
    EXPECT_NEAR (r.levelDb, -38.0f, 1e-4f);
    EXPECT_NEAR (r.peakDb, -10.0f, 1e-4f);
    // Crest is peak minus level: -10 - (-38) = 28 dB.
    EXPECT_NEAR (r.crestDb, 28.0f, 1e-4f);
    EXPECT_NEAR (r.levelNorm, 0.5f, 1e-5f);

    const auto clamped = listener.feed (fromDb (-10.0f), fromDb (40.0f), start + tick);
    // A 50 dB crest is clamped to 36 dB, and a -10 dB level pins levelNorm at 1.
    EXPECT_EQ (clamped.crestDb, 36.0f);
    EXPECT_EQ (clamped.levelNorm, 1.0f);

    AutoListener idle;
    // This listener was never given begin(), so the reading is invalid, levelDb reports -100 and
    // startSec stays 0.
    const auto none = idle.feed (0.5f, 0.9f, start);
    EXPECT_FALSE (none.valid);
    EXPECT_EQ (none.levelDb, -100.0f);
    EXPECT_EQ (idle.startSec, 0.0) << "an idle listener ignores readings";
}

struct GateCase
{
    const char* name;
    // The small crest keeps this first reading unvoiced, so it sets the floor.
    float floorReadingDb, floorCrestDb;   // an unvoiced reading that sets the floor
    float probeDb;
    bool voiced;
};

class AutoListenerGate : public ::testing::TestWithParam<GateCase> {};

// The gate is the floor plus 6 dB, but never below -58 dB. A floor of -70 gives -58 (not -64), and
// a floor of -50 gives -44.
TEST_P (AutoListenerGate, SixDecibelsOverTheFloorButNeverBelowMinus58)
{
    const auto& c = GetParam();
    AutoListener listener;
    listener.begin (start);
    // The first unvoiced reading after begin() becomes the floor directly.
    const auto floorReading = listener.feed (fromDb (c.floorReadingDb), fromDb (c.floorReadingDb + c.floorCrestDb), start);
    ASSERT_FALSE (floorReading.voiced);
    ASSERT_NEAR (listener.noiseFloorDb, c.floorReadingDb, 1e-3f);
    EXPECT_EQ (listener.feed (fromDb (c.probeDb), fromDb (c.probeDb + 6.0f), start + tick).voiced, c.voiced);
}

INSTANTIATE_TEST_SUITE_P (Table, AutoListenerGate, ::testing::Values (
    GateCase { "FloorMinus70GateAtMinus58Above", -70.0f, 6.0f, -57.5f, true },
    GateCase { "FloorMinus70GateAtMinus58Below", -70.0f, 6.0f, -58.5f, false },
    GateCase { "FloorMinus50GateAtMinus44Below", -50.0f, 1.0f, -44.5f, false },
    GateCase { "FloorMinus50GateAtMinus44Above", -50.0f, 1.0f, -43.5f, true }),
    [] (const auto& row) { return std::string (row.param.name); });

TEST (AutoListener, NoiseFloorFallsFastAndRisesSlowly)
{
    AutoListener listener;
    listener.begin (start);
    const auto unvoiced = [&listener] (float db, double t) { listener.feed (fromDb (db), fromDb (db + 1.0f), start + t); };
    unvoiced (-60.0f, 0.0);
    unvoiced (-80.0f, 0.1);
    // The floor moves 0.35 of the 20 dB drop: -60 - 7 = -67.
    EXPECT_NEAR (listener.noiseFloorDb, -67.0f, 1e-3f);   // 0.35 of the way down
    unvoiced (-20.0f, 0.2);
    // The 47 dB rise is capped at 12 dB, and 0.06 of that is 0.72, so -67 + 0.72 = -66.28.
    EXPECT_NEAR (listener.noiseFloorDb, -66.28f, 1e-3f);  // 0.06 of at most 12 dB up
}

TEST (AutoListener, SilenceEndsAtTheTimeLimitAndBadReadingsStillMoveTime)
{
    AutoListener listener;
    listener.begin (start);
    // Zero, a value too small to use, NaN and infinity, fed in turn.
    const float unusable[] = { 0.0f, 1.0e-7f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() };
    AutoListener::Tick r;
    int i = 0;
    for (; i <= 400 && ! r.done; ++i)
    {
        // Readings are 0.025 s apart, so the 10 s limit arrives at reading 400.
        r = listener.feed (unusable[i % 4], 0.5f, start + i * 0.025);
        EXPECT_FALSE (r.valid);
    }
    EXPECT_TRUE (r.done);
    EXPECT_NEAR ((i - 1) * 0.025, 10.0, 1e-9);
    EXPECT_EQ (listener.voicedTotalSec, 0.0);
    EXPECT_EQ (listener.ringCount, 0) << "unusable readings stay out of the ring";
    // With no usable reading, the floor stays at its starting value of -120 dB.
    EXPECT_EQ (listener.noiseFloorDb, -120.0f);

    // reset() clears active but keeps both time limits.
    listener.reset();
    EXPECT_FALSE (listener.active);
    EXPECT_EQ (listener.maxListenSec, 10.0);
    EXPECT_EQ (listener.minVoicedSec, 4.4);
}
} // namespace
} // namespace autolistenertest
