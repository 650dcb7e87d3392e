/*
 * ProcessorFixture drives the processor directly: set moves a parameter by plain value through the
 * parameter's own 0..1 conversion, prepare fixes the bus layout, rate and block size and then
 * calls prepareToPlay, and render feeds a signal through processBlock in chunks. Tests call set,
 * then prepare, then render or processBlock, passing the same midi buffer on each call.
 */
#pragma once

#include "processor/KestrelDuneAudioProcessor.h"

#include <functional>

// A processor driven directly, as the tests of the block road need it.
struct ProcessorFixture
{
    KestrelDuneAudioProcessor processor;
    juce::MidiBuffer midi;

    // The plain value goes through the parameter's own range, and setValueNotifyingHost reports it
    // as a host edit would; the jassert checks the ID only in debug builds.
    void set (const char* id, float plain)
    {
        auto* parameter = processor.getParameters().getParameter (id);
        jassert (parameter != nullptr);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    }

    // A count of 1 gives mono and any other count gives stereo; the layout is set before
    // prepareToPlay, so preparation sees it.
    void prepare (double rate, int block, int inputs = 2, int outputs = 2)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (inputs == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());
        layout.outputBuses.add (outputs == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());
        processor.setBusesLayout (layout);
        processor.setRateAndBufferSizeDetails (rate, block);
        processor.prepareToPlay (rate, block);
    }

    // Processes a whole signal in host blocks of the given sizes (cycled).
    juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& input, std::vector<int> blockSizes)
    {
        juce::AudioBuffer<float> output (input);
        size_t next = 0;
        for (int start = 0; start < input.getNumSamples();)
        {
            // Sizes cycle and the last chunk is clipped: { 64, 37 } over 200 samples gives 64, 37,
            // 64 and 35.
            const auto size = std::min (blockSizes[next++ % blockSizes.size()], input.getNumSamples() - start);
            // Works in place on output; for mono, min (1, 0) makes both pointers name channel 0,
            // and the view uses only as many of them as output has channels.
            float* channels[2] { output.getWritePointer (0, start), output.getWritePointer (std::min (1, output.getNumChannels() - 1), start) };
            juce::AudioBuffer<float> view (channels, output.getNumChannels(), size);
            processor.processBlock (view, midi);
            start += size;
        }
        return output;
    }

    // Calls f once for each channel and sample, in channel order.
    static juce::AudioBuffer<float> makeSignal (int channels, int samples, std::function<float (int channel, int index)> f)
    {
        juce::AudioBuffer<float> buffer (channels, samples);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < samples; ++i)
                buffer.setSample (ch, i, f (ch, i));
        return buffer;
    }
};
