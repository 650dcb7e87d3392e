/*
 * Holds the old-order render in a preallocated scratch buffer and blends it into the new-order
 * block. prepare turns the settle and fade times into sample counts and sizes the scratch, start
 * arms a transition, copyToOldPath copies the block into the scratch and returns a view of it, and
 * mix applies per-sample gains and advances a counter shared across blocks. Once settle plus fade
 * samples have passed, mix ends the transition with reset. In each block copyToOldPath must run
 * before mix, because mix reads the scratch.
 */
#include "dsp/PlacementCrossfade.h"

#include <cmath>

void PlacementCrossfade::prepare (double sampleRate, int maximumBlockSize, int numChannels)
{
    const auto rate = sampleRate > 0.0 ? sampleRate : 44100.0;
    // At 48 kHz, 0.005 s rounds to 240 settle samples and 0.010 s to 480 fade samples; the floor
    // of 1 keeps the division in mix away from zero.
    settleSamples = std::max (1, (int) std::round (settleSeconds * rate));
    fadeSamples = std::max (1, (int) std::round (fadeSeconds * rate));
    scratch.setSize (std::max (1, numChannels), std::max (1, maximumBlockSize), false, true, false);
    oldPath.setDataToReferTo (scratch.getArrayOfWritePointers(), scratch.getNumChannels(), 0);
    reset();
}

void PlacementCrossfade::reset() noexcept
{
    active = false;
    counter = 0;
}

void PlacementCrossfade::start() noexcept
{
    active = true;
    counter = 0;
}

juce::AudioBuffer<float>& PlacementCrossfade::copyToOldPath (const juce::AudioBuffer<float>& input) noexcept
{
    const auto channels = std::min (input.getNumChannels(), scratch.getNumChannels());
    const auto n = std::min (input.getNumSamples(), scratch.getNumSamples());

    for (int ch = 0; ch < channels; ++ch)
    {
        // A buffer flagged as cleared is treated as silence, so the scratch channel is zeroed
        // instead of copied.
        if (input.hasBeenCleared())
            juce::FloatVectorOperations::clear (scratch.getWritePointer (ch), n);
        else
            juce::FloatVectorOperations::copy (scratch.getWritePointer (ch), input.getReadPointer (ch), n);
    }

    // Referring to existing channel data allocates nothing for up to 32 channels.
    oldPath.setDataToReferTo (scratch.getArrayOfWritePointers(), channels, n);
    return oldPath;
}

void PlacementCrossfade::mix (juce::AudioBuffer<float>& newPath) noexcept
{
    if (! active)
        return;

    const auto n = std::min (newPath.getNumSamples(), oldPath.getNumSamples());
    const auto channels = std::min (newPath.getNumChannels(), oldPath.getNumChannels());
    const auto halfPi = juce::MathConstants<double>::halfPi;

    for (int i = 0; i < n; ++i)
    {
        // position counts samples since the settling time ended, across blocks; up to 0 only the
        // old order sounds. With 240 settle and 480 fade samples, counter plus i of 480 gives
        // position 240 and theta pi/4, so both gains are about 0.707 and their powers sum to 1.
        const auto position = counter + i - settleSamples;
        float oldGain = 1.0f, newGain = 0.0f;

        if (position >= fadeSamples)
        {
            oldGain = 0.0f;
            newGain = 1.0f;
        }
        else if (position > 0)
        {
            const auto theta = (double) position / fadeSamples * halfPi;
            oldGain = (float) std::cos (theta);
            newGain = (float) std::sin (theta);
        }

        for (int ch = 0; ch < channels; ++ch)
        {
            auto* out = newPath.getWritePointer (ch, i);
            *out = newGain * *out + oldGain * oldPath.getSample (ch, i);
        }
    }

    // The counter advances by the whole block, not just n, so the transition lasts the same time
    // even when the scratch holds fewer samples.
    counter += newPath.getNumSamples();
    if (counter >= settleSamples + fadeSamples)
        reset();
}
