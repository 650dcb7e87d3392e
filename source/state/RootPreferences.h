#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <initializer_list>

// Root properties of the parameter tree that hold the user's own preferences
// (the editor's tooltips and comments, the open analyzer, the output trim)
// rather than a sound setting. Operations that bring in another setting keep
// them: the incoming tree takes the live tree's values, and loses any the
// live tree does not have.
namespace rootPreferences
{
void keep (const juce::ValueTree& live, juce::ValueTree& incoming, std::initializer_list<const char*> keys);

// All four preference keys.
void keepAll (const juce::ValueTree& live, juce::ValueTree& incoming);

// The three that the A/B swap keeps: the output trim belongs to the slot.
void keepEditorPreferences (const juce::ValueTree& live, juce::ValueTree& incoming);
} // namespace rootPreferences
