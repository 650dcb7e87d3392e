/*
 * Checks and runs a random forest stored as flat tables: the trees are walked from their roots,
 * leaf values are summed over all trees, and the sum is clamped to a score. isWellFormed guards
 * every walk, because evaluation itself does no bounds checks. The self-test runs that check first
 * and then compares eight stored vectors with their expected scores. The status text reports the
 * result the caller passes in.
 */
#include "analysis/BreathForest.h"

#include <cmath>

namespace
{
bool isLeaf (const BreathForest& f, int32_t node) noexcept { return (f.feature[node] & BreathForest::leafFlag) != 0; }

// A run [root, end) passes when its last node is a leaf and every split has its left child as the
// next node and its right child further on but still inside the run; children only ever move
// forward, so each walk stops at a leaf of this tree.
bool isTreeWellFormed (const BreathForest& f, int32_t root, int32_t end) noexcept
{
    if (end <= root || ! isLeaf (f, end - 1))
        return false;

    for (auto node = root; node < end; ++node)
    {
        if (isLeaf (f, node))
            continue;
        const auto leftChild = root + f.left[node];
        const auto rightChild = root + f.right[node];
        // The feature index must be below numFeatures (22) so that features[] is read in range;
        // leaves are skipped above, so their flag value is never compared here.
        if (f.feature[node] >= f.numFeatures || leftChild != node + 1 || rightChild <= leftChild || rightChild >= end)
            return false;
    }
    return true;
}
} // namespace

bool BreathForest::isWellFormed() const noexcept
{
    if (roots == nullptr || feature == nullptr || value == nullptr || left == nullptr || right == nullptr
        || selfTestVectors == nullptr || expectedScores == nullptr || numTrees <= 0 || numNodes <= 0
        || numFeatures != BreathFeatures::count || roots[0] != 0)
        return false;

    for (int32_t t = 0; t < numTrees; ++t)
    {
        // Each tree ends where the next one starts, and the last tree ends at numNodes; runs above
        // 65536 nodes are refused because child offsets are uint16_t.
        const auto end = t + 1 < numTrees ? roots[t + 1] : numNodes;
        if (end > numNodes || end - roots[t] > 65536 || ! isTreeWellFormed (*this, roots[t], end))
            return false;
    }
    return true;
}

float evaluateBreathForest (const BreathForest& forest, const float* features) noexcept
{
    float sum = 0.0f;
    for (int32_t t = 0; t < forest.numTrees; ++t)
    {
        const auto root = forest.roots[t];
        auto node = root;
        while (! isLeaf (forest, node))
            node = root + (features[forest.feature[node]] <= forest.value[node] ? forest.left[node] : forest.right[node]);
        sum += forest.value[node];
    }

    // Negative sums become 0; NaN fails this test, and std::fmin would turn it into 1, so it is
    // returned unchanged.
    if (sum < 0.0f)
        return 0.0f;
    return std::isnan (sum) ? sum : std::fmin (1.0f, sum);
}

bool selfTestBreathForest (const BreathForest& forest) noexcept
{
    if (! forest.isWellFormed())
        return false;

    for (int i = 0; i < BreathForest::selfTestCount; ++i)
        if (! (std::abs (evaluateBreathForest (forest, forest.selfTestVectors[i]) - forest.expectedScores[i]) <= 1e-5f))
            return false;
    return true;
}

float evaluateBreathForest (const float* features) noexcept { return evaluateBreathForest (embeddedBreathForest(), features); }

bool selfTestBreathForest() noexcept { return selfTestBreathForest (embeddedBreathForest()); }

std::string breathModelStatusText (const BreathForest& forest, bool available)
{
    if (! available)
        return "Breath detection is unavailable because its model resource could not be loaded. "
               "The rest of Kestrel Dune will continue to work.";

    // Only the first 12 characters of the digest are shown.
    return "Embedded breath model v" + std::to_string (forest.version) + " verified (" + std::to_string (forest.numFeatures)
         + " features, source SHA-256 " + std::string (forest.digest).substr (0, 12) + "...).";
}
