#pragma once

#include "vocoder/VocoderFft.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace vocoder
{
// One real-to-half-spectrum transform with its buffers: fill `waveform`, execute
// `forwardPlan`, read bins 0 .. fftSize/2 of `spectrum`.
struct ForwardRealTransform
{
    ForwardRealTransform() = default;

    int32_t fftSize = 0;
    std::vector<double> waveform;
    std::vector<ComplexValue> spectrum;
    VocoderFftPlan forwardPlan;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ForwardRealTransform)
};

// One half-spectrum-to-real transform (unnormalised): fill bins 0 .. fftSize/2 of
// `spectrum`, execute `inversePlan`, read `waveform`.
struct InverseRealTransform
{
    InverseRealTransform() = default;

    int32_t fftSize = 0;
    std::vector<double> waveform;
    std::vector<ComplexValue> spectrum;
    VocoderFftPlan inversePlan;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InverseRealTransform)
};

// Work area of the minimum-phase spectrum of a natural-log amplitude spectrum.
struct MinimumPhaseWork
{
    MinimumPhaseWork() = default;

    int32_t fftSize = 0;
    std::vector<double> logSpectrum;
    std::vector<ComplexValue> minimumPhaseSpectrum;
    std::vector<ComplexValue> cepstrumBuffer;
    VocoderFftPlan inversePlan;
    VocoderFftPlan forwardPlan;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MinimumPhaseWork)
};

void initForwardRealTransform (int32_t fftSize, ForwardRealTransform& record);
void releaseForwardRealTransform (ForwardRealTransform& record);
void initInverseRealTransform (int32_t fftSize, InverseRealTransform& record);
void releaseInverseRealTransform (InverseRealTransform& record);
void initMinimumPhaseWork (int32_t fftSize, MinimumPhaseWork& record);
void releaseMinimumPhaseWork (MinimumPhaseWork& record);

// Fills minimumPhaseSpectrum bins 0 .. fftSize/2 from logSpectrum bins 0 .. fftSize/2
// (the upper half of logSpectrum is overwritten by the mirror image).
void computeMinimumPhase (MinimumPhaseWork& record);
} // namespace vocoder
