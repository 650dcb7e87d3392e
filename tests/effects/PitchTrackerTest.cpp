#include "effects/PitchTracker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace pitchtrackertest
{
// The period follower that guides the grain shifters, driven directly.

namespace
{
// A voice-like tone: a fundamental with two weaker harmonics and a little
// breath noise, so that no two lags match to the last bit.
std::vector<float> voice (double rate, double hz, int length)
{
    std::vector<float> out ((size_t) length);
    uint32_t seed = 12345;
    for (int i = 0; i < length; ++i)
    {
        const auto phase = 6.283185307179586 * hz * i / rate;
        seed = seed * 1664525u + 1013904223u;
        const auto noise = 0.004 * ((double) (seed >> 8) / 16777216.0 - 0.5);
        out[(size_t) i] = (float) (0.3 * std::sin (phase) + 0.15 * std::sin (2.0 * phase) + 0.08 * std::sin (3.0 * phase) + noise);
    }
    return out;
}

float feedInBlocks (PitchTracker& tracker, const std::vector<float>& signal, int block)
{
    float period = tracker.getPeriod();
    for (int start = 0; start < (int) signal.size(); start += block)
        period = tracker.process (signal.data() + start, std::min (block, (int) signal.size() - start));
    return period;
}

struct Sizes
{
    double rate;
    int minLag, maxLag, window, hop, ring;
};
} // namespace

TEST (PitchTracker, SizesFollowTheRate)
{
    for (const auto& s : { Sizes { 44100.0, 22, 315, 630, 529, 638 }, Sizes { 48000.0, 24, 342, 684, 576, 692 },
                           Sizes { 0.0, 22, 315, 630, 529, 638 }, Sizes { 96000.0, 48, 685, 1370, 1152, 1378 } })
    {
        PitchTracker tracker;
        tracker.prepare (s.rate);
        EXPECT_EQ (tracker.getMinLag(), s.minLag) << s.rate;
        EXPECT_EQ (tracker.getMaxLag(), s.maxLag) << s.rate;
        EXPECT_EQ (tracker.getWindow(), s.window) << s.rate;
        EXPECT_EQ (tracker.getHop(), s.hop) << s.rate;
        EXPECT_EQ (tracker.getRingLength(), s.ring) << s.rate;
        const auto rate = s.rate > 0.0 ? s.rate : 44100.0;
        EXPECT_FLOAT_EQ (tracker.getPeriod(), (float) (rate / 160.0)) << s.rate;
    }
}

struct Voice
{
    double rate, hz;
};

TEST (PitchTracker, ConvergesOnASteadyVoice)
{
    for (const auto& v : { Voice { 48000.0, 200.0 }, Voice { 44100.0, 200.0 }, Voice { 48000.0, 110.0 }, Voice { 48000.0, 600.0 } })
    {
        PitchTracker tracker;
        tracker.prepare (v.rate);
        const auto period = feedInBlocks (tracker, voice (v.rate, v.hz, (int) v.rate), 256);
        // The candidate is twice a half-rate lag, so it lands within a sample of the true period.
        EXPECT_NEAR (period, v.rate / v.hz, 2.0) << v.rate << " Hz rate, " << v.hz << " Hz voice";
    }
}

TEST (PitchTracker, HoldsItsEstimateWithoutAPitchInRange)
{
    PitchTracker tracker;
    tracker.prepare (48000.0);
    EXPECT_FLOAT_EQ (feedInBlocks (tracker, std::vector<float> (48000, 0.0f), 512), 300.0f) << "silence";

    std::vector<float> hum ((size_t) 48000);
    for (size_t i = 0; i < hum.size(); ++i)
        hum[i] = 0.3f * (float) std::sin (6.283185307179586 * 40.0 * (double) i / 48000.0);
    EXPECT_FLOAT_EQ (feedInBlocks (tracker, hum, 512), 300.0f) << "40 Hz, below the search range";
}

// A settled 200 Hz estimate meets a 400 Hz voice: one analysis (one call,
// however long) moves it only 8 % of the way, as an octave jump is suspect.
TEST (PitchTracker, OctaveJumpMovesSlowlyOneAnalysisPerCall)
{
    PitchTracker tracker;
    tracker.prepare (48000.0);
    const auto settled = feedInBlocks (tracker, voice (48000.0, 200.0, 96000), tracker.getHop());
    ASSERT_NEAR (settled, 240.0f, 0.5f);

    const auto jump = voice (48000.0, 400.0, 6000);
    const auto after = tracker.process (jump.data(), (int) jump.size());
    EXPECT_NEAR (after, settled + (120.0f - settled) * 0.08f, 0.01f);

    // A block shorter than the hop right after an analysis runs none.
    EXPECT_FLOAT_EQ (tracker.process (jump.data(), tracker.getHop() - 1), after);
}
} // namespace pitchtrackertest
