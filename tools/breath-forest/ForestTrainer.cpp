/*
 * Trains a random forest of binary decision trees over stored feature rows and 0/1 labels, and
 * flattens it into shared tables. Each tree draws a sample of rows with replacement from its own
 * seeded generator. It splits recursively on the best Gini split among five randomly ordered
 * features and stores its nodes in preorder. A feature value of 255 marks a leaf, and in that case
 * value holds the leaf's vote instead of a threshold. train grows the trees on worker threads,
 * then joins them in tree order and records where each tree starts in roots.
 */
#include "ForestTrainer.h"

#include <algorithm>
#include <numeric>
#include <random>
#include <thread>

ForestTrainer::ForestTrainer (std::vector<Features> features, std::vector<uint8_t> labels, unsigned seedToUse)
    : x (std::move (features)), y (std::move (labels)), seed (seedToUse)
{
}

// One tree being grown: its own random source and its nodes, offsets from node 0.
struct ForestTrainer::Tree
{
    const ForestTrainer& trainer;
    const Settings& settings;
    std::mt19937 rng;
    Tables tables;

    void addLeaf (const std::vector<int>& rows, float leafValue)
    {
        // A leaf votes leafValue only on a strict majority of breath rows. With 2 of 4 positive
        // the vote is 0.
        const auto breaths = std::count_if (rows.begin(), rows.end(), [this] (int r) { return trainer.y[static_cast<size_t> (r)] != 0; });
        tables.feature.push_back (255);
        tables.value.push_back (2 * breaths > static_cast<long> (rows.size()) ? leafValue : 0.0f);
        tables.left.push_back (0);
        tables.right.push_back (0);
    }

    void grow (std::vector<int> rows, float leafValue, int depth)
    {
        int feature = 0;
        float threshold = 0.0f;
        // Stops at depth 40, below twice the minimum leaf size, or when no split is allowed. Each
        // of these cases produces a leaf.
        if (depth >= 40 || static_cast<int> (rows.size()) < 2 * settings.minLeaf || ! findSplit (rows, feature, threshold))
            return addLeaf (rows, leafValue);

        const auto node = tables.feature.size();
        tables.feature.push_back (static_cast<uint8_t> (feature));
        tables.value.push_back (threshold);
        // In preorder the left child always comes right after its parent. The right index is
        // patched once the whole left subtree has been emitted.
        tables.left.push_back (static_cast<uint16_t> (node + 1));
        tables.right.push_back (0);

        std::vector<int> lower, upper;
        for (auto r : rows)
            (trainer.x[static_cast<size_t> (r)][static_cast<size_t> (feature)] <= threshold ? lower : upper).push_back (r);
        // Releases this node's row list before recursing, so deep recursion does not hold every
        // level's rows.
        rows = {};
        grow (std::move (lower), leafValue, depth + 1);
        tables.right[node] = static_cast<uint16_t> (tables.feature.size());
        grow (std::move (upper), leafValue, depth + 1);
    }

    bool findSplit (const std::vector<int>& rows, int& bestFeature, float& bestThreshold)
    {
        const auto total = static_cast<double> (rows.size());
        double positives = 0;
        for (auto r : rows)
            positives += trainer.y[static_cast<size_t> (r)];
        // A pure set cannot be split. Returning false makes grow emit a leaf.
        if (positives == 0 || positives == total)
            return false;

        std::array<int, BreathFeatures::count> order {};
        std::iota (order.begin(), order.end(), 0);
        std::shuffle (order.begin(), order.end(), rng);

        const auto minLeaf = static_cast<double> (settings.minLeaf);
        auto bestImpurity = 1e30;
        std::vector<std::pair<float, uint8_t>> column (rows.size());
        // Only the first five shuffled features are tried. The rng draw makes each node's choice
        // different but repeatable for a given tree seed.
        for (int k = 0; k < 5; ++k) // about the square root of 22 features per split
        {
            const auto f = static_cast<size_t> (order[static_cast<size_t> (k)]);
            for (size_t i = 0; i < rows.size(); ++i)
                column[i] = { trainer.x[static_cast<size_t> (rows[i])][f], trainer.y[static_cast<size_t> (rows[i])] };
            std::sort (column.begin(), column.end());

            double leftCount = 0, leftPositives = 0;
            for (size_t i = 0; i + 1 < column.size(); ++i)
            {
                leftCount += 1;
                leftPositives += column[i].second;
                // A cut is allowed only between distinct values, and only when both sides keep at
                // least minLeaf rows.
                if (! (column[i].first < column[i + 1].first) || leftCount < minLeaf || total - leftCount < minLeaf)
                    continue;
                const auto rightCount = total - leftCount, rightPositives = positives - leftPositives;
                // Equals 2p(n−p)/n, the Gini impurity weighted by the side's count. For n = 4 and
                // p = 2 it gives 4 − 1 − 1 = 2, and a pure side gives 0.
                const auto gini = [] (double n, double p) { return n - p * p / n - (n - p) * (n - p) / n; };
                const auto impurity = gini (leftCount, leftPositives) + gini (rightCount, rightPositives);
                // With the strict comparison, the first cut with the lowest impurity is kept.
                if (impurity < bestImpurity)
                {
                    auto threshold = column[i].first + 0.5f * (column[i + 1].first - column[i].first);
                    // If rounding puts the midpoint on the upper value, the lower value is used
                    // instead. The `<=` test in grow then still sends column[i] left and
                    // column[i+1] right.
                    if (! (threshold < column[i + 1].first))
                        threshold = column[i].first;
                    bestImpurity = impurity;
                    bestFeature = static_cast<int> (f);
                    bestThreshold = threshold;
                }
            }
        }
        // True only if at least one cut passed the checks above.
        return bestImpurity < 1e30;
    }
};

ForestTrainer::Tables ForestTrainer::growTree (unsigned treeSeed, const Settings& settings) const
{
    Tree tree { *this, settings, std::mt19937 (treeSeed), {} };
    // A sampleSize of 0 or less means a draw as large as the whole data set. Rows are drawn
    // uniformly with replacement, so duplicates are expected.
    const auto n = settings.sampleSize > 0 ? settings.sampleSize : static_cast<int> (x.size());
    std::uniform_int_distribution<int> pick (0, static_cast<int> (x.size()) - 1);
    std::vector<int> rows (static_cast<size_t> (n));
    for (auto& r : rows)
        r = pick (tree.rng);
    // Each majority leaf votes 1/numTrees, so summing over all trees gives the fraction of trees
    // that vote breath. With 100 trees, each vote is 0.01.
    tree.grow (std::move (rows), 1.0f / static_cast<float> (settings.numTrees), 0);
    return tree.tables;
}

ForestTrainer::Tables ForestTrainer::train (const Settings& settings)
{
    std::vector<Tables> trees (static_cast<size_t> (settings.numTrees));
    std::vector<std::thread> workers;
    for (int w = 0; w < std::max (1, settings.threads); ++w)
        workers.emplace_back ([&, w] {
            // Worker w grows trees w, w + threads, and so on; with 3 threads worker 0 grows 0, 3,
            // 6. Each tree writes its own slot, and its seed depends only on its index, so the
            // result does not depend on the thread count.
            for (int t = w; t < settings.numTrees; t += std::max (1, settings.threads))
                trees[static_cast<size_t> (t)] = growTree (seed + 7919u * static_cast<unsigned> (t), settings);
        });
    for (auto& worker : workers)
        worker.join();

    Tables forest;
    for (const auto& tree : trees)
    {
        // left and right are copied unchanged. They stay relative to the tree's own first node,
        // whose position roots records.
        forest.roots.push_back (static_cast<int32_t> (forest.feature.size()));
        forest.feature.insert (forest.feature.end(), tree.feature.begin(), tree.feature.end());
        forest.value.insert (forest.value.end(), tree.value.begin(), tree.value.end());
        forest.left.insert (forest.left.end(), tree.left.begin(), tree.left.end());
        forest.right.insert (forest.right.end(), tree.right.begin(), tree.right.end());
    }
    return forest;
}
