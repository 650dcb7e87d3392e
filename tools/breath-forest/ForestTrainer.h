#pragma once

#include "analysis/BreathForest.h"

#include <array>
#include <cstdint>
#include <random>
#include <vector>

// Trains a random forest in the breath model's table layout: bootstrapped,
// fully grown Gini trees over random feature subsets, written in pre-order with
// leaves worth 1/trees when they vote for breath and 0 otherwise.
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

    Tables train (int numTrees);

private:
    void grow (std::vector<int> rows, int32_t root, float leafValue, int depth);
    bool findSplit (const std::vector<int>& rows, int& bestFeature, float& bestThreshold);
    void addLeaf (const std::vector<int>& rows, float leafValue);

    std::vector<Features> x;
    std::vector<uint8_t> y;
    std::mt19937 rng;
    Tables tables;
};
