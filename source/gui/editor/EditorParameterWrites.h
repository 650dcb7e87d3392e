#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The editor's own parameter writes (header rockers, gear menu, AUTO results,
// Master AUTO) and the reads they compare against. Every write goes through
// the parameter's own range (snapped to a legal value, converted to 0..1) and
// notifies the host; unless a name says otherwise it sits inside one
// begin/end change gesture. A missing parameter makes a write a no-op and a
// read return the fallback. Message thread only.
namespace editorwrites
{
// The raw plain value the processor reads, or the fallback when missing.
float readPlain (juce::AudioProcessorValueTreeState& tree, const juce::String& id, float fallback = 0.0f);

// The parameter's current plain value taken from its normalised value
// (clamped to 0..1, converted and snapped); the fallback when missing.
float currentPlain (juce::AudioProcessorValueTreeState& tree, const juce::String& id, float fallback = 0.0f);

// Writes the plain value even when it equals the current one.
void setParameterPlain (juce::AudioProcessorValueTreeState& tree, const juce::String& id, float plain);

// As setParameterPlain, without a change gesture (the scope's node edits).
void setParameterPlainWithoutGesture (juce::AudioProcessorValueTreeState& tree, const juce::String& id, float plain);

// Skips the write when the current plain value is within 0.0005 of it;
// returns whether it wrote.
bool setParameterPlainIfChanged (juce::AudioProcessorValueTreeState& tree, const juce::String& id, float plain);

// Writes 1 only when the raw value is below 0.5.
bool setBoolOnIfOff (juce::AudioProcessorValueTreeState& tree, const juce::String& id);
// Writes 1 always.
void setBoolOn (juce::AudioProcessorValueTreeState& tree, const juce::String& id);
// Writes 0 only when the raw value is at least 0.5.
bool setBoolOffIfOn (juce::AudioProcessorValueTreeState& tree, const juce::String& id);
// Writes the choice index always.
void setChoiceIndex (juce::AudioProcessorValueTreeState& tree, const juce::String& id, int index);

// Rounds the value to the step (at least 0.001); writes the current value
// again when it is within 0.35 steps of that target, else the target.
void setParameterRounded (juce::AudioProcessorValueTreeState& tree, const juce::String& id, float value, float step);

// A choice parameter's value as an index 0..maxIndex: the value itself when
// it is within 0.001 of a whole number, else the value taken as normalised.
int choiceIndexFromValue (float value, int maxIndex);
} // namespace editorwrites
