/*
 * Checks evaluateBreathForest, which adds one leaf from each tree of a flat-array forest and
 * clamps the sum to 0..1, keeping NaN. It also checks selfTestBreathForest, which refuses a forest
 * whose structure or stored scores disagree, and the status text that follows. SmallForest holds a
 * two-tree forest in arrays, and view() points a BreathForest at them, so the arrays must outlive
 * the view. The shipped forest is checked for its table size and for reproducing its stored scores
 * exactly.
 */
#include "analysis/BreathForest.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

namespace breathforesttest
{
namespace
{
// Every comparison with NaN is false, so a NaN fails the less-or-equal test.
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

// Two trees. Tree 0: x0 <= 0.5 ? 0.25 : (x1 <= 1 ? 0.5 : 0.75). Tree 1: a lone leaf.
struct SmallForest
{
    // Indexed by node. Feature 255 marks a leaf whose value is its score; any other feature makes
    // value that split's threshold. Tree 1 is the lone leaf at node 5.
    std::array<int32_t, 2> roots { 0, 5 };
    std::array<uint8_t, 6> feature { 0, 255, 1, 255, 255, 255 };
    std::array<float, 6> value { 0.5f, 0.25f, 1.0f, 0.5f, 0.75f, 0.125f };
    std::array<uint16_t, 6> left { 1, 0, 3, 0, 0, 0 };
    std::array<uint16_t, 6> right { 2, 0, 4, 0, 0, 0 };
    // Eight self-test inputs of full feature length; only the first two features are set and the
    // rest stay 0.
    float vectors[8][BreathFeatures::count] {};
    std::array<float, 8> expected {};

    SmallForest()
    {
        // Traced: {0.5, 9} goes left on 0.5 <= 0.5 to 0.25, and adding 0.125 gives 0.375. {NaN, 0}
        // goes right, then left on 0 <= 1 to 0.5, giving 0.625. {-3, NaN} goes left, so its NaN is
        // never compared.
        const float inputs[8][2] = { { 0.5f, 9 }, { 0.6f, 1 }, { 0.6f, 2 }, { notANumber, 0 }, { notANumber, notANumber }, { -3, notANumber }, { 1, 1.0001f }, { 0, 0 } };
        const float scores[8] = { 0.375f, 0.625f, 0.875f, 0.625f, 0.875f, 0.375f, 0.875f, 0.375f };
        for (int i = 0; i < 8; ++i)
        {
            vectors[i][0] = inputs[i][0];
            vectors[i][1] = inputs[i][1];
            expected[static_cast<size_t> (i)] = scores[i];
        }
    }

    // Holds pointers into this object's arrays, so the view must not outlive the SmallForest.
    BreathForest view() const
    {
        BreathForest f;
        f.roots = roots.data();
        f.numTrees = 2;
        f.feature = feature.data();
        f.value = value.data();
        f.left = left.data();
        f.right = right.data();
        f.numNodes = 6;
        f.version = 2;
        f.numFeatures = BreathFeatures::count;
        // 64 hex characters, the same length as the shipped digest.
        f.digest = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
        f.selfTestVectors = vectors;
        f.expectedScores = expected.data();
        return f;
    }
};
} // namespace

TEST (BreathForestEvaluation, walksEachTreeWithLessOrEqualLeftAndNotANumberRight)
{
    const SmallForest forest;
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (evaluateBreathForest (forest.view(), forest.vectors[i]), forest.expected[static_cast<size_t> (i)]) << "vector " << i;
}

TEST (BreathForestEvaluation, sumIsClampedToZeroToOneAndNotANumberKept)
{
    // With {1, 2}, tree 0 reaches 0.75. Adding 0.9 gives 1.65, clamped to 1; adding -2 gives
    // -1.25, clamped to 0; adding 0.25 gives exactly 1.
    const struct { float loneLeaf; float expected; } cases[] = { { 0.9f, 1.0f }, { -2.0f, 0.0f }, { 0.25f, 1.0f } };
    const float high[BreathFeatures::count] = { 1.0f, 2.0f };
    for (const auto& c : cases)
    {
        SmallForest forest;
        forest.value[5] = c.loneLeaf;
        EXPECT_EQ (evaluateBreathForest (forest.view(), high), c.expected) << "lone leaf " << c.loneLeaf;
    }

    SmallForest forest;
    // A NaN leaf passes through the clamp unchanged.
    forest.value[5] = notANumber;
    EXPECT_TRUE (std::isnan (evaluateBreathForest (forest.view(), high)));
}

TEST (BreathForestSelfTest, passesOnItsOwnVectorsWithinTolerance)
{
    SmallForest forest;
    EXPECT_TRUE (selfTestBreathForest (forest.view()));
    // 0.9e-5 off still passes, and 2e-5 off fails below, so the tolerance lies between the two.
    forest.expected[7] += 0.9e-5f;
    EXPECT_TRUE (selfTestBreathForest (forest.view()));
}

TEST (BreathForestSelfTest, anyCorruptionFailsAndReportsTheModelUnavailable)
{
    // Besides drift in leaf values or expected scores, the self-test refuses: a feature index of
    // 22 or more, a left child that is not the next node, a right child outside its own tree, and
    // a root beyond the node count. Turning the root split into a leaf is refused as well.
    const struct { const char* name; void (*corrupt) (SmallForest&); } cases[] = {
        { "leaf value off", [] (SmallForest& f) { f.value[1] += 2e-5f; } },
        { "expected score off", [] (SmallForest& f) { f.expected[3] -= 2e-5f; } },
        { "feature out of range", [] (SmallForest& f) { f.feature[2] = 22; } },
        { "split turned leaf", [] (SmallForest& f) { f.feature[0] = 255; } },
        { "right child outside tree", [] (SmallForest& f) { f.right[2] = 5; } },
        { "left child not next", [] (SmallForest& f) { f.left[0] = 2; } },
        { "root outside nodes", [] (SmallForest& f) { f.roots[1] = 6; } },
    };
    for (const auto& c : cases)
    {
        SmallForest forest;
        c.corrupt (forest);
        const auto view = forest.view();
        EXPECT_FALSE (selfTestBreathForest (view)) << c.name;
    }

    auto empty = SmallForest().view();
    // A forest with no trees fails, and the unavailable status text is reported.
    empty.numTrees = 0;
    EXPECT_FALSE (selfTestBreathForest (empty));
    EXPECT_EQ (breathModelStatusText (empty, false),
               "Breath detection is unavailable because its model resource could not be loaded. "
               "The rest of Kestrel Dune will continue to work.");
}

TEST (BreathForestSelfTest, statusLineNamesVersionFeaturesAndDigestPrefix)
{
    const SmallForest forest;
    // The status gives the version, the feature count, and the first 12 digest characters followed
    // by three dots.
    EXPECT_EQ (breathModelStatusText (forest.view(), true),
               "Embedded breath model v2 verified (22 features, source SHA-256 0123456789ab...).");
}

TEST (BreathForestSelfTest, shippedForestHasTheTableLayoutAndPassesItsSelfTest)
{
    const auto& forest = embeddedBreathForest();
    EXPECT_EQ (forest.numTrees, 300);
    EXPECT_EQ (forest.version, 2);
    EXPECT_EQ (std::string (forest.digest).size(), 64u);
    EXPECT_TRUE (selfTestBreathForest());
    // rfind at position 0 checks only that the status begins with this prefix.
    EXPECT_EQ (breathModelStatusText (forest, true).rfind ("Embedded breath model v2 verified (22 features, source SHA-256 ", 0), 0u);

    // The stored expectations are exactly what this build computes.
    for (int i = 0; i < BreathForest::selfTestCount; ++i)
        EXPECT_EQ (evaluateBreathForest (forest.selfTestVectors[i]), forest.expectedScores[i]);
}
} // namespace breathforesttest
