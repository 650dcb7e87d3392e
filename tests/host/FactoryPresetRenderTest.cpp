/*
 * Checks kd-host's factory presets against the processor built into this test process. The helpers
 * build a stereo test signal, render it in process with a factory preset applied, and list the
 * preset names from a fresh processor's preset manager. One test compares the host's `presets`
 * output with that list. Another renders every preset through the host by its lower-cased name and
 * requires each sample to equal the in-process render at the same block size. A third checks that
 * an unknown name fails, prints the list, and writes no file.
 */
#include "dsp/SyntheticVoice.h"
#include "kd-host/HostTransport.h"
#include "processor/KestrelDuneAudioProcessor.h"
#include "state/PresetManager.h"
#include "state/PresetTestHelpers.h"

#include <gtest/gtest.h>

namespace factorypresetrendertest
{
// kd-host's factory presets by name: the list, and renders that match the
// processor with the same preset applied in this process sample for sample.

namespace
{
// Shared by the WAV file, the in-process render and the host's `--block` option, so both renders
// split the audio at the same block boundaries.
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

juce::AudioBuffer<float> makeStereoVoice()
{
    testvoice::VoiceSettings settings;
    settings.seconds = 2.0;
    settings.peakLevel = 0.7f;
    settings.breathDb = -24.0;
    const auto voice = testvoice::makeVoice (settings);

    juce::AudioBuffer<float> buffer (2, (int) voice.size());
    // A fixed seed gives the same noise on every call, so runs are repeatable. Each draw adds at
    // most ±0.001, since 0.002 × (nextFloat − 0.5) lies in [−0.001, 0.001).
    juce::Random random (7);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        // A little hum and hiss, and the second channel a shade apart, so the
        // cleaning sections and stereo effects have something to do.
        const auto hum = 0.01f * (float) std::sin (2.0 * M_PI * 60.0 * i / rate);
        buffer.setSample (0, i, voice[(size_t) i] + hum + 0.002f * (random.nextFloat() - 0.5f));
        // The random generator advances on each call, so this channel's noise differs from channel
        // 0's as well as being scaled by 0.9.
        buffer.setSample (1, i, 0.9f * voice[(size_t) i] + hum + 0.002f * (random.nextFloat() - 0.5f));
    }
    return buffer;
}

// The input processed in blocks the way kd-host renders it, by a processor
// with factory preset `index` applied before prepare.
juce::AudioBuffer<float> renderInProcess (const juce::AudioBuffer<float>& input, int index)
{
    KestrelDuneAudioProcessor processor;
    processor.getPresetManager().applyFactoryPreset (index);

    // The transport kd-host gives the plug-in, so tempo-synced effects see the same tempo here.
    HostTransport transport;
    processor.setPlayHead (&transport);
    processor.setRateAndBufferSizeDetails (rate, blockSize);
    processor.prepareToPlay (rate, blockSize);

    // Starts as a copy of the input and is processed in place, block by block.
    juce::AudioBuffer<float> output (input);
    juce::MidiBuffer midi;
    for (int start = 0; start < output.getNumSamples(); start += blockSize)
    {
        // The last block may be short. For example, a 96000-sample buffer gives 187 full blocks
        // (95744 samples) and a last block of 256.
        const auto size = juce::jmin (blockSize, output.getNumSamples() - start);
        // This buffer refers to the output's own channel data at offset `start`, so processBlock
        // writes straight into `output`.
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), output.getNumChannels(), start, size);
        processor.processBlock (block, midi);
        // Advanced after each block, so the next block sees the transport moved on by the samples
        // just processed.
        transport.advance (size);
    }

    processor.releaseResources();
    // The transport is declared after the processor, so it is destroyed first. Detaching it here
    // leaves the processor no pointer to a destroyed object.
    processor.setPlayHead (nullptr);
    return output;
}

juce::StringArray factoryPresetNames()
{
    // The names keep getFactoryPresets' order, and the tests treat that order as the menu order
    // and the preset index.
    KestrelDuneAudioProcessor processor;
    juce::StringArray names;
    for (const auto& preset : processor.getPresetManager().getFactoryPresets())
        names.add (preset.name);
    return names;
}

juce::StringArray nonEmptyLines (const juce::String& text)
{
    // Trimming and dropping empty strings stop blank or trailing lines in the host's output from
    // counting as names.
    auto lines = juce::StringArray::fromLines (text.trim());
    lines.removeEmptyStrings();
    return lines;
}
} // namespace

TEST (FactoryPresetRender, presetsAreListedInMenuOrder)
{
    presettest::ScopedConfigHome configHome;
    const auto run = testsupport::runHost ({ "presets", testsupport::bundlePath().getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    // Compares the whole list, so a different order fails as well.
    EXPECT_EQ (nonEmptyLines (run.output), factoryPresetNames()) << run.output;
}

TEST (FactoryPresetRender, everyPresetByNameMatchesTheProcessorWithThatPreset)
{
    presettest::ScopedConfigHome configHome;
    testsupport::ScratchFolder scratch;
    const auto in = scratch.file ("voice.wav");
    const auto out = scratch.file ("out.wav");
    testsupport::writeWav (in, makeStereoVoice(), rate);

    juce::AudioBuffer<float> input;
    double fileRate = 0.0;
    int bits = 0;
    // Reading the file back means the in-process render gets the same samples the host reads,
    // after the WAV round trip.
    ASSERT_TRUE (testsupport::readAudio (in, input, fileRate, bits));

    const auto names = factoryPresetNames();
    for (int index = 0; index < names.size(); ++index)
    {
        SCOPED_TRACE (names[index]);
        // Deleted first, so a file left by the previous preset cannot pass the read below.
        out.deleteFile();

        // Lower case: the name is found whatever its case.
        const auto run = testsupport::runHost ({ "render", testsupport::bundlePath().getFullPathName(), in.getFullPathName(),
                                                 out.getFullPathName(), "--preset", names[index].toLowerCase(),
                                                 "--block", juce::String (blockSize) });
        ASSERT_EQ (run.exitCode, 0) << run.output;

        juce::AudioBuffer<float> hosted;
        ASSERT_TRUE (testsupport::readAudio (out, hosted, fileRate, bits));
        // `index` matches `names[index]`, because both come from the same getFactoryPresets order.
        const auto expected = renderInProcess (input, index);
        ASSERT_EQ (hosted.getNumChannels(), expected.getNumChannels());
        ASSERT_EQ (hosted.getNumSamples(), expected.getNumSamples());

        // Holds the first sample index where any channel differs, or −1 if none does. The outer
        // loop stops once one is found, and the comparison is exact.
        int firstDifference = -1;
        for (int i = 0; i < expected.getNumSamples() && firstDifference < 0; ++i)
            for (int ch = 0; ch < expected.getNumChannels(); ++ch)
                if (hosted.getSample (ch, i) != expected.getSample (ch, i))
                    firstDifference = i;
        EXPECT_EQ (firstDifference, -1) << "hosted and in-process renders part at sample " << firstDifference;
    }
}

TEST (FactoryPresetRender, unknownPresetIsRefusedWithTheListAndNoOutput)
{
    presettest::ScopedConfigHome configHome;
    testsupport::ScratchFolder scratch;
    const auto in = scratch.file ("voice.wav");
    const auto out = scratch.file ("out.wav");
    testsupport::writeWav (in, makeStereoVoice(), rate);

    const auto run = testsupport::runHost ({ "render", testsupport::bundlePath().getFullPathName(), in.getFullPathName(),
                                             out.getFullPathName(), "--preset", "Clean Voic" });
    EXPECT_NE (run.exitCode, 0);
    // The message must name the rejected preset and list every factory preset, joined by ", ".
    EXPECT_TRUE (run.output.contains ("unknown preset \"Clean Voic\"; the factory presets are: "
                                      + factoryPresetNames().joinIntoString (", ")))
        << run.output;
    // A refused render must leave no output file behind.
    EXPECT_FALSE (out.exists());
}
} // namespace factorypresetrendertest
