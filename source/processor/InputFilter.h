#pragma once

#include "dsp/core/BiquadCascade.h"
#include "dsp/core/BiquadRamp.h"
#include "dsp/core/Glide.h"

#include <juce_audio_basics/juce_audio_basics.h>

// The input section's Butterworth high-pass and low-pass pair with polarity
// inversion. Cutoff changes glide over 25 ms, evenly in octaves; while a
// cutoff glides its filter is redesigned at every stretch of at most
// dspcore::maxGlideSubBlock samples and slides between the designs sample by
// sample, so it sweeps instead of stepping once per block. Switching a filter
// on or off fades it in or out over about 8 ms. Coefficients are redesigned in
// place, so processing never allocates.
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
    static void setCutoff (dspcore::OctaveGlide& cutoff, float hz, bool wasOn) noexcept;
    void startRamp (dspcore::BiquadSection<dspcore::Double2>& section, dspcore::BiquadCoefficientRamp<dspcore::Double2>& ramp,
                    const Biquad& design, int numSamples) noexcept;
    void filterStretch (float* left, float* right, int numSamples, bool runHigh, bool runLow, bool rampHigh, bool rampLow) noexcept;
    template <bool ramping>
    void filterSamples (float* left, float* right, int numSamples, bool runHigh, bool runLow, bool rampHigh, bool rampLow) noexcept;

    double sampleRate = 48000.0;
    // Both channels in double, lane c for channel c (a mono input leaves lane 1 unused).
    dspcore::BiquadSection<dspcore::Double2> highPass, lowPass;
    dspcore::BiquadCoefficientRamp<dspcore::Double2> highPassRamp, lowPassRamp;
    float highPassHz = 80.0f, lowPassHz = 16000.0f;
    bool highPassWasOn = false, lowPassWasOn = false;
    // How far each filter is faded in (0 off, 1 on), and the per-sample step of an 8 ms one-pole.
    float highPassFade = 0.0f, lowPassFade = 0.0f;
    float fadeCoefficient = 0.0026f;
    dspcore::OctaveGlide highPassCutoff { 80.0f }, lowPassCutoff { 16000.0f };
};
