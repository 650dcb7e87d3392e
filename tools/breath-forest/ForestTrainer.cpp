#include "ForestTrainer.h"

#include <algorithm>
#include <numeric>

ForestTrainer::ForestTrainer (std::vector<Features> features, std::vector<uint8_t> labels, unsigned seed)
    : x (std::move (features)), y (std::move (labels)), rng (seed)
{
}

ForestTrainer::Tables ForestTrainer::train (int numTrees)
{
    tables = {};
    std::uniform_int_distribution<int> pick (0, static_cast<int> (x.size()) - 1);
    for (int t = 0; t < numTrees; ++t)
    {
        std::vector<int> rows (x.size());
        for (auto& r : rows)
            r = pick (rng);
        const auto root = static_cast<int32_t> (tables.feature.size());
        tables.roots.push_back (root);
        grow (std::move (rows), root, 1.0f / static_cast<float> (numTrees), 0);
    }
    return tables;
}

void ForestTrainer::addLeaf (const std::vector<int>& rows, float leafValue)
{
    const auto breaths = std::count_if (rows.begin(), rows.end(), [this] (int r) { return y[static_cast<size_t> (r)] != 0; });
    tables.feature.push_back (255);
    tables.value.push_back (2 * breaths > static_cast<long> (rows.size()) ? leafValue : 0.0f);
    tables.left.push_back (0);
    tables.right.push_back (0);
}

void ForestTrainer::grow (std::vector<int> rows, int32_t root, float leafValue, int depth)
{
    int feature = 0;
    float threshold = 0.0f;
    if (depth >= 40 || ! findSplit (rows, feature, threshold))
        return addLeaf (rows, leafValue);

    const auto node = tables.feature.size();
    tables.feature.push_back (static_cast<uint8_t> (feature));
    tables.value.push_back (threshold);
    tables.left.push_back (static_cast<uint16_t> (static_cast<int32_t> (node) + 1 - root));
    tables.right.push_back (0);

    std::vector<int> lower, upper;
    for (auto r : rows)
        (x[static_cast<size_t> (r)][static_cast<size_t> (feature)] <= threshold ? lower : upper).push_back (r);
    rows = {};
    grow (std::move (lower), root, leafValue, depth + 1);
    tables.right[node] = static_cast<uint16_t> (static_cast<int32_t> (tables.feature.size()) - root);
    grow (std::move (upper), root, leafValue, depth + 1);
}

bool ForestTrainer::findSplit (const std::vector<int>& rows, int& bestFeature, float& bestThreshold)
{
    const auto total = static_cast<double> (rows.size());
    double positives = 0;
    for (auto r : rows)
        positives += y[static_cast<size_t> (r)];
    if (positives == 0 || positives == total)
        return false;

    std::array<int, BreathFeatures::count> order {};
    std::iota (order.begin(), order.end(), 0);
    std::shuffle (order.begin(), order.end(), rng);

    auto bestImpurity = 1e30;
    std::vector<std::pair<float, uint8_t>> column (rows.size());
    for (int k = 0; k < 5; ++k) // about the square root of 22 features per split
    {
        const auto f = static_cast<size_t> (order[static_cast<size_t> (k)]);
        for (size_t i = 0; i < rows.size(); ++i)
            column[i] = { x[static_cast<size_t> (rows[i])][f], y[static_cast<size_t> (rows[i])] };
        std::sort (column.begin(), column.end());

        double leftCount = 0, leftPositives = 0;
        for (size_t i = 0; i + 1 < column.size(); ++i)
        {
            leftCount += 1;
            leftPositives += column[i].second;
            if (! (column[i].first < column[i + 1].first))
                continue;
            const auto rightCount = total - leftCount, rightPositives = positives - leftPositives;
            const auto gini = [] (double n, double p) { return n - p * p / n - (n - p) * (n - p) / n; };
            const auto impurity = gini (leftCount, leftPositives) + gini (rightCount, rightPositives);
            if (impurity < bestImpurity)
            {
                auto threshold = column[i].first + 0.5f * (column[i + 1].first - column[i].first);
                if (! (threshold < column[i + 1].first))
                    threshold = column[i].first;
                bestImpurity = impurity;
                bestFeature = static_cast<int> (f);
                bestThreshold = threshold;
            }
        }
    }
    return bestImpurity < 1e30;
}
