#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Sets every parameter that the tree names to the exact plain value the tree
// holds for it, where the framework's trip through the normalised form landed
// an ulp or so away.
void settleExactValues (const juce::ValueTree& tree, juce::AudioProcessorValueTreeState& parameters);

// Makes a deep copy of the tree the live parameter tree (the framework's
// replace-state operation, under the parameter tree's own lock); every
// parameter then holds exactly the value the tree gives it.
void replaceLiveState (juce::AudioProcessorValueTreeState& parameters, const juce::ValueTree& tree);
