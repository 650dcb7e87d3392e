#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

// One built-in preset of the gear menu: its menu text and the setter that
// writes its parameters over the default setting.
struct FactoryPreset
{
    juce::String name;
    std::function<void (juce::AudioProcessorValueTreeState&)> apply;
};
