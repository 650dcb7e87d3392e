#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

// What the Output card's AUTO chip does when clicked: stops a running output
// measurement, asks to clear a measured trim, or sets a safe limiter and
// starts a new measurement. Message thread only.
namespace outputauto
{
enum class ClickAction
{
    none,        // no "outputAutoLevel" switch to drive
    stopped,     // a running measurement was switched off
    clearTrim,   // a measured trim is in effect: the owner clears it
    started      // the safe-limiter preset was written and a measurement started
};

// The click's effect given whether a measurement runs and a trim is active.
// Each write is its own change gesture; "outputAutoLevel" is written even
// when unchanged.
ClickAction click (juce::AudioProcessorValueTreeState& tree, bool autoLevelOn, bool trimActive,
                   const std::function<void()>& onClearAutoTrim);
} // namespace outputauto
