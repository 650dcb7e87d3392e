#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Runs a stage body along its enable ramp. A stage whose ramp is at or below
// 1e-4 with its switch off costs nothing; one at or above 0.9999 with its switch
// on runs alone; in between the body's output is mixed with the dry input along
// an 8 ms one-pole towards the target, so switching never clicks.
template <typename Body>
void runStageWithRamp (juce::AudioBuffer<float>& buffer, float& ramp, bool targetOn, float coefficient,
                       juce::AudioBuffer<float>& dryScratch, Body&& body)
{
    const float target = targetOn ? 1.0f : 0.0f;

    if (ramp <= 1.0e-4f && ! targetOn)
    {
        ramp = 0.0f;
        return;
    }

    if (ramp >= 0.9999f && targetOn)
    {
        body (buffer);
        ramp = 1.0f;
        return;
    }

    const auto n = buffer.getNumSamples();
    const auto m = std::min (dryScratch.getNumChannels(), buffer.getNumChannels());

    if (m == 0 || n > dryScratch.getNumSamples())
    {
        body (buffer);
        return;
    }

    for (int ch = 0; ch < m; ++ch)
    {
        if (buffer.hasBeenCleared())
            dryScratch.clear (ch, 0, n);
        else
            dryScratch.copyFrom (ch, 0, buffer, ch, 0, n);
    }

    body (buffer);

    float e = ramp;
    for (int ch = 0; ch < m; ++ch)
    {
        e = ramp;
        const auto* dry = dryScratch.getReadPointer (ch);
        auto* wet = buffer.getWritePointer (ch);
        for (int i = 0; i < n; ++i)
        {
            e += (target - e) * coefficient;
            wet[i] = (wet[i] - dry[i]) * e + dry[i];
        }
    }

    ramp = std::abs (e - target) < 1.0e-4f ? target : e;
}
