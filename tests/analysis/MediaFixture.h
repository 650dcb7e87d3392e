#pragma once

#include "analysis/MediaFixtureReading.h"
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
} // namespace mediatest
