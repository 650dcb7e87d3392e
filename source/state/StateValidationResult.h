#pragma once

#include <juce_data_structures/juce_data_structures.h>

// What the state validator hands back: the validated tree when ok, otherwise the
// fixed rejection text and an invalid tree.
struct StateValidationResult
{
    bool ok = false;
    juce::String message;
    juce::ValueTree tree;
};
