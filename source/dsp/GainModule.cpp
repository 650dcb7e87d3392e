#include "dsp/GainModule.h"

void GainModule::prepare (const juce::dsp::ProcessSpec& spec)
{
    gain.prepare (spec);
    gain.setRampDurationSeconds (rampSeconds); // resets the ramp only when the duration changes
    gain.setGainLinear (1.0f);
    gain.reset(); // the current gain jumps to the target
}

void GainModule::reset() noexcept
{
    // juce::dsp::Gain only resets its ramp once it knows a sample rate.
    gain.reset();
}

void GainModule::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    if (bypassed)
        return;

    gain.process (context);
}
