// libFuzzer entry for the media segment reader: the bytes of a media file that
// a project names. The first input byte picks the file's extension (MP3 when
// its top bit is set, else WAV, AIFF, FLAC or Ogg Vorbis), the item's stretch,
// the rate it is brought to and the rounding of the breath run; the rest is
// the file. A read must end, quickly, with the item's samples or with nothing.

#include "analysis/HostileMedia.h"
#include "analysis/MediaSegmentReader.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>
#include <cstdlib>
#include <unistd.h>

namespace
{
// A worker that is never started: the reader only asks it whether to stop.
class IdleThread : public juce::Thread
{
public:
    IdleThread() : juce::Thread ("media fuzz") {}
    void run() override {}
};

const char* const extensions[] { ".wav", ".aif", ".flac", ".ogg" };
constexpr uint8_t mp3Selector = 0x80;

const char* extensionOf (uint8_t selector)
{
    return (selector & mp3Selector) != 0 ? ".mp3" : extensions[selector & 3];
}

juce::AudioFormatManager* formats = nullptr;
IdleThread* thread = nullptr;
juce::File* folder = nullptr;

void writeSeed (const juce::File& seeds, const char* name, uint8_t selector, const juce::MemoryBlock& file)
{
    juce::MemoryBlock block (&selector, 1);
    block.append (file.getData(), file.getSize());
    seeds.getChildFile (name).replaceWithData (block.getData(), block.getSize());
}

// A tenth of a second of a stereo tone through the format's own writer.
juce::MemoryBlock encoded (juce::AudioFormat& format, int bits, int quality)
{
    juce::AudioBuffer<float> tone (2, 4410);
    for (int i = 0; i < tone.getNumSamples(); ++i)
        for (int c = 0; c < 2; ++c)
            tone.setSample (c, i, 0.5f * std::sin ((float) i * 0.06f * (float) (c + 1)));

    juce::MemoryBlock block;
    {
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (new juce::MemoryOutputStream (block, false), 44100.0, 2, bits, {}, quality));
        if (writer != nullptr)
            writer->writeFromAudioSampleBuffer (tone, 0, tone.getNumSamples());
    }
    return block;
}

// Files of every kind the reader opens, and the two that once stopped it.
void writeSeeds (const juce::File& seeds)
{
    seeds.createDirectory();
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;
    writeSeed (seeds, "wav16", 0x00, encoded (wav, 16, 0));
    writeSeed (seeds, "wav24", 0x18, encoded (wav, 24, 0));
    writeSeed (seeds, "wav32", 0x10, encoded (wav, 32, 0));
    writeSeed (seeds, "aiff16", 0x01, encoded (aiff, 16, 0));
    writeSeed (seeds, "flac", 0x22, encoded (flac, 16, 0));
    writeSeed (seeds, "ogg", 0x03, encoded (ogg, 16, 4));
    writeSeed (seeds, "wide-wav", 0x00, hostilemedia::twoThousandChannelWav());
    writeSeed (seeds, "many-markers", 0x01, hostilemedia::manyMarkerAiff());

    // The framework writes no MP3: the seeds are the tests' MP3 files, made by
    // encoders (tests/data/media/README.md), read from the start and from a
    // quarter second in.
    for (const auto& file : juce::File (KD_FUZZ_MP3_SEEDS).findChildFiles (juce::File::findFiles, false, "*.mp3"))
    {
        juce::MemoryBlock content;
        file.loadFileAsData (content);
        writeSeed (seeds, ("mp3-" + file.getFileNameWithoutExtension()).toRawUTF8(), mp3Selector, content);
        writeSeed (seeds, ("mp3-offset-" + file.getFileNameWithoutExtension()).toRawUTF8(), mp3Selector | 0x04, content);
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // All live until the process ends: the fuzzer exits without unwinding.
    formats = new juce::AudioFormatManager();
    mediasegment::registerAnalysisFormats (*formats);
    thread = new IdleThread();
    folder = new juce::File (juce::File::getSpecialLocation (juce::File::tempDirectory)
                                 .getChildFile ("kd-media-fuzz-" + juce::String ((int) getpid())));
    folder->createDirectory();

    if (const auto* seedFolder = std::getenv ("KD_FUZZ_SEED_DIR"))
        writeSeeds (juce::File (seedFolder));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;

    const auto selector = data[0];
    const auto file = folder->getChildFile (juce::String ("input") + extensionOf (selector));
    {
        juce::FileOutputStream out (file);
        if (! out.openedOk() || ! out.setPosition (0) || out.truncate().failed())
            return 0;
        out.write (data + 1, size - 1);
    }

    // An item of half a second or two, from the start or a quarter second in,
    // read at the file's rate or brought to a usual one.
    static constexpr double rates[] { 0.0, 22050.0, 44100.0, 48000.0 };
    const TrackMediaInfo item { file.getFullPathName(), 0.0, (selector & 0x04) != 0 ? 0.25 : 0.0, (selector & 0x08) != 0 ? 2.0 : 0.5 };
    const auto rounding = (selector & 0x40) != 0 ? mediasegment::Rounding::towardZero : mediasegment::Rounding::nearest;
    std::vector<float> output;
    mediasegment::ReadReport report;
    mediasegment::readMediaSegment (*formats, item, rates[(selector >> 4) & 3], output, thread, &report, rounding);
    return 0;
}
