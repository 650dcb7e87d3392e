#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The plug-in's 200 host parameters, in the order hosts list them.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

// Logarithmic range: t = (ln v - ln a) / (ln b - ln a), continuous.
juce::NormalisableRange<float> makeLogRange (float minimum, float maximum);

// Power range over 0..1: v = t^exponent, continuous.
juce::NormalisableRange<float> makePowerRange (float exponent);

// Linear range whose skew puts centre at the middle of the control.
juce::NormalisableRange<float> makeCentredRange (float minimum, float maximum, float centre);

// A 0..1 amount shown as a percentage, without a label.
std::unique_ptr<juce::AudioParameterFloat> makePercentParameter (const juce::String& id,
                                                                 const juce::String& name,
                                                                 float defaultValue);
