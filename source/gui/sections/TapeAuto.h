#pragma once

#include "gui/sections/AutoVoiceStats.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

// The Tape card's AUTO decision: from a listen's statistics, the tape speed
// and small amounts of saturation, tone, wow and flutter. PUSH, BIAS and
// BUMP are never part of it. Message thread only.
namespace tapeauto
{
struct Result
{
    int speedIndex = 2; // 1 = 15 ips, 2 = 30 ips; never 7.5 ips
    float saturation = 0.0f;
    float tone = 0.0f;
    float wow = 0.0f;
    float flutter = 0.0f;
};

// A voiced tick's weight from its normalised level.
inline float tickWeight (float levelNorm) { return 0.7f * levelNorm + 0.3f; }

// The quantised result, or nothing when the listen heard too little voice.
std::optional<Result> decide (const AutoVoiceStats& stats, juce::AudioProcessorValueTreeState& tree);

// Writes a result: tape on, speed, then saturation, tone, wow and flutter,
// each in its own gesture and skipped when already there.
void apply (const Result& result, juce::AudioProcessorValueTreeState& tree);
} // namespace tapeauto
