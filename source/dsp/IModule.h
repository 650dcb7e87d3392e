#pragma once

#include <juce_dsp/juce_dsp.h>

// A processing module that the engine can prepare, reset and run over a block.
class IModule
{
public:
    virtual ~IModule() = default;

    // The module's short name, as a constant string.
    virtual const char* getName() const noexcept = 0;

    // Message thread: sizes the module for the rate, block size and channel count.
    virtual void prepare (const juce::dsp::ProcessSpec& spec) = 0;

    // Clears running state without changing the prepared sizes.
    virtual void reset() noexcept = 0;

    // Audio thread: processes the context's block in place.
    virtual void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept = 0;

    // Delay the module adds, in samples.
    virtual int getLatencySamples() const noexcept = 0;
};
