#include "dsp/core/SampleGuards.h"
#include "dsp/core/SumOfSquares.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

// Every length around the four-sample step, so both the vector part and the
// tail are checked against a plain double sum; a bad sample anywhere,
// tail included, makes the sum non-finite.
TEST (SumOfSquares, MatchesAPlainSumAtEveryLength)
{
    std::vector<float> data (11);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = 0.3f * (float) i - 1.1f;

    for (int n : { 0, 1, 3, 4, 5, 7, 8, 11 })
    {
        double expected = 0.0;
        for (int i = 0; i < n; ++i)
            expected += (double) data[(size_t) i] * data[(size_t) i];

        EXPECT_NEAR (dspcore::sumOfSquares (data.data(), n), expected, 1.0e-12) << n;

        if (n > 0)
        {
            auto bad = data;
            bad[(size_t) n - 1] = std::numeric_limits<float>::quiet_NaN();
            EXPECT_FALSE (std::isfinite (dspcore::sumOfSquares (bad.data(), n))) << n;
        }
    }
}

TEST (GuardSamples, ClearsBrokenAndTinySamplesAndHoldsTheRestAtEveryPosition)
{
    // Each awkward value at every position of an 11-sample block, so the
    // four-sample groups and the tail are both checked.
    const auto inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        float in, expected;
    };
    const Case cases[] = { { 0.5f, 0.5f },   { -0.5f, -0.5f }, { 7.0f, 2.0f },     { -7.0f, -2.0f },
                           { inf, 0.0f },    { -inf, 0.0f },   { std::nanf (""), 0.0f },
                           { 1.0e-30f, 0.0f }, { -1.0e-30f, 0.0f }, { 1.0e-20f, 1.0e-20f } };
    for (const auto c : cases)
        for (int position = 0; position < 11; ++position)
        {
            std::vector<float> block (11, 0.25f);
            block[(size_t) position] = c.in;
            dspcore::guardSamples (block.data(), 11, 2.0f, 1.0e-25f);
            EXPECT_EQ (block[(size_t) position], c.expected) << c.in << " at " << position;
            EXPECT_EQ (block[(size_t) (position + 1) % 11], 0.25f);
        }

    // An infinite limit holds nothing but still clears what is not finite.
    float open[5] = { 1.0e30f, -3.0e38f, inf, 0.0f, 5.0f };
    dspcore::guardSamples (open, 5, inf);
    EXPECT_EQ (open[0], 1.0e30f);
    EXPECT_EQ (open[1], -3.0e38f);
    EXPECT_EQ (open[2], 0.0f);
    EXPECT_EQ (open[4], 5.0f);
}
