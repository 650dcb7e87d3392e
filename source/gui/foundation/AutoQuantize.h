#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Rounding rules the cards' AUTO results share, so a result that lands close
// to what the user already has leaves that setting alone. Message thread only.

// The parameter's current plain value: its normalised value limited to 0..1,
// converted through the range and snapped; 0 for a missing parameter.
float currentPlainValue (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId);

// The nearest multiple of step to target (halves away from zero), or the
// current plain value when that lies within tolerance of the multiple.
float quantizeAutoTarget (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId,
                          float target, float step, float tolerance);

// Sets a choice parameter to an index (limited to its choices) inside one
// change gesture, only when its current index differs. Returns whether it wrote.
bool writeChoiceIndex (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId, int index);
