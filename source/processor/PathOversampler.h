#pragma once

#include <juce_dsp/juce_dsp.h>

#include <memory>

// Owner of the POST path's 2x oversampling: one half-band polyphase IIR stage
// at the highest quality settings. Set up on every engine prepare; the active
// factor decides whether the POST chain uses it.
struct PathOversampler
{
    double sampleRate = 44100.0;
    int channels = 2;
    int activeFactor = 0;
    std::unique_ptr<juce::dsp::Oversampling<float>> oversampling;
    int latencySamples = 0;
};

// Replaces the oversampling object for the given rate, block and channels.
void setupOversampling (PathOversampler& oversampler, double sampleRate, int maximumBlockSize, int numChannels);
