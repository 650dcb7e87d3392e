#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

// The input section's Butterworth high-pass and low-pass pair with polarity
// inversion. Cutoff changes glide multiplicatively over 25 ms; coefficients
// are redesigned in place, so processing never allocates.
class InputFilter
{
public:
    struct Biquad
    {
        // b0, b1, b2, a1, a2 with a0 normalised to 1.
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    };

    static Biquad designHighPass (double hz, double sampleRate) noexcept;
    static Biquad designLowPass (double hz, double sampleRate) noexcept;

    void prepare (double sampleRate, int numChannels);

    void process (juce::AudioBuffer<float>& buffer, bool invertPolarity, bool highPassOn, float highPassHz,
                  bool lowPassOn, float lowPassHz) noexcept;

    float getHighPassHz() const noexcept { return highPassHz; }
    float getLowPassHz() const noexcept { return lowPassHz; }

private:
    struct State
    {
        double z1 = 0.0, z2 = 0.0;
    };

    static float run (const Biquad& c, State& s, float x) noexcept
    {
        const double y = c.b0 * x + s.z1;
        s.z1 = c.b1 * x - c.a1 * y + s.z2;
        s.z2 = c.b2 * x - c.a2 * y;
        return (float) y;
    }

    double designFrequency (float u) const noexcept;

    double sampleRate = 48000.0;
    Biquad highPass, lowPass;
    std::array<State, 2> highPassState {}, lowPassState {};
    float highPassHz = 80.0f, lowPassHz = 16000.0f;
    bool highPassWasOn = false, lowPassWasOn = false;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative> highPassSmoother { 80.0f }, lowPassSmoother { 16000.0f };
};
