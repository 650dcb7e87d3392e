#pragma once

#include "analysis/BreathFeatures.h"

#include <cstdint>
#include <string>

// A random forest as constant tables: a root table and four parallel node
// arrays. Each tree is a contiguous pre-order run of nodes starting at its root;
// child indices are offsets from that root. Leaves carry feature 255 and their
// contribution to the score in `value`.
struct BreathForest
{
    static constexpr uint8_t leafFlag = 0x80;
    static constexpr int selfTestCount = 8;

    const int32_t* roots = nullptr;
    int32_t numTrees = 0;
    const uint8_t* feature = nullptr;
    const float* value = nullptr;
    const uint16_t* left = nullptr;
    const uint16_t* right = nullptr;
    int32_t numNodes = 0;

    int32_t version = 0;
    int32_t numFeatures = 0;
    const char* digest = ""; // SHA-256 of the tables' source, lower-case hex
    const float (*selfTestVectors)[BreathFeatures::count] = nullptr;
    const float* expectedScores = nullptr;

    // True when every tree is a well-formed pre-order run inside the node arrays,
    // so that a walk always ends on a leaf of its own tree.
    bool isWellFormed() const noexcept;
};

// The forest compiled into the program.
const BreathForest& embeddedBreathForest() noexcept;

// Share of the leaf values reached by the 22 features: clamped to 0..1, NaN kept.
// A feature that is not a number sends every split on it to the right.
float evaluateBreathForest (const BreathForest& forest, const float* features) noexcept;
float evaluateBreathForest (const float* features) noexcept;

// True when the forest is well formed and all eight stored vectors score within
// 1e-5 of their expected scores.
bool selfTestBreathForest (const BreathForest& forest) noexcept;
bool selfTestBreathForest() noexcept;

// The model's status line: its version, feature count and digest when it passed
// its self-test, otherwise the unavailable message.
std::string breathModelStatusText (const BreathForest& forest, bool available);
