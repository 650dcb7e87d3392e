#pragma once

#include "gui/sections/AutoVoiceStats.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

// The Dynamics card's AUTO decision: from a listen's statistics, the whole
// two-stage compressor (amounts, ratios, times, blend, Input Push and stage
// order). Message thread only.
namespace dynamicsauto
{
struct Result
{
    int inputPush = 1; // 0 Low, 1 Studio, 2 Hot
    bool peakFirst = true;
    float peak = 0.0f;
    float peakRatio = 4.0f;
    float peakAttackMs = 0.08f;
    float peakReleaseMs = 0.0f;
    float level = 0.0f;
    float levelRatio = 0.0f;
    float levelAttackMs = 0.0f;
    float levelReleaseMs = 0.0f;
    float mix = 0.0f;
};

// A voiced tick's weight from its normalised level and crest.
inline float tickWeight (float levelNorm, float crestDb)
{
    return 0.25f + 0.75f * levelNorm * juce::jlimit (0.25f, 1.0f, crestDb / 14.0f);
}

// The quantised result, or nothing when the listen heard too little voice.
std::optional<Result> decide (const AutoVoiceStats& stats, juce::AudioProcessorValueTreeState& tree);

// Writes a result: dynamics and Auto Gain on, Input Push, stage order, then
// the Peak and Level stage values and the blend, each in its own gesture.
void apply (const Result& result, juce::AudioProcessorValueTreeState& tree);
} // namespace dynamicsauto
