#pragma once

#include "dsp/core/BiquadCascade.h"

#include <juce_audio_basics/juce_audio_basics.h>

// The input section's Butterworth high-pass and low-pass pair with polarity
// inversion. Cutoff changes glide multiplicatively over 25 ms; coefficients
// are redesigned in place, so processing never allocates.
class InputFilter
{
public:
    using Biquad = dspcore::BiquadCoefficients;

    static Biquad designHighPass (double hz, double sampleRate) noexcept;
    static Biquad designLowPass (double hz, double sampleRate) noexcept;

    void prepare (double sampleRate, int numChannels);

    void process (juce::AudioBuffer<float>& buffer, bool invertPolarity, bool highPassOn, float highPassHz,
                  bool lowPassOn, float lowPassHz) noexcept;

    float getHighPassHz() const noexcept { return highPassHz; }
    float getLowPassHz() const noexcept { return lowPassHz; }

private:
    double designFrequency (float u) const noexcept;

    double sampleRate = 48000.0;
    // Both channels in double, lane c for channel c (a mono input leaves lane 1 unused).
    dspcore::BiquadSection<dspcore::Double2> highPass, lowPass;
    float highPassHz = 80.0f, lowPassHz = 16000.0f;
    bool highPassWasOn = false, lowPassWasOn = false;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative> highPassSmoother { 80.0f }, lowPassSmoother { 16000.0f };
};
