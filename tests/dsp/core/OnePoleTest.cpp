#include "LaneTestSupport.h"

#include "dsp/core/OnePole.h"

#include <cmath>
#include <complex>

TEST (PoleForTime, CoversSixtyThreePercentOfAStepInTheTimeGiven)
{
    struct Case
    {
        double seconds, rate;
    };
    for (const auto c : { Case { 0.01, 48000.0 }, Case { 0.3, 44100.0 }, Case { 1.0e-4, 96000.0 } })
    {
        const auto pole = dspcore::poleForTime (c.seconds, c.rate);
        EXPECT_NEAR (std::pow (pole, c.seconds * c.rate), std::exp (-1.0), 1.0e-12) << c.seconds << " s at " << c.rate;
        EXPECT_GT (pole, 0.0);
        EXPECT_LT (pole, 1.0);
    }
    // No time or no rate: no smoothing at all, never a NaN or a pole at 1.
    EXPECT_EQ (dspcore::poleForTime (0.0, 48000.0), 0.0);
    EXPECT_EQ (dspcore::poleForTime (0.1, 0.0), 0.0);
    EXPECT_EQ (dspcore::poleForTime (-1.0, 48000.0), 0.0);
}

// An interval of n samples keeps what n per-sample steps keep, and its step
// closes the rest.
TEST (PoleForInterval, IsThePerSamplePoleRaisedToTheIntervalLength)
{
    const auto rate = 48000.0, seconds = 0.05;
    for (const int samples : { 1, 64, 512, 4800 })
    {
        const auto pole = std::pow (dspcore::poleForTime (seconds, rate), samples);
        EXPECT_NEAR (dspcore::poleForInterval (samples / rate, seconds), pole, 1.0e-12) << samples << " samples";
        EXPECT_NEAR (dspcore::stepForInterval (samples / rate, seconds), 1.0 - pole, 1.0e-12) << samples << " samples";
    }
    // A long time keeps the digits of its small step.
    EXPECT_NEAR (dspcore::stepForInterval (1.0e-3, 1.0e6), 1.0e-9, 1.0e-18);
    // No time constant: no smoothing; no time passed: nothing changes.
    for (const auto noTime : { 0.0, -1.0 })
    {
        EXPECT_EQ (dspcore::poleForInterval (0.01, noTime), 0.0);
        EXPECT_EQ (dspcore::stepForInterval (0.01, noTime), 1.0);
    }
    EXPECT_EQ (dspcore::poleForInterval (0.0, 0.05), 1.0);
    EXPECT_EQ (dspcore::stepForInterval (0.0, 0.05), 0.0);
}

TEST (PoleForFrequency, IsTheOnePoleLowPassCorner)
{
    const auto rate = 48000.0, hz = 1000.0;
    const auto pole = dspcore::poleForFrequency (hz, rate);
    EXPECT_DOUBLE_EQ (pole, std::exp (-2.0 * M_PI * hz / rate));
    // y = (1 - p) x + p y[-1] is down about 3 dB near the corner.
    const auto z = std::polar (1.0, -2.0 * M_PI * hz / rate);
    const auto gain = std::abs ((1.0 - pole) / (1.0 - pole * z));
    EXPECT_NEAR (20.0 * std::log10 (gain), -3.0, 0.3);
    EXPECT_EQ (dspcore::poleForFrequency (hz, 0.0), 0.0);
}

TEST (StepForTimeAndFrequency, IsOneMinusThePoleKeepingItsDigits)
{
    struct Case
    {
        double amount, rate;
    };
    for (const auto c : { Case { 0.01, 48000.0 }, Case { 0.3, 44100.0 }, Case { 1.0e-4, 96000.0 }, Case { 30.0, 192000.0 } })
    {
        EXPECT_NEAR (dspcore::stepForTime (c.amount, c.rate), 1.0 - dspcore::poleForTime (c.amount, c.rate), 1.0e-15)
            << c.amount << " s at " << c.rate;
        EXPECT_NEAR (dspcore::stepForFrequency (c.amount, c.rate), 1.0 - dspcore::poleForFrequency (c.amount, c.rate), 1.0e-15)
            << c.amount << " Hz at " << c.rate;
    }
    // A long time: the step is 1 / samples to first order, to full relative precision.
    const auto samples = 3600.0 * 192000.0;
    EXPECT_NEAR (dspcore::stepForTime (3600.0, 192000.0) * samples, 1.0, 1.0e-9);
    // No time or no rate: the step jumps straight to the target, as the zero pole does.
    EXPECT_EQ (dspcore::stepForTime (0.0, 48000.0), 1.0);
    EXPECT_EQ (dspcore::stepForTime (0.1, 0.0), 1.0);
    EXPECT_EQ (dspcore::stepForFrequency (100.0, 0.0), 1.0);
    EXPECT_EQ (dspcore::stepForFrequency (0.0, 48000.0), 0.0);
}

TEST (FollowAttackRelease, RisesWithTheAttackPoleAndFallsWithTheRelease)
{
    const auto attack = (float) dspcore::poleForTime (0.001, 48000.0), release = (float) dspcore::poleForTime (0.1, 48000.0);
    EXPECT_FLOAT_EQ (dspcore::followAttackRelease (0.0f, 1.0f, attack, release), 1.0f - attack);
    EXPECT_FLOAT_EQ (dspcore::followAttackRelease (1.0f, 0.0f, attack, release), release);
    EXPECT_EQ (dspcore::followAttackRelease (0.5f, 0.5f, attack, release), 0.5f);

    // A burst: the envelope reaches 63 % in the attack time, falls to 37 % in the release time.
    float envelope = 0.0f;
    for (int i = 0; i < 48; ++i)
        envelope = dspcore::followAttackRelease (envelope, 1.0f, attack, release);
    EXPECT_NEAR (envelope, 1.0 - std::exp (-1.0), 1.0e-4);
    const auto top = envelope;
    for (int i = 0; i < 4800; ++i)
        envelope = dspcore::followAttackRelease (envelope, 0.0f, attack, release);
    EXPECT_NEAR (envelope, top * std::exp (-1.0), 1.0e-4);
}

template <typename T>
class OnePoleSmoother : public ::testing::Test
{
};
TYPED_TEST_SUITE (OnePoleSmoother, SampleTypes, SampleTypeNames);

TYPED_TEST (OnePoleSmoother, FollowsAStepWithItsTimeConstantAndSettles)
{
    dspcore::OnePoleSmoother<TypeParam> smoother;
    smoother.setTime (0.001, 48000.0); // 48 samples
    smoother.reset (TypeParam (0.0f));
    float inputs[4] = { 1.0f, -2.0f, 0.5f, 4.0f };
    const auto target = Lanes<TypeParam>::make (inputs);
    TypeParam y {};
    for (int i = 0; i < 48; ++i)
        y = smoother.process (target);
    for (int lane = 0; lane < Lanes<TypeParam>::count; ++lane)
        EXPECT_NEAR (Lanes<TypeParam>::get (y, lane), inputs[lane] * (1.0 - std::exp (-1.0)), std::abs (inputs[lane]) * 0.01);
    for (int i = 0; i < 48 * 60; ++i)
        y = smoother.process (target);
    for (int lane = 0; lane < Lanes<TypeParam>::count; ++lane)
        EXPECT_NEAR (Lanes<TypeParam>::get (y, lane), inputs[lane], std::abs (inputs[lane]) * 1.0e-5);
}
