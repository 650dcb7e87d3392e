/*
 * Implements render and info on top of HostSession. render reads a mono or stereo WAV and prepares
 * a session at the file's rate. It pushes the audio through in fixed or random block sizes while
 * applying timed parameter changes, and optionally drops the reported latency. Then it saves state
 * if asked, writes a 32-bit WAV and prints the rate, latency, tail, peak and RMS levels and, where
 * available, integrated loudness. info prepares a session at the requested rate, block size and
 * channel count, processes one block of sine and prints the latency, the tail and whether the
 * output stayed finite.
 */
#include "Commands.h"
#include "HostSession.h"
#include "IntegratedLoudness.h"
#include "RenderProgress.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <iostream>

namespace
{
// Peak and mean square are pooled across all channels, so each is one figure for the whole buffer
// rather than one per channel.
struct Levels
{
    float peak = 0.0f;
    double sumSquares = 0.0;
    juce::int64 count = 0;

    void add (const juce::AudioBuffer<float>& buffer, int start, int numSamples)
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        {
            const auto* data = buffer.getReadPointer (ch, start);
            for (int i = 0; i < numSamples; ++i)
            {
                peak = juce::jmax (peak, std::abs (data[i]));
                sumSquares += (double) data[i] * data[i];
            }
        }
        // The count is samples times channels, matching how many squares were summed; a stereo
        // call with 100 samples adds 200.
        count += (juce::int64) numSamples * buffer.getNumChannels();
    }

    static juce::String decibels (double linear)
    {
        // Zero, which includes the RMS of an empty buffer, prints as -inf; a linear value of 0.5
        // gives -6.02.
        return linear > 0.0 ? juce::String (20.0 * std::log10 (linear), 2) : juce::String ("-inf");
    }

    juce::String peakDb() const { return decibels (peak); }
    juce::String rmsDb() const { return decibels (count > 0 ? std::sqrt (sumSquares / (double) count) : 0.0); }
};

bool readWav (const juce::File& file, juce::AudioBuffer<float>& buffer, double& rate, juce::String& error)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr)
    {
        error = "cannot read audio file " + file.getFullPathName();
        return false;
    }

    // HostSession::open takes one or two channels, so wider files are refused here, before the
    // plug-in is loaded.
    if (reader->numChannels < 1 || reader->numChannels > 2)
    {
        error = "only mono or stereo files can be rendered, not " + juce::String (reader->numChannels) + " channels";
        return false;
    }

    // Buffer lengths are int, so a file longer than the int range is refused rather than
    // truncated.
    if (reader->lengthInSamples > (juce::int64) std::numeric_limits<int>::max())
    {
        error = "audio file too long";
        return false;
    }

    rate = reader->sampleRate;
    buffer.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, (int) reader->lengthInSamples, 0, true, true);
    return true;
}

bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double rate, juce::String& error)
{
    // The old file is deleted first because a JUCE file output stream appends to an existing file.
    file.deleteFile();
    auto stream = file.createOutputStream();

    if (stream == nullptr)
    {
        error = "cannot write " + file.getFullPathName();
        return false;
    }

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), rate, (unsigned int) buffer.getNumChannels(), 32, {}, 0));

    if (writer == nullptr)
    {
        error = "cannot create a WAV writer for " + file.getFullPathName();
        return false;
    }

    stream.release(); // the writer owns the stream now
    return writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}
} // namespace

int runRenderCommand (const HostOptions& options)
{
    if (options.positional.size() < 2)
        return fail ("render needs IN.wav and OUT.wav");

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto inFile = cwd.getChildFile (options.positional[0]);
    const auto outFile = cwd.getChildFile (options.positional[1]);

    juce::AudioBuffer<float> input;
    double rate = 0.0;
    juce::String error;

    if (! readWav (inFile, input, rate, error))
        return fail (error);

    // The block size defaults to 512 and is used both for preparing the plug-in and as the largest
    // block processed.
    const int block = options.getInt ("block", 512);
    if (block < 1)
        return fail ("--block must be at least 1");

    HostSession session;
    if (! session.open (options, rate, block, input.getNumChannels(), error))
        return fail (error);

    session.prepare();
    auto& plugin = session.getInstance();

    const int latency = plugin.getLatencySamples();
    const bool compensate = options.hasFlag ("compensate");
    const int channels = input.getNumChannels();
    const int length = input.getNumSamples();
    // With --compensate the loop runs latency samples past the end of the input, so that after the
    // shift the output of the last input sample still lands in the buffer. For example, 1000
    // samples with a latency of 64 are processed as 1064.
    const int total = length + (compensate ? latency : 0);

    juce::AudioBuffer<float> output (channels, length);
    juce::AudioBuffer<float> work (channels, block);
    // The seed defaults to 1, so a run with --random-blocks repeats the same sequence of block
    // sizes each time.
    juce::Random random (options.getInt ("seed", 1));
    const bool randomBlocks = options.hasFlag ("random-blocks");

    Levels inLevels, outLevels;
    inLevels.add (input, 0, length);

    // Parameter changes at given times, as automation a DAW would send.
    struct TimedSet
    {
        juce::int64 sample;
        juce::String assignment;
    };
    // Each --at item is SECONDS:ID=VALUE. The seconds times the file rate, truncated, give the
    // sample, so 0.5:gain=-6 at 48000 Hz becomes sample 24000 with the assignment gain=-6. The
    // items are applied in the order given.
    std::vector<TimedSet> timedSets;
    for (const auto& item : options.timedSets)
        timedSets.push_back ({ (juce::int64) (item.upToFirstOccurrenceOf (":", false, false).getDoubleValue() * rate),
                               item.fromFirstOccurrenceOf (":", false, false) });
    size_t nextTimedSet = 0;
    const bool realtime = options.hasFlag ("realtime");
    RenderProgress progress (total, rate);

    for (int position = 0; position < total;)
    {
        progress.update (position);
        // Changes take effect only at block starts. A change due inside a block waits for the next
        // block, so with 512-sample blocks a change at sample 600 is applied at 1024.
        while (nextTimedSet < timedSets.size() && timedSets[nextTimedSet].sample <= position)
            if (! HostSession::setParameterPlain (plugin, timedSets[nextTimedSet++].assignment, error))
                return fail (error);
        // Random sizes run from 1 to block inclusive, and the last block is cut to what remains.
        const int size = juce::jmin (total - position, randomBlocks ? 1 + random.nextInt (block) : block);
        // With reallocation avoided, the buffer keeps its first allocation, so shrinking it for a
        // random or final block does not allocate.
        work.setSize (channels, size, false, false, true);

        for (int ch = 0; ch < channels; ++ch)
        {
            work.clear (ch, 0, size);
            // The part past the end of the input, which is the latency tail, stays silent;
            // available is clamped to the range 0 to size.
            const int available = juce::jlimit (0, size, length - position);
            if (available > 0)
                work.copyFrom (ch, 0, input, ch, position, available);
        }

        session.process (work);

        // With --compensate the first latency samples are dropped so the
        // output lines up with the input.
        const int shift = compensate ? latency : 0;
        for (int i = 0; i < size; ++i)
        {
            // With a latency of 64, the first block's samples 0 to 63 get negative targets and are
            // dropped, and sample 64 becomes output sample 0.
            const int target = position + i - shift;
            if (target >= 0 && target < length)
                for (int ch = 0; ch < channels; ++ch)
                    output.setSample (ch, target, work.getSample (ch, i));
        }

        position += size;

        // With --realtime the render takes as long as the audio lasts and the
        // message loop runs meanwhile, so the plug-in's timers work as in a DAW.
        if (realtime)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (juce::jmax (1, (int) (1000.0 * size / rate)));
    }

    progress.finish();
    // Output levels cover only the aligned output, which has the same length as the input.
    outLevels.add (output, 0, length);

    // State is saved before release, while the plug-in is still prepared.
    if (! session.saveStateIfAsked (options, error))
        return fail (error);

    session.release();

    if (! writeWav (outFile, output, rate, error))
        return fail (error);

    // latency is the value read after prepare and used for the shift, while latency_end is read
    // again after the render, so a plug-in whose latency changed during processing shows both
    // values.
    std::cout << "rate: " << rate << "\n"
              << "channels: " << channels << "\n"
              << "samples: " << length << "\n"
              << "latency: " << latency << "\n"
              << "latency_end: " << plugin.getLatencySamples() << "\n"
              << "tail: " << plugin.getTailLengthSeconds() << "\n"
              << "peak_in_db: " << inLevels.peakDb() << "\n"
              << "rms_in_db: " << inLevels.rmsDb() << "\n"
              << "peak_out_db: " << outLevels.peakDb() << "\n"
              << "rms_out_db: " << outLevels.rmsDb() << "\n";

    // The loudness lines appear only in builds that have libebur128.
    if (IntegratedLoudness::isAvailable())
        std::cout << "lufs_in: " << IntegratedLoudness::format (IntegratedLoudness::measure (input, rate)) << "\n"
                  << "lufs_out: " << IntegratedLoudness::format (IntegratedLoudness::measure (output, rate)) << "\n";
    std::cout.flush();
    return 0;
}

int runInfoCommand (const HostOptions& options)
{
    const auto rate = options.getDouble ("rate", 48000.0);
    const auto block = options.getInt ("block", 512);
    const auto channels = options.getInt ("channels", 2);

    // The channel limit matches what HostSession::open accepts.
    if (rate <= 0.0 || block < 1 || channels < 1 || channels > 2)
        return fail ("info needs a positive --rate, a --block of at least 1 and 1 or 2 --channels");

    HostSession session;
    juce::String error;
    if (! session.open (options, rate, block, channels, error))
        return fail (error);

    session.prepare();

    // One block of a quiet sine shows that processing runs and stays finite.
    juce::AudioBuffer<float> buffer (channels, block);
    // A 440 Hz sine at amplitude 0.1, starting at phase zero, with the same signal on every
    // channel.
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < block; ++i)
            buffer.setSample (ch, i, 0.1f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * i / rate));

    session.process (buffer);

    // Any NaN or infinity on any channel makes the flag 0.
    bool finite = true;
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < block; ++i)
            finite = finite && std::isfinite (buffer.getSample (ch, i));

    auto& plugin = session.getInstance();
    std::cout << "rate: " << rate << "\n"
              << "block: " << block << "\n"
              << "latency: " << plugin.getLatencySamples() << "\n"
              << "tail: " << plugin.getTailLengthSeconds() << "\n"
              << "finite: " << (finite ? 1 : 0) << std::endl;

    session.release();
    return 0;
}
