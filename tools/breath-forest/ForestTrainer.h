#pragma once

#include "analysis/BreathForest.h"

#include <array>
#include <cstdint>
#include <vector>

// Trains a random forest in the breath model's table layout: Gini trees on
// bootstrap samples over random feature subsets, grown until a node is pure or
// too small to split, written in pre-order with leaves worth 1/trees when they
// vote for breath and 0 otherwise. Each tree has its own seed, so the forest is
// the same whatever the number of threads that grow it.
class ForestTrainer
{
public:
    using Features = std::array<float, BreathFeatures::count>;

    struct Tables
    {
        std::vector<int32_t> roots;
        std::vector<uint8_t> feature;
        std::vector<float> value;
        std::vector<uint16_t> left, right;
    };

    ForestTrainer (std::vector<Features> features, std::vector<uint8_t> labels, unsigned seed);

    struct Settings
    {
        int numTrees = 300;
        int sampleSize = 0; // rows drawn per tree; 0: as many as there are rows
        int minLeaf = 1;    // a node smaller than twice this is a leaf
        int threads = 3;
    };

    Tables train (const Settings& settings);

private:
    struct Tree;

    Tables growTree (unsigned treeSeed, const Settings& settings) const;

    std::vector<Features> x;
    std::vector<uint8_t> y;
    unsigned seed;
};
