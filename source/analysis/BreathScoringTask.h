#pragma once

#include "analysis/BreathCandidate.h"

#include <cstdint>
#include <vector>

struct AnalysisCapture;

// One scoring task of the model pass: a contiguous range of candidates whose
// capture windows it scores into its own slots of the shared score array.
struct BreathScoringTask
{
    int32_t first = 0;
    int32_t last = 0; // exclusive
    const std::vector<BreathCandidate>* candidates = nullptr;
    const AnalysisCapture* capture = nullptr;
    const bool* resample = nullptr;
    std::vector<float>* scores = nullptr;
};

// Writes the model's score of each candidate window in the task's range, at
// 44100 Hz; a window that is empty or resamples to fewer than 8 samples keeps
// its entry.
void scoreBreathCandidates (const BreathScoringTask& task);
