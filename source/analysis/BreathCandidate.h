#pragma once

#include <cstdint>

// A stretch of frames (256 capture samples each) that may be a breath. Its
// mean score is weight / lengthFrames.
struct BreathCandidate
{
    int64_t startFrame = 0;
    int64_t endFrame = 0; // exclusive
    float weight = 0.0f;
    int32_t lengthFrames = 0;
    float probability = -1.0f; // -1 until the model scored it
    bool isProbe = false;
};
