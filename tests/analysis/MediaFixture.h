#pragma once

#include "support/TestEnvironment.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <functional>
#include <memory>

namespace mediatest
{
// A buffer whose channel c holds value (c, i) at sample i.
inline juce::AudioBuffer<float> makeSignal (int channels, int numSamples, const std::function<float (int, int)>& value)
{
    juce::AudioBuffer<float> buffer (channels, numSamples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (c, i, value (c, i));
    return buffer;
}

// Writes the buffer through the format that owns the file's extension
// (".wav" 32-bit float, ".flac" 24-bit, ".ogg" at the best quality).
inline bool writeAudioFile (const juce::File& file, const juce::AudioBuffer<float>& buffer, double rate)
{
    if (file.hasFileExtension ("wav"))
        return testsupport::writeWav (file, buffer, rate), true;

    std::unique_ptr<juce::AudioFormat> format;
    int bits = 16, quality = 0;
    if (file.hasFileExtension ("flac"))
        format = std::make_unique<juce::FlacAudioFormat>(), bits = 24;
    else
        format = std::make_unique<juce::OggVorbisAudioFormat>(), quality = format->getQualityOptions().size() - 1;

    file.deleteFile();
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format->createWriterFor (file.createOutputStream().release(), rate, (unsigned int) buffer.getNumChannels(), bits, {}, quality));
    return writer != nullptr && writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

// A file of tests/data/media (its README tells how each was made).
inline juce::File mediaFixture (const juce::String& name)
{
    return juce::File (KD_TEST_DATA_DIR).getChildFile ("media").getChildFile (name);
}

// 1.5 s of a sine swept linearly from 200 to 2000 Hz at half of full scale,
// 48 kHz mono, as a 64 kbit/s MP3.
inline juce::File sweepMp3()
{
    return mediaFixture ("sweep-48k-mono.mp3");
}

inline constexpr double sweepRate = 48000.0;
inline constexpr int sweepSamples = 72000;

// Sample i of the tone the MP3 was made from, as sox computed it.
inline float sweepSample (int i)
{
    const auto t = (double) i / sweepRate;
    return (float) (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * (200.0 * t + 1800.0 * t * t / 3.0)));
}
} // namespace mediatest
