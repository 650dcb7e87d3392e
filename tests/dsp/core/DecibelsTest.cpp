/*
 * Tests the decibel conversions in dspcore in both directions. Typed tests push each function
 * through applyToEach for every type in SampleTypes. They check an exact and a fast tier against
 * double references with relative or absolute tolerances. Plain tests cover powerToDecibels, the
 * double and float-only overloads, zero gain at or below -100 dB, and the floor argument of
 * gainToDecibels. The last test requires smallestPowerAbove to split float powers exactly where
 * comparing powerToDecibels with the threshold does.
 */
#include "LaneTestSupport.h"

#include "dsp/core/Decibels.h"

#include <cmath>
#include <limits>

// An empty fixture; TYPED_TEST_SUITE needs a class template to instantiate once per type in
// SampleTypes.
template <typename T>
class Decibels : public ::testing::Test
{
};
TYPED_TEST_SUITE (Decibels, SampleTypes, SampleTypeNames);

namespace
{
// Values are accumulated in float in steps of 0.173 from -99.9 to just under 60, about 925 of
// them, each carrying the rounding of the additions.
std::vector<float> decibelRange()
{
    std::vector<float> values;
    for (auto db = -99.9f; db < 60.0f; db += 0.173f)
        values.push_back (db);
    return values;
}
} // namespace

TYPED_TEST (Decibels, BothTiersTurnDecibelsIntoTheGainTheyName)
{
    const auto inputs = decibelRange();
    const auto exact = applyToEach<TypeParam> (inputs, [] (TypeParam db) { return dspcore::decibelsToGain (db); });
    const auto fast = applyToEach<TypeParam> (inputs, [] (TypeParam db) { return dspcore::fastDecibelsToGain (db); });
    for (size_t i = 0; i < inputs.size(); ++i)
    {
        // The reference is computed in double from the same float input, so only the function's
        // own error counts. The exact tier gets 6e-8 relative, about half a float ulp. The fast
        // tier gets 2e-7.
        const auto reference = std::pow (10.0, inputs[i] / 20.0);
        EXPECT_NEAR (exact[i], reference, reference * 6.0e-8) << inputs[i];
        EXPECT_NEAR (fast[i], reference, reference * 2.0e-7) << inputs[i];
    }
}

TYPED_TEST (Decibels, BothTiersTurnGainsIntoDecibels)
{
    const auto inputs = logSpacedValues (1.0e-5f, 1.0e3f, 40, false);
    const auto exact = applyToEach<TypeParam> (inputs, [] (TypeParam g) { return dspcore::gainToDecibels (g); });
    const auto fast = applyToEach<TypeParam> (inputs, [] (TypeParam g) { return dspcore::fastGainToDecibels (g); });
    // Squaring first must give the same level, since 10 log10(g*g) equals 20 log10(g). At g = 1e-5
    // the power is 1e-10, still a normal float.
    const auto power = applyToEach<TypeParam> (inputs, [] (TypeParam g) { return dspcore::fastPowerToDecibels (g * g); });
    for (size_t i = 0; i < inputs.size(); ++i)
    {
        // Absolute tolerances in dB: 1e-5 for the exact tier and 2e-5 for both fast forms.
        const auto reference = 20.0 * std::log10 ((double) inputs[i]);
        EXPECT_NEAR (exact[i], reference, 1.0e-5) << inputs[i];
        EXPECT_NEAR (fast[i], reference, 2.0e-5) << inputs[i];
        EXPECT_NEAR (power[i], reference, 2.0e-5) << inputs[i];
    }
}

TYPED_TEST (Decibels, TheSilenceFloorIsExplicit)
{
    // At and below -100 dB a gain is exactly 0; zero, negative and tiny
    // levels read as the floor, and no level reads below the floor asked for.
    const std::vector<float> silentDb { -100.0f, -150.0f, -1.0e30f };
    // Even -1e30 dB must give exactly zero, not a denormal or NaN.
    for (const auto gain : applyToEach<TypeParam> (silentDb, [] (TypeParam db) { return dspcore::decibelsToGain (db); }))
        EXPECT_EQ (gain, 0.0f);
    for (const auto gain : applyToEach<TypeParam> (silentDb, [] (TypeParam db) { return dspcore::fastDecibelsToGain (db); }))
        EXPECT_EQ (gain, 0.0f);

    // Traced against a floor of -80: 1e-3 gives -60, which is above the floor and kept. 1e-7 gives
    // -140 and 1e-31 lies far lower, so both are held at -80. Zero is held at -80. -0.5 gives 20
    // log10 0.5, about -6.0206.
    const std::vector<float> quiet { 0.0f, -0.5f, 1.0e-31f, 1.0e-7f, 1.0e-3f };
    const auto exact = applyToEach<TypeParam> (quiet, [] (TypeParam g) { return dspcore::gainToDecibels (g, -80.0f); });
    const auto fast = applyToEach<TypeParam> (quiet, [] (TypeParam g) { return dspcore::fastGainToDecibels (g, -80.0f); });
    // A negative gain reads as its magnitude.
    const std::vector<float> expected { -80.0f, -6.0206f, -80.0f, -80.0f, -60.0f };
    for (size_t i = 0; i < quiet.size(); ++i)
    {
        EXPECT_NEAR (exact[i], expected[i], 1.0e-3f) << quiet[i];
        EXPECT_NEAR (fast[i], expected[i], 1.0e-3f) << quiet[i];
    }
    // With no floor argument, a zero gain must land exactly on silenceDecibels.
    EXPECT_EQ (dspcore::gainToDecibels (0.0f), dspcore::silenceDecibels);
}

TYPED_TEST (Decibels, FastLogAndExpOfTwoInvertEachOther)
{
    // Sixteen values across forty decades with an absolute tolerance of 3e-6, covering large
    // positive and negative exponents.
    const auto inputs = logSpacedValues (1.0e-20f, 1.0e20f, 16, false);
    const auto log2 = applyToEach<TypeParam> (inputs, [] (TypeParam x) { return dspcore::fastLog2 (x); });
    for (size_t i = 0; i < inputs.size(); ++i)
        EXPECT_NEAR (log2[i], std::log2 ((double) inputs[i]), 3.0e-6) << inputs[i];

    std::vector<float> octaves;
    for (auto x = -60.0f; x < 60.0f; x += 0.37f)
        octaves.push_back (x);
    // fastExp2 is checked from -60 to 60 in steps of 0.37 with a relative tolerance of 2.5e-7, so
    // both tiny and huge results are measured in proportion.
    const auto exp2 = applyToEach<TypeParam> (octaves, [] (TypeParam x) { return dspcore::fastExp2 (x); });
    for (size_t i = 0; i < octaves.size(); ++i)
    {
        const auto reference = std::exp2 ((double) octaves[i]);
        EXPECT_NEAR (exp2[i], reference, reference * 2.5e-7) << octaves[i];
    }
}

// A mean square in dB: ten times its decade, in float rounded once and in
// double to double precision; no positive power, no finite level.
TEST (PowerToDecibels, IsTenTimesTheDecadeOfAMeanSquare)
{
    for (const auto power : { 1.0e-12, 3.7e-5, 0.25, 1.0, 10.0, 123456.0 })
    {
        const auto reference = 10.0 * std::log10 (power);
        // The 1e-15 absolute term covers power 1.0, where the reference is 0 dB and a purely
        // relative tolerance would be zero.
        EXPECT_NEAR (dspcore::powerToDecibels (power), reference, std::abs (reference) * 1.0e-15 + 1.0e-15) << power;
        // Compared exactly with the double formula applied to the float-rounded power and rounded
        // to float once. The float overload may lose nothing to float intermediates.
        EXPECT_EQ (dspcore::powerToDecibels ((float) power), (float) (10.0 * std::log10 ((double) (float) power))) << power;
    }
    // The level of a gain is that of its square.
    EXPECT_NEAR (dspcore::powerToDecibels (0.5 * 0.5), 20.0 * std::log10 (0.5), 1.0e-13);
    for (const auto silent : { 0.0, -1.0 })
    {
        // Zero and negative powers give minus infinity in both overloads, whereas gainToDecibels
        // holds such input at a floor.
        EXPECT_EQ (dspcore::powerToDecibels (silent), -std::numeric_limits<double>::infinity());
        EXPECT_EQ (dspcore::powerToDecibels ((float) silent), -std::numeric_limits<float>::infinity());
    }
}

// The double forms keep double precision and the same silence and floor.
TEST (DecibelsInDouble, ConvertBothWaysToDoublePrecision)
{
    for (const auto db : { -99.9, -37.25, -6.0, 0.0, 3.999843853973347, 48.5 })
    {
        const auto reference = std::pow (10.0, db / 20.0);
        EXPECT_NEAR (dspcore::decibelsToGain (db), reference, reference * 1.0e-15) << db;
        // The round trip through gain and back must return the decibels to within 1e-12.
        EXPECT_NEAR (dspcore::gainToDecibels (dspcore::decibelsToGain (db)), db, 1.0e-12) << db;
    }
    for (const auto silent : { -100.0, -150.0, -1.0e300 })
        EXPECT_EQ (dspcore::decibelsToGain (silent), 0.0) << silent;

    // Zero, negative and tiny gains: the magnitude, never below the floor asked for.
    EXPECT_EQ (dspcore::gainToDecibels (0.0), (double) dspcore::silenceDecibels);
    EXPECT_EQ (dspcore::gainToDecibels (0.0, -200.0), -200.0);
    // A gain of 1e-9 is -180 dB. With a floor of -200 it stays above and must equal the double
    // formula exactly. With -96 it is held at the floor.
    EXPECT_EQ (dspcore::gainToDecibels (1.0e-9, -200.0), 20.0 * std::log10 (1.0e-9));
    EXPECT_EQ (dspcore::gainToDecibels (1.0e-9, -96.0), -96.0);
    EXPECT_NEAR (dspcore::gainToDecibels (-0.5), 20.0 * std::log10 (0.5), 1.0e-14);
}

// The float form is the float formula, floored, the magnitude of a negative gain.
TEST (DecibelsInFloat, IsTwentyTimesTheFloatDecade)
{
    for (const auto gain : { 1.0e-6f, 0.001f, 0.3f, 0.7071f, 1.0f, 1.2589f, 3.98f, 1000.0f })
        EXPECT_EQ (dspcore::gainToDecibelsInFloat (gain, -200.0f), 20.0f * std::log10 (gain)) << gain;
    EXPECT_EQ (dspcore::gainToDecibelsInFloat (0.0f, -96.0f), -96.0f);
    EXPECT_EQ (dspcore::gainToDecibelsInFloat (1.0e-6f, -96.0f), -96.0f);
    // 0.5 is about -6 dB, below a floor of 0, so the floor is returned. -2.0 reads as 2.0, about
    // +6.02 dB, which stays above it.
    EXPECT_EQ (dspcore::gainToDecibelsInFloat (0.5f, 0.0f), 0.0f);
    EXPECT_EQ (dspcore::gainToDecibelsInFloat (-2.0f, 0.0f), 20.0f * std::log10 (2.0f));
    EXPECT_EQ (dspcore::gainToDecibelsInFloat (0.0f), dspcore::silenceDecibels);
}

// The power threshold decides "above the threshold" exactly as the logarithm does.
TEST (DecibelsThreshold, SmallestPowerAboveSplitsLikeTheDecibels)
{
    for (const auto thresholdDb : { -58.0f, -30.0f, -89.5f })
    {
        // The walk starts 20000 floats below the returned power and climbs 40000 floats. Within
        // that window, powerToDecibels(p) > thresholdDb must hold exactly for p at or above the
        // returned power, so it is the first float whose level is strictly above the threshold.
        const auto threshold = dspcore::smallestPowerAbove (thresholdDb);
        auto p = threshold;

        for (int step = 0; step < 20000; ++step)
            p = std::nextafter (p, 0.0f);

        for (int step = 0; step < 40000; ++step, p = std::nextafter (p, 1.0f))
            ASSERT_EQ (dspcore::powerToDecibels (p) > thresholdDb, p >= threshold) << thresholdDb << " dB at " << p;
    }
}
