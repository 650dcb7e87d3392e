/*
 * Measures integrated loudness by copying the planar JUCE buffer into an interleaved scratch
 * vector one second at a time and feeding it to a libebur128 state in integrated mode, then
 * reading the global value. Each failure path returns negative infinity, which format prints as
 * "-inf".
 */
#include "IntegratedLoudness.h"

#include <cmath>
#include <vector>

#if KD_HOST_HAS_EBUR128
 #include <ebur128.h>
#endif

bool IntegratedLoudness::isAvailable()
{
    return KD_HOST_HAS_EBUR128 != 0;
}

double IntegratedLoudness::measure (const juce::AudioBuffer<float>& buffer, double sampleRate)
{
#if KD_HOST_HAS_EBUR128
    const auto channels = buffer.getNumChannels();
    const auto length = buffer.getNumSamples();
    if (channels < 1 || sampleRate < 1.0)
        return -HUGE_VAL;

    // libebur128 takes a whole-number rate, so the rate is rounded: 44100.4 becomes 44100.
    auto* state = ebur128_init ((unsigned int) channels, (unsigned long) std::lround (sampleRate), EBUR128_MODE_I);
    if (state == nullptr)
        return -HUGE_VAL;

    // A single channel is named left so it counts as a front channel; stereo keeps libebur128's
    // default channel order.
    if (channels == 1)
        ebur128_set_channel (state, 0, EBUR128_LEFT);

    // libebur128 takes interleaved frames; feed it a second at a time.
    const int chunk = juce::jmax (1, (int) sampleRate);
    std::vector<float> interleaved ((size_t) (chunk * channels));
    bool fed = true;
    // A failed add ends the loop through fed and makes the result -infinity. At 48000 Hz, 100000
    // samples go in as chunks of 48000, 48000 and 4000 frames.
    for (int start = 0; start < length && fed; start += chunk)
    {
        const auto frames = juce::jmin (chunk, length - start);
        for (int i = 0; i < frames; ++i)
            for (int ch = 0; ch < channels; ++ch)
                interleaved[(size_t) (i * channels + ch)] = buffer.getSample (ch, start + i);
        fed = ebur128_add_frames_float (state, interleaved.data(), (size_t) frames) == EBUR128_SUCCESS;
    }

    double lufs = -HUGE_VAL;
    const auto measured = fed && ebur128_loudness_global (state, &lufs) == EBUR128_SUCCESS;
    // The state is destroyed whether or not the measurement succeeded, before the value is
    // returned.
    ebur128_destroy (&state);
    return measured ? lufs : -HUGE_VAL;
#else
    juce::ignoreUnused (buffer, sampleRate);
    return -HUGE_VAL;
#endif
}

juce::String IntegratedLoudness::format (double lufs)
{
    return std::isfinite (lufs) ? juce::String (lufs, 2) : juce::String ("-inf");
}
