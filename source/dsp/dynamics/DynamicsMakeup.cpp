/*
 * Moves a make-up gain in dB once per block toward a target, and ramps each channel from the
 * previous block's gain to the new one. With auto gain on, the target comes from the compressor's
 * average reduction scaled by the mix; with it off, the target is 0 dB. The size of each move is
 * what dspcore::stepForInterval gives for the block's duration and the chosen time constant.
 */
#include "dsp/dynamics/DynamicsMakeup.h"
#include "dsp/core/Decibels.h"
#include "dsp/core/OnePole.h"

#include <cmath>

void DynamicsMakeup::prepare (double chainRate) noexcept
{
    sampleRate = chainRate;
    reset();
}

void DynamicsMakeup::reset() noexcept
{
    makeupDb = 0.0f;
    lastGain = 1.0f;
}

void DynamicsMakeup::process (juce::AudioBuffer<float>& buffer, bool autoGain, float averageReductionDb,
                              float inputLevelDb, float mix) noexcept
{
    const auto n = buffer.getNumSamples();
    float target = 0.0f;
    double tau = offTimeSeconds;

    if (autoGain)
    {
        tau = autoTimeSeconds;
        // Example: an average reduction of -6 dB at mix 0.5 targets +3 dB, while -30 dB at full
        // mix is capped at +12. At or below the hold input level the target is the current value,
        // so the gain stays where it is.
        target = inputLevelDb > holdBelowInputDb
                     ? juce::jlimit (0.0f, maximumMakeupDb, -averageReductionDb * juce::jlimit (0.0f, 1.0f, mix))
                     : makeupDb;
    }

    const auto step = dspcore::stepForInterval ((double) n / std::max (sampleRate, 1.0), tau);
    makeupDb += (float) step * (target - makeupDb);

    const auto gain = dspcore::decibelsToGain (makeupDb);

    // Starting the ramp at last block's gain keeps the gain continuous across blocks. The ramp is
    // skipped when both ends are unity or the buffer is flagged as cleared.
    if ((std::abs (lastGain - 1.0f) > 1.0e-5f || std::abs (gain - 1.0f) > 1.0e-5f) && n > 0
        && ! buffer.hasBeenCleared())
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            buffer.applyGainRamp (ch, 0, n, lastGain, gain);
    }

    lastGain = gain;
}
