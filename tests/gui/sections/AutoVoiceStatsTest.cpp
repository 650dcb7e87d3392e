/*
 * Checks that AutoVoiceStats builds weighted sums, frame counts and maxima from ticks, weighs
 * readings by level, and applies its minimums for enough voice.
 */
#include "gui/sections/AutoVoiceStats.h"

#include <gtest/gtest.h>

#include <cmath>

namespace autovoicestatstest
{
namespace
{
// Builds a valid tick whose crest is always peak minus level, so -8 and -20 dB give 12 dB.
AutoListener::Tick tickOf (bool voiced, bool counted, float levelDb, float peakDb, float levelNorm)
{
    AutoListener::Tick t;
    t.valid = true;
    t.voiced = voiced;
    t.counted = counted;
    t.levelDb = levelDb;
    t.peakDb = peakDb;
    t.crestDb = peakDb - levelDb;
    t.levelNorm = levelNorm;
    return t;
}

TEST (AutoVoiceStats, WeightedSumsCountsAndMaximaFollowTheTicks)
{
    AutoVoiceStats s;
    s.add (tickOf (true, true, -20.0f, -8.0f, 1.0f), 2.0f);
    s.add (tickOf (true, true, -30.0f, -14.0f, 0.5f), 1.0f);
    s.add (tickOf (false, true, -60.0f, -50.0f, 0.0f), 5.0f); // held: counted, adds nothing
    s.add (tickOf (false, false, -70.0f, -60.0f, 0.0f), 5.0f); // silence: ignored

    EXPECT_EQ (s.countedFrames, 3);
    EXPECT_EQ (s.voicedFrames, 2);
    EXPECT_FLOAT_EQ (s.weightSum, 3.0f);
    EXPECT_FLOAT_EQ (s.levelMean(), (2.0f * -20.0f + -30.0f) / 3.0f);
    EXPECT_FLOAT_EQ (s.peakMean(), (2.0f * -8.0f + -14.0f) / 3.0f);
    EXPECT_FLOAT_EQ (s.crestMean(), (2.0f * 12.0f + 16.0f) / 3.0f);
    // Peaks squared and weighted: 2 x 64 + 196.
    EXPECT_FLOAT_EQ (s.peakSquareSum, 2.0f * 64.0f + 196.0f);
    const float mean = s.levelMean();
    // Spread is sqrt(E[x^2] - mean^2): the mean is -23.33 and E[x^2] is 566.67, so the spread is
    // about 4.71 dB.
    EXPECT_NEAR (s.levelSpread(), std::sqrt ((2.0f * 400.0f + 900.0f) / 3.0f - mean * mean), 1.0e-3f);
    EXPECT_FLOAT_EQ (s.maxPeakDb, -8.0f);
    EXPECT_FLOAT_EQ (s.maxCrestDb, 16.0f);

    s.reset();
    EXPECT_EQ (s.countedFrames, 0);
    // Reset returns the peak maximum to -100 dB.
    EXPECT_FLOAT_EQ (s.maxPeakDb, -100.0f);
}

TEST (AutoVoiceStats, ReadingWeighsLouderVoiceMore)
{
    AutoVoiceStats s;
    // levelNorm 1 gives weight 1 and levelNorm 0 gives 0.3, so the quiet reading counts for less
    // than a third of the loud one.
    s.addReading (tickOf (true, true, -22.0f, -10.0f, 1.0f));
    s.addReading (tickOf (true, true, -54.0f, -40.0f, 0.0f));
    EXPECT_FLOAT_EQ (s.weightSum, 1.0f + 0.3f);
    EXPECT_FLOAT_EQ (s.levelSum, -22.0f + 0.3f * -54.0f);
}

TEST (AutoVoiceStats, EnoughVoiceNeedsCountedVoicedAndWeight)
{
    struct Case { const char* name; int counted; int voiced; float weight; bool enough; };
    // The minimum is 18 counted frames, 8 voiced frames and weight 3; each of the other cases
    // drops exactly one value just below it.
    for (auto c : { Case { "all at the minimum", 18, 8, 3.0f, true },
                    Case { "17 counted", 17, 8, 3.0f, false },
                    Case { "7 voiced", 18, 7, 3.0f, false },
                    Case { "weight under 3", 18, 8, 2.99f, false } })
    {
        AutoVoiceStats s;
        s.countedFrames = c.counted;
        s.voicedFrames = c.voiced;
        s.weightSum = c.weight;
        EXPECT_EQ (s.hasEnoughVoice(), c.enough) << c.name;
    }
}
} // namespace
} // namespace autovoicestatstest
