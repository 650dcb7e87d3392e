#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Writes a plain value, clamped to the parameter's range, with host
// notification and no change gesture. An unknown ID is ignored.
void setParameterPlainValue (juce::AudioProcessorValueTreeState& state, const juce::String& id, float plainValue);

// Turns a switch on (normalised 1.0) with host notification and no change
// gesture. An unknown ID is ignored.
void setParameterOn (juce::AudioProcessorValueTreeState& state, const juce::String& id);

// The setters of the eight factory presets other than "Init". Each writes only
// its own short list of parameters; the caller starts from the defaults.
void applyCleanVoicePreset (juce::AudioProcessorValueTreeState& state);
void applyWarmBroadcastPreset (juce::AudioProcessorValueTreeState& state);
void applyNaturalSingerPreset (juce::AudioProcessorValueTreeState& state);
void applyVocalSuitePreset (juce::AudioProcessorValueTreeState& state);
void applyBroadcastVoiceoverPreset (juce::AudioProcessorValueTreeState& state);
void applyModernLeadVocalPreset (juce::AudioProcessorValueTreeState& state);
void applyPopHardTunePreset (juce::AudioProcessorValueTreeState& state);
void applyIntimatePodcastPreset (juce::AudioProcessorValueTreeState& state);
