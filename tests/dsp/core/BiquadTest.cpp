#include "LaneTestSupport.h"

#include "dsp/core/BiquadCascade.h"

#include <cmath>
#include <functional>

using dspcore::BiquadCoefficients;
namespace design = dspcore::biquadDesign;

namespace
{
// At 48 kHz, Nyquist is 24 kHz, which is why several cases probe 24000.0 Hz.
constexpr double rate = 48000.0;

// One magnitude check: make builds the design when the test runs, and the result at hz must lie
// within the absolute tolerance of expectedMagnitude.
struct ResponseCase
{
    const char* name;
    std::function<BiquadCoefficients()> make;
    double hz, expectedMagnitude, tolerance;
};

// The case's name becomes the test's suffix, so each name must be unique and a valid gtest
// identifier.
std::string caseName (const ::testing::TestParamInfo<ResponseCase>& info) { return info.param.name; }

// Lets gtest show a failing parameter by its name instead of dumping the struct's bytes,
// std::function included.
[[maybe_unused]] void PrintTo (const ResponseCase& c, std::ostream* os) { *os << c.name; }

// The responses of the designs as float sections run them: rounding the
// coefficients to float moves a low corner's response by up to about 1e-3 (a
// notch at 50 Hz keeps only about 33 dB of depth), so the cases sit where
// float is accurate.

void expectStable (const BiquadCoefficients& c)
{
    // Both poles inside the unit circle: |a2| < 1 and |a1| < 1 + a2.
    EXPECT_LT (std::abs (c.a2), 1.0f);
    // Second-order stability triangle for z^2 + a1 z + a2. For example, a2 = 0.5 allows only |a1|
    // < 1.5.
    EXPECT_LT (std::abs (c.a1), 1.0f + c.a2);
    for (const auto v : { c.b0, c.b1, c.b2 })
        EXPECT_TRUE (std::isfinite (v));
}

// Extreme settings (a corner held at 1 mHz or just below Nyquist, a Q of
// 1e-3, a very low corner with a low Q) put a pole within float rounding of
// the unit circle: finite and at worst on the circle.
void expectFiniteAndAtMostMarginal (const BiquadCoefficients& c)
{
    // Same triangle with its edges allowed, plus 1e-6 of slack on a1, because float rounding can
    // put a pole on the circle.
    EXPECT_LE (std::abs (c.a2), 1.0f);
    EXPECT_LE (std::abs (c.a1), 1.0f + c.a2 + 1.0e-6f);
    for (const auto v : { c.b0, c.b1, c.b2, c.a1, c.a2 })
        EXPECT_TRUE (std::isfinite (v));
}

// Builds all eight shapes at one setting. The gains sit at extremes: 0 for peak and low shelf, 1e6
// for the high shelf.
std::vector<BiquadCoefficients> everyShape (double r, double hz, double q)
{
    return { design::lowPass (r, hz, q),         design::highPass (r, hz, q),      design::bandPass (r, hz, q),
             design::notch (r, hz, q),           design::allPass (r, hz, q),       design::peak (r, hz, q, 0.0),
             design::lowShelf (r, hz, q, 0.0),   design::highShelf (r, hz, q, 1.0e6) };
}
} // namespace

class BiquadDesignResponse : public ::testing::TestWithParam<ResponseCase>
{
};

TEST_P (BiquadDesignResponse, HasTheMagnitudeItsShapeNames)
{
    const auto& c = GetParam();
    // Rounded first, so the magnitude is that of the coefficients a float section actually runs.
    const auto coefficients = c.make().roundedToFloat();
    EXPECT_NEAR (coefficients.magnitudeAt (c.hz, rate), c.expectedMagnitude, c.tolerance);
    expectStable (coefficients);
}

INSTANTIATE_TEST_SUITE_P (
    Shapes,
    BiquadDesignResponse,
    ::testing::Values (
        ResponseCase { "LowPassPassesDc", [] { return design::lowPass (rate, 1000.0, 0.707); }, 0.0, 1.0, 1.0e-5 },
        ResponseCase { "LowPassHasGainQAtCorner", [] { return design::lowPass (rate, 1000.0, 2.0); }, 1000.0, 2.0, 1.0e-4 },
        ResponseCase { "LowPassStopsNyquist", [] { return design::lowPass (rate, 1000.0, 0.707); }, 24000.0, 0.0, 1.0e-6 },
        ResponseCase { "HighPassStopsDc", [] { return design::highPass (rate, 100.0, 0.707); }, 0.0, 0.0, 1.0e-6 },
        ResponseCase { "HighPassHasGainQAtCorner", [] { return design::highPass (rate, 100.0, 0.5); }, 100.0, 0.5, 1.0e-4 },
        ResponseCase { "HighPassPassesNyquist", [] { return design::highPass (rate, 100.0, 0.707); }, 24000.0, 1.0, 1.0e-5 },
        ResponseCase { "BandPassIsUnityAtCentre", [] { return design::bandPass (rate, 5000.0, 3.0); }, 5000.0, 1.0, 1.0e-4 },
        ResponseCase { "BandPassStopsDc", [] { return design::bandPass (rate, 5000.0, 3.0); }, 0.0, 0.0, 1.0e-6 },
        ResponseCase { "NotchRemovesCentre", [] { return design::notch (rate, 1000.0, 10.0); }, 1000.0, 0.0, 1.0e-3 },
        ResponseCase { "NotchPassesDc", [] { return design::notch (rate, 1000.0, 10.0); }, 0.0, 1.0, 1.0e-4 },
        ResponseCase { "AllPassIsFlatAtCentre", [] { return design::allPass (rate, 700.0, 0.9); }, 700.0, 1.0, 1.0e-5 },
        ResponseCase { "AllPassIsFlatAbove", [] { return design::allPass (rate, 700.0, 0.9); }, 9000.0, 1.0, 1.0e-5 },
        ResponseCase { "PeakBoostsCentre", [] { return design::peak (rate, 3000.0, 1.5, 4.0); }, 3000.0, 4.0, 1.0e-4 },
        ResponseCase { "PeakCutsCentre", [] { return design::peak (rate, 3000.0, 1.5, 0.25); }, 3000.0, 0.25, 1.0e-5 },
        ResponseCase { "PeakLeavesDc", [] { return design::peak (rate, 3000.0, 1.5, 4.0); }, 0.0, 1.0, 1.0e-5 },
        ResponseCase { "LowShelfLiftsDc", [] { return design::lowShelf (rate, 200.0, 0.707, 2.0); }, 0.0, 2.0, 1.0e-3 },
        ResponseCase { "LowShelfIsHalfwayAtCorner", [] { return design::lowShelf (rate, 200.0, 0.707, 4.0); }, 200.0, 2.0, 1.0e-3 },
        ResponseCase { "LowShelfLeavesNyquist", [] { return design::lowShelf (rate, 200.0, 0.707, 2.0); }, 24000.0, 1.0, 1.0e-4 },
        ResponseCase { "HighShelfCutsNyquist", [] { return design::highShelf (rate, 8000.0, 0.707, 0.5); }, 24000.0, 0.5, 1.0e-4 },
        ResponseCase { "HighShelfLeavesDc", [] { return design::highShelf (rate, 8000.0, 0.707, 0.5); }, 0.0, 1.0, 1.0e-5 }),
    caseName);

// Every shape across corners up to 1 MHz, Qs from 0.1 to 100, and a zero sample rate.
TEST (BiquadDesign, OutOfRangeSettingsStillGiveStableFilters)
{
    // Corners at or past Nyquist, a zero or huge gain and no sample rate:
    // automation and odd host rates must never blow up.
    for (const auto hz : { 10.0, 23999.0, 24000.0, 1.0e6 })
        for (const auto q : { 0.1, 0.707, 100.0 })
            for (const auto r : { 0.0, rate })
            {
                SCOPED_TRACE (testing::Message() << hz << " Hz, Q " << q << ", rate " << r);
                for (const auto& c : everyShape (r, hz, q))
                {
                    // The double design must be strictly stable, while its float rounding need
                    // only stay finite and at most marginal.
                    expectStable (c);
                    expectFiniteAndAtMostMarginal (c.roundedToFloat());
                }
            }
    // Negative, zero and tiny corners and Qs only have to stay finite and at most marginal, even
    // in double.
    for (const auto hz : { -10.0, 0.0, 1.0e-9 })
        for (const auto q : { -1.0, 0.0, 1.0e-6, 0.707 })
        {
            SCOPED_TRACE (testing::Message() << hz << " Hz, Q " << q);
            for (const auto& c : everyShape (rate, hz, q))
                expectFiniteAndAtMostMarginal (c.roundedToFloat());
        }
    // The identity design must be exactly unity at any frequency.
    EXPECT_EQ (design::identity().magnitudeAt (1234.0, rate), 1.0);
}

template <typename T>
class BiquadCascade : public ::testing::Test
{
};
TYPED_TEST_SUITE (BiquadCascade, SampleTypes, SampleTypeNames);

namespace
{
// Four different filters, one per lane where the sample type has lanes.
const BiquadCoefficients laneDesigns[4] = { design::lowPass (rate, 800.0, 0.707), design::highPass (rate, 120.0, 1.2),
                                            design::peak (rate, 2500.0, 2.0, 3.0), design::bandPass (rate, 6000.0, 4.0) };

// The same recursion in double, direct form I: the reference the float form must track.
std::vector<double> referenceResponse (const BiquadCoefficients& c, const std::vector<float>& input)
{
    std::vector<double> out;
    // x1, x2 hold the last two inputs and y1, y2 the last two outputs.
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (const auto x : input)
    {
        const auto y = c.b0 * (double) x + c.b1 * x1 + c.b2 * x2 - c.a1 * y1 - c.a2 * y2;
        // Shifted only after y is computed, so the recursion uses the previous samples.
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        out.push_back (y);
    }
    return out;
}

std::vector<float> testSignal()
{
    std::vector<float> signal;
    // An impulse first, then two sines: 0.05 rad per sample is about 382 Hz and 1.3 rad about 9.9
    // kHz at 48 kHz.
    for (int i = 0; i < 2000; ++i)
        signal.push_back (i == 0 ? 1.0f : 0.3f * (float) std::sin (i * 0.05) + 0.2f * (float) std::sin (i * 1.3));
    return signal;
}
} // namespace

TYPED_TEST (BiquadCascade, EachLaneRunsItsOwnFilter)
{
    using T = TypeParam;
    dspcore::BiquadSection<T> section;
    // A float sample has a single lane, so it gets only the first design; other types get one
    // design per lane.
    if constexpr (std::is_same_v<T, float>)
        section.setCoefficients (laneDesigns[0]);
    else
        for (int lane = 0; lane < 4; ++lane)
            section.setLaneCoefficients (lane, laneDesigns[lane]);

    const auto input = testSignal();
    std::vector<std::vector<float>> outputs ((size_t) Lanes<T>::count);
    for (size_t i = 0; i < input.size(); ++i)
    {
        // Lane k sees the input scaled by k + 1, so a lane that mixed in
        // another's input or state would show.
        float group[4] = { input[i], 2.0f * input[i], 3.0f * input[i], 4.0f * input[i] };
        const auto y = section.processSample (Lanes<T>::make (group));
        for (int lane = 0; lane < Lanes<T>::count; ++lane)
            outputs[(size_t) lane].push_back (Lanes<T>::get (y, lane));
    }

    for (int lane = 0; lane < Lanes<T>::count; ++lane)
    {
        const auto reference = referenceResponse (laneDesigns[lane], input);
        for (size_t i = 0; i < input.size(); ++i)
            ASSERT_NEAR (outputs[(size_t) lane][i], (lane + 1) * reference[i], 2.0e-5 * (lane + 1)) << "lane " << lane << " sample " << i;
    }
}

TYPED_TEST (BiquadCascade, RunsItsActiveSectionsInSeries)
{
    using T = TypeParam;
    dspcore::BiquadCascade<T, 3> cascade;
    dspcore::BiquadSection<T> first, second;
    cascade.section (0).setCoefficients (laneDesigns[0]);
    cascade.section (1).setCoefficients (laneDesigns[2]);
    cascade.section (2).setCoefficients (laneDesigns[3]);
    first.setCoefficients (laneDesigns[0]);
    second.setCoefficients (laneDesigns[2]);
    // Only the first two sections run, so the band-pass in section 2 must have no effect. The
    // comparison is exact, so the cascade must do the same arithmetic in the same order as two
    // separate sections in series.
    cascade.setActiveSections (2);

    for (const auto x : testSignal())
    {
        const auto expected = second.processSample (first.processSample (T (x)));
        const auto y = cascade.processSample (T (x));
        for (int lane = 0; lane < Lanes<T>::count; ++lane)
            ASSERT_EQ (Lanes<T>::get (y, lane), Lanes<T>::get (expected, lane));
    }

    // With no active sections, the cascade passes the input through unchanged.
    cascade.setActiveSections (0);
    EXPECT_EQ (Lanes<T>::get (cascade.processSample (T (0.25f)), 0), 0.25f);
    // An active count above the section count is clamped to 3.
    cascade.setActiveSections (99);
    EXPECT_EQ (cascade.getActiveSections(), 3);
}

TYPED_TEST (BiquadCascade, FlushClearsOnlyTinyOrBrokenState)
{
    using T = TypeParam;
    dspcore::BiquadSection<T> section;
    section.setCoefficients (design::lowPass (rate, 1000.0, 0.707));
    // 5e-16 is flushed while -2e-15 survives, so the flush threshold lies between those
    // magnitudes.
    section.s1 = T (5.0e-16f);
    section.s2 = T (-2.0e-15f);
    section.flushTinyState();
    EXPECT_EQ (Lanes<T>::get (section.s1, 0), 0.0f);
    EXPECT_EQ (Lanes<T>::get (section.s2, 0), -2.0e-15f);

    // A NaN state is reset to zero as well.
    section.s1 = T (std::nanf (""));
    section.flushTinyState();
    EXPECT_EQ (Lanes<T>::get (section.s1, 0), 0.0f);

    // A decaying tail ends in exact zeros rather than denormals.
    section.reset();
    section.processSample (T (1.0f));
    // One impulse, then 400 blocks of 64 zero samples (25 600 samples), flushing after each block;
    // the tail must reach exact zeros.
    for (int block = 0; block < 400; ++block)
    {
        for (int i = 0; i < 64; ++i)
            section.processSample (T (0.0f));
        section.flushTinyState();
    }
    EXPECT_EQ (Lanes<T>::get (section.s1, 0), 0.0f);
    EXPECT_EQ (Lanes<T>::get (section.s2, 0), 0.0f);
    EXPECT_EQ (Lanes<T>::get (section.processSample (T (0.0f)), 0), 0.0f);
}

TEST (BiquadCascadeDouble, TwoChannelsInDoubleKeepALowCornerExact)
{
    // A 20 Hz high-pass in double lanes, each channel its own input: it must
    // match the double reference to double rounding, where a float section
    // would be off by far more.
    const auto c = design::highPass (rate, 20.0, 0.707);
    // Each channel takes its own input: the right one is -0.5 times the left, so by linearity its
    // output is -0.5 times the reference.
    dspcore::BiquadSection<dspcore::Double2> section;
    section.setCoefficients (c);
    const auto input = testSignal();
    std::vector<float> left, right;
    for (const auto x : input)
    {
        const auto y = section.processSample (dspcore::Double2 (x, -0.5 * x));
        left.push_back ((float) y.get (0));
        right.push_back ((float) y.get (1));
    }
    std::vector<double> reference;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (const auto x : input)
    {
        const auto y = c.b0 * x + c.b1 * x1 + c.b2 * x2 - c.a1 * y1 - c.a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        reference.push_back (y);
    }
    for (size_t i = 0; i < input.size(); ++i)
    {
        // The 1e-6 tolerance covers only the cast of the output to float.
        ASSERT_NEAR (left[i], reference[i], 1.0e-6) << i;
        ASSERT_NEAR (right[i], -0.5 * reference[i], 1.0e-6) << i;
    }

    // The flush works per lane: the tiny value in lane 0 is cleared and lane 1's 0.5 is kept.
    section.s1 = dspcore::Double2 (1.0e-16, 0.5);
    section.flushTinyState();
    EXPECT_EQ (section.s1.get (0), 0.0);
    EXPECT_EQ (section.s1.get (1), 0.5);
}
