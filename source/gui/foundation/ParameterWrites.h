#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

// The cards' code-driven parameter writes (chips, power pills, AUTO
// results), each inside one begin/end change gesture with host
// notification. Missing parameters are skipped. Message thread only.

// Writes a plain value snapped to the parameter's range, unless the current
// value (snapped the same way) is already within 0.0005 of the target:
// then nothing is written and no gesture is made. Returns whether it wrote.
bool writePlainParameterValue (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId, float plainValue);

// Writes a plain value snapped to the parameter's range inside a gesture,
// also when it equals the current value (AUTO results, so the host sees the
// result as one edit). Returns whether the parameter exists.
bool writePlainParameterAlways (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId, float plainValue);

// Sets a parameter to its default with a plain host-notifying write, no
// gesture; a missing parameter is skipped.
void resetParameterToDefault (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId);

// Switches a bool parameter on or off; writes only when it changes.
bool writeBoolParameter (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId, bool on);

// The power pill's action: flips a bool parameter (to 0 when it is at least
// 0.5, else to 1) and returns the new normalised value; nothing for a
// missing or non-bool parameter.
std::optional<float> flipPowerParameter (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId);
