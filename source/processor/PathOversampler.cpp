#include "processor/PathOversampler.h"

void setupOversampling (PathOversampler& oversampler, double sampleRate, int maximumBlockSize, int numChannels)
{
    oversampler.sampleRate = sampleRate;
    oversampler.channels = std::max (1, numChannels);

    auto oversampling = std::make_unique<juce::dsp::Oversampling<float>> ((size_t) oversampler.channels);
    oversampling->addOversamplingStage (juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR,
                                        0.05f, -90.0f, 0.06f, -75.0f);
    oversampling->setUsingIntegerLatency (false);
    oversampling->initProcessing ((size_t) std::max (1, maximumBlockSize));

    oversampler.oversampling = std::move (oversampling);
    oversampler.latencySamples = (int) oversampler.oversampling->getLatencyInSamples();
}
