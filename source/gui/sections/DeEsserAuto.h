#pragma once

#include "gui/sections/SibilanceAnalyzer.h"

#include <juce_audio_processors/juce_audio_processors.h>

// Writes the De-esser AUTO's targets: rounded against the current values so
// near misses leave a setting alone, limited to conservative ranges, with
// the de-esser switched on. Message thread only.
namespace deesserauto
{
struct Written
{
    float amount = 0.0f;
    float freqHz = 0.0f;
    float width = 0.0f;
    float sensitivity = 0.0f;
    float releaseMs = 0.0f;
};

// The values a result writes, in writing order.
Written settle (const SibilanceAnalyzer::Targets& targets, juce::AudioProcessorValueTreeState& tree);

// Writes a result: "deesserOn", then amount, frequency, width, sensitivity
// and release, each in its own gesture. Returns what it wrote.
Written apply (const SibilanceAnalyzer::Targets& targets, juce::AudioProcessorValueTreeState& tree);
} // namespace deesserauto
