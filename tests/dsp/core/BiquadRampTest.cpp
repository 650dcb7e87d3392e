#include "LaneTestSupport.h"

#include "dsp/core/BiquadRamp.h"

#include <cmath>

namespace biquadramptest
{
namespace design = dspcore::biquadDesign;
constexpr double rate = 48000.0;

template <typename Sample>
dspcore::BiquadSection<Sample> sectionOf (const dspcore::BiquadCoefficients& c)
{
    dspcore::BiquadSection<Sample> section;
    section.setCoefficients (c);
    return section;
}

template <typename Sample>
class BiquadCoefficientRampTest : public ::testing::Test
{
};

TYPED_TEST_SUITE (BiquadCoefficientRampTest, SampleTypes, SampleTypeNames);

// Each step moves every coefficient by the same share of the way; the states
// are left alone, and finish() lands exactly on the target whatever the steps
// gathered in rounding.
TYPED_TEST (BiquadCoefficientRampTest, SlidesInEqualStepsAndEndsExactlyOnTheTarget)
{
    using Sample = TypeParam;
    const auto from = design::lowPass (rate, 2000.0, 0.7071);
    const auto to = design::peak (rate, 900.0, 2.0, 4.0);
    auto section = sectionOf<Sample> (from);
    const auto target = sectionOf<Sample> (to);
    section.s1 = Sample (0.25f);
    section.s2 = Sample (-0.125f);

    constexpr int length = 32;
    dspcore::BiquadCoefficientRamp<Sample> ramp;
    ramp.start (section, target, length);

    const auto near = [] (Sample value, double expected, int step)
    {
        for (int lane = 0; lane < Lanes<Sample>::count; ++lane)
            EXPECT_NEAR (Lanes<Sample>::get (value, lane), expected, 1.0e-5) << "step " << step;
    };

    for (int k = 1; k < length; ++k)
    {
        ramp.step (section);
        const auto share = (double) k / length;
        near (section.b0, from.b0 + (to.b0 - from.b0) * share, k);
        near (section.b1, from.b1 + (to.b1 - from.b1) * share, k);
        near (section.b2, from.b2 + (to.b2 - from.b2) * share, k);
        near (section.a1, from.a1 + (to.a1 - from.a1) * share, k);
        near (section.a2, from.a2 + (to.a2 - from.a2) * share, k);
    }

    ramp.finish (section);
    for (int lane = 0; lane < Lanes<Sample>::count; ++lane)
    {
        EXPECT_EQ (Lanes<Sample>::get (section.b0, lane), (float) to.b0);
        EXPECT_EQ (Lanes<Sample>::get (section.a1, lane), (float) to.a1);
        EXPECT_EQ (Lanes<Sample>::get (section.a2, lane), (float) to.a2);
        EXPECT_EQ (Lanes<Sample>::get (section.s1, lane), 0.25f);
        EXPECT_EQ (Lanes<Sample>::get (section.s2, lane), -0.125f);
    }
}

// A low-pass swept from 20 kHz to 2 kHz in 25 ms over a 3 kHz tone, redesigned
// every 32 samples: sliding between the designs follows a sweep redesigned at
// every sample closely, while holding each design for its stretch departs
// from it by steps several times larger.
TEST (BiquadCoefficientRamp, FollowsASweepAsIfRedesignedAtEverySample)
{
    using dspcore::Double2;
    constexpr int stretch = 32;
    constexpr int sweep = 1200; // 25 ms
    const auto cutoffAt = [] (int i) { return 20000.0 * std::pow (0.1, std::min (1.0, (double) i / sweep)); };

    dspcore::BiquadSection<Double2> perSample, held, ramped;
    for (auto* s : { &perSample, &held, &ramped })
        s->setCoefficients (design::lowPass (rate, cutoffAt (0), 0.7071));

    dspcore::BiquadCoefficientRamp<Double2> ramp;
    double heldError = 0.0, rampedError = 0.0;

    for (int start = 0; start < sweep + 600; start += stretch)
    {
        const auto next = design::lowPass (rate, cutoffAt (start + stretch), 0.7071);
        held.setCoefficients (next);
        ramp.start (ramped, sectionOf<Double2> (next), stretch);

        for (int i = start; i < start + stretch; ++i)
        {
            const Double2 x (0.25 * std::sin (2.0 * 3.14159265358979 * 3000.0 * i / rate));
            perSample.setCoefficients (design::lowPass (rate, cutoffAt (i), 0.7071));
            const auto reference = perSample.processSample (x).get (0);
            heldError = std::max (heldError, std::abs (held.processSample (x).get (0) - reference));
            rampedError = std::max (rampedError, std::abs (ramped.processSample (x).get (0) - reference));
            ramp.step (ramped);
        }

        ramp.finish (ramped);
    }

    EXPECT_LT (rampedError, heldError / 4.0) << "held " << heldError << ", ramped " << rampedError;
}
} // namespace biquadramptest
