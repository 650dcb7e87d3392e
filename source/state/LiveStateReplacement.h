#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Sets every parameter that the tree names to the exact plain value the tree
// holds for it, where the framework's trip through the normalised form landed
// an ulp or so away.
void settleExactValues (const juce::ValueTree& tree, juce::AudioProcessorValueTreeState& parameters);

// Puts every on/off parameter at exactly 0 or 1, the end its value reads as.
// A host may set a switch to any normalised value (0.64 reads as on); the
// framework keeps that raw value, and a restore that gives the same switch the
// same plain value leaves it there, so the host would read back 0.64, not the
// 1 that was saved.
void settleSwitches (juce::AudioProcessorValueTreeState& parameters);

// Makes a deep copy of the tree the live parameter tree (the framework's
// replace-state operation, under the parameter tree's own lock); every
// parameter then holds exactly the value the tree gives it, a switch exactly 0 or 1.
void replaceLiveState (juce::AudioProcessorValueTreeState& parameters, const juce::ValueTree& tree);
