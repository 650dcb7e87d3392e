#include "LaneTestSupport.h"

#include "dsp/core/Tanh.h"

#include <cmath>

template <typename T>
class Tanh : public ::testing::Test
{
};
TYPED_TEST_SUITE (Tanh, SampleTypes, SampleTypeNames);

TYPED_TEST (Tanh, FastFormStaysWithinFourTenthsOfAMillionthOverTheWholeRange)
{
    // From silence to far into saturation, both signs: shapers see all of it.
    const auto inputs = logSpacedValues (1.0e-30f, 1.0e4f, 64, true);
    const auto fast = applyToEach<TypeParam> (inputs, [] (TypeParam x) { return dspcore::fastTanh (x); });
    const auto exact = applyToEach<TypeParam> (inputs, [] (TypeParam x) { return dspcore::exactTanh (x); });
    double worst = 0.0;
    for (size_t i = 0; i < inputs.size(); ++i)
    {
        const auto reference = std::tanh ((double) inputs[i]);
        worst = std::max (worst, std::abs (fast[i] - reference) / std::abs (reference));
        EXPECT_EQ (exact[i], (float) reference) << inputs[i];
    }
    EXPECT_LE (worst, 4.0e-7);
}

TYPED_TEST (Tanh, ZeroSaturationAndNanBehave)
{
    const std::vector<float> inputs { 0.0f, 1.0e6f, -1.0e6f, std::nanf ("") };
    const auto fast = applyToEach<TypeParam> (inputs, [] (TypeParam x) { return dspcore::fastTanh (x); });
    EXPECT_EQ (fast[0], 0.0f);
    EXPECT_FLOAT_EQ (fast[1], 1.0f);
    EXPECT_FLOAT_EQ (fast[2], -1.0f);
    EXPECT_TRUE (std::isnan (fast[3]));
}

TEST (TanhBlock, GivesTheScalarResultWhereverAValueSits)
{
    // A value's tanh must not depend on whether it lands in a group of four
    // or in the tail, or a shaper's output would depend on the block size.
    const float pattern[] = { 0.3f, -2.0f, 7.5f, -0.01f, 1.0e-5f, 0.8f, -12.0f, 4.0f, 0.0f, -0.6f, std::nanf ("") };
    for (int length = 0; length <= 11; ++length)
    {
        float values[11];
        std::copy (pattern, pattern + 11, values);
        dspcore::fastTanhBlock (values, length, 0.5f);
        for (int i = 0; i < 11; ++i)
        {
            const auto expected = i < length ? dspcore::fastTanh (pattern[i]) * 0.5f : pattern[i];
            if (std::isnan (expected))
                EXPECT_TRUE (std::isnan (values[i]));
            else
                EXPECT_EQ (values[i], expected) << "length " << length << " index " << i;
        }
    }
}
