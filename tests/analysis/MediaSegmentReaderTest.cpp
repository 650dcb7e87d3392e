#include "analysis/MediaSegmentReader.h"
#include "analysis/HostileMedia.h"
#include "analysis/MediaFixture.h"
#include "support/TestNames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace mediasegmentreadertest
{
using mediasegment::readMediaSegment;
using mediasegment::ReadReport;
using mediatest::analysisFormats;

namespace
{
// A thread that is never started, only asked to exit.
class IdleThread : public juce::Thread
{
public:
    IdleThread() : juce::Thread ("idle") {}
    void run() override {}
};

float ramp (int, int i) { return (float) (i % 48000) / 48000.0f; }

struct CountCase
{
    const char* what;
    double fileRate;
    int fileSamples;
    double sourceOffset, length, targetRate;
    int32_t expected;
};

void PrintTo (const CountCase& c, std::ostream* out) { *out << c.what; }

class MediaSegmentCounts : public ::testing::TestWithParam<CountCase>
{
};
} // namespace

TEST_P (MediaSegmentCounts, AppendsThePredictedNumberOfSamples)
{
    const auto& c = GetParam();
    const testsupport::ScratchFolder scratch;
    const auto file = scratch.file ("take.wav");
    const auto signal = mediatest::makeSignal (1, c.fileSamples, ramp);
    ASSERT_TRUE (mediatest::writeAudioFile (file, signal, c.fileRate));

    std::vector<float> output { 7.0f };
    ReadReport report;
    const auto got = readMediaSegment (analysisFormats(), { file.getFullPathName(), 0.0, c.sourceOffset, c.length }, c.targetRate, output, nullptr, &report);
    EXPECT_EQ (got, c.expected);
    EXPECT_EQ (output.size(), (size_t) c.expected + 1);
    EXPECT_EQ (output.front(), 7.0f) << "samples are only appended";
    EXPECT_DOUBLE_EQ (report.fileRate, c.fileRate) << "reported even for an empty stretch";

    // Without resampling the samples are the file's own, from the offset on.
    if (std::abs (c.fileRate - c.targetRate) <= 0.1 || c.targetRate <= 0.0)
    {
        const auto start = std::llround (c.sourceOffset * c.fileRate);
        for (int32_t k = 0; k < got; k += 997)
        {
            const auto source = start + k;
            EXPECT_EQ (output[(size_t) k + 1], source < 0 ? 0.0f : signal.getSample (0, (int) source)) << k;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (
    Stretches, MediaSegmentCounts,
    ::testing::Values (CountCase { "two seconds 48k to 44k1", 48000, 144000, 0.5, 2.0, 44100, 88200 },
                       CountCase { "rate within a tenth of a hertz is kept", 48000, 144000, 0.0, 2.0, 48000.05, 96000 },
                       CountCase { "target 0 keeps the file rate", 44100, 44100, 0.25, 0.5, 0.0, 22050 },
                       CountCase { "one sample to a much lower rate", 48000, 48000, 0.0, 1.0 / 48000.0, 8000, 1 },
                       CountCase { "length past the end gives the whole file", 48000, 48000, 0.0, 10.0, 48000, 48000 },
                       CountCase { "offset at the end gives nothing", 48000, 48000, 1.0, 1.0, 48000, 0 },
                       CountCase { "length under half a sample gives nothing", 48000, 48000, 0.0, 0.4 / 48000.0, 48000, 0 },
                       CountCase { "negative offset reads silence first", 48000, 48000, -0.25, 1.0, 48000, 48000 },
                       CountCase { "infinite length is capped to the file", 48000, 48000, 0.0, HUGE_VAL, 48000, 48000 },
                       CountCase { "not a number gives nothing", 48000, 48000, NAN, 1.0, 48000, 0 }),
    [] (const auto& param) { return testsupport::nameFromText (param.param.what); });

TEST (MediaSegment, MixesToMonoAndInterpolatesLinearly)
{
    const testsupport::ScratchFolder scratch;
    struct Case
    {
        const char* what;
        int channels;
        float expected; // at sample 100 of a signal whose channel c holds (c + 1) * 0.1
    };
    for (const auto& c : { Case { "mono unchanged", 1, 0.1f }, Case { "stereo mean", 2, 0.15f }, Case { "six channels: first two", 6, 0.15f } })
    {
        SCOPED_TRACE (c.what);
        const auto file = scratch.file (juce::String (c.channels) + ".wav");
        ASSERT_TRUE (mediatest::writeAudioFile (file, mediatest::makeSignal (c.channels, 4800, [] (int ch, int) { return (float) (ch + 1) * 0.1f; }), 48000));
        std::vector<float> output;
        ASSERT_EQ (readMediaSegment (analysisFormats(), { file.getFullPathName(), 0, 0, 1 }, 48000, output, nullptr), 4800);
        EXPECT_FLOAT_EQ (output[100], c.expected);
    }

    // Halving the rate of a ramp keeps every second sample; the last output
    // positions hold the last input sample.
    const auto file = scratch.file ("ramp.wav");
    ASSERT_TRUE (mediatest::writeAudioFile (file, mediatest::makeSignal (1, 1001, [] (int, int i) { return (float) i; }), 48000));
    std::vector<float> output;
    ASSERT_EQ (readMediaSegment (analysisFormats(), { file.getFullPathName(), 0, 0, 1 }, 32000, output, nullptr), 667);
    EXPECT_FLOAT_EQ (output[2], 3.0f);
    EXPECT_FLOAT_EQ (output[3], 4.5f);
    EXPECT_FLOAT_EQ (output[666], 999.0f);
}

TEST (MediaSegment, ReadsFlacAndOggButNotWindowsMediaOrMissingFiles)
{
    const testsupport::ScratchFolder scratch;
    const auto tone = mediatest::makeSignal (2, 44100, [] (int, int i) { return 0.5f * std::sin ((float) i * 0.05f); });

    for (const char* name : { "take.flac", "take.ogg" })
    {
        SCOPED_TRACE (name);
        const auto file = scratch.file (name);
        ASSERT_TRUE (mediatest::writeAudioFile (file, tone, 44100));
        std::vector<float> output;
        EXPECT_EQ (readMediaSegment (analysisFormats(), { file.getFullPathName(), 0, 0.5, 0.25 }, 44100, output, nullptr), 11025);
        EXPECT_NEAR (output[1000], tone.getSample (0, 22050 + 1000), 0.02f);
    }

    for (const char* name : { "take.wma", "take.mp3", "missing.wav" })
    {
        SCOPED_TRACE (name);
        if (! juce::String (name).startsWith ("missing"))
            scratch.file (name).replaceWithText ("not audio");
        std::vector<float> output;
        ReadReport report;
        EXPECT_EQ (readMediaSegment (analysisFormats(), { scratch.file (name).getFullPathName(), 0, 0, 1 }, 44100, output, nullptr, &report), 0);
        EXPECT_TRUE (output.empty());
        EXPECT_FALSE (report.opened);
    }
}

// The framework's MP3 decoder trims neither the encoder's delay nor its own
// (LAME's 576 and the synthesis' 529 samples), so the tone is compared where
// it matches best, within two frames; a split item, whose read starts with a
// seek, lines up as the whole file does. (A read that starts exactly on a
// frame boundary, a multiple of 1152 samples, gets the frame before it from
// the framework's reader; 0.5 s is not one.)
TEST (MediaSegment, ReadsAnMp3AsTheToneItWasMadeFrom)
{
    constexpr int twoFrames = 2 * 1152, decoderDelay = 576 + 529;
    struct Case
    {
        const char* what;
        double sourceOffset, length;
    };
    for (const auto& c : { Case { "whole file", 0.0, 10.0 }, Case { "split item from 0.5 s", 0.5, 0.5 } })
    {
        SCOPED_TRACE (c.what);
        std::vector<float> output;
        ReadReport report;
        const auto got = readMediaSegment (analysisFormats(), { mediatest::sweepMp3().getFullPathName(), 0, c.sourceOffset, c.length }, mediatest::sweepRate,
                                           output, nullptr, &report);
        ASSERT_TRUE (report.opened) << "no reader opened the MP3";
        EXPECT_EQ (report.fileRate, mediatest::sweepRate);
        EXPECT_EQ (report.channels, 1);
        EXPECT_FALSE (report.readError);
        EXPECT_EQ (got, std::min<int64_t> (report.fileLength - report.startSample, report.wantedCount));
        ASSERT_GT (got, twoFrames);

        const auto first = (int) report.startSample;
        const auto match = mediatest::bestSweepMatch (output, first, std::min (mediatest::sweepSamples - first, got - twoFrames), twoFrames);
        EXPECT_GE (match.correlation, 0.99);
        EXPECT_EQ (match.lag, decoderDelay);
    }
}

TEST (MediaSegment, StopsOnAnExitRequestAndAppendsBehindEarlierItems)
{
    const testsupport::ScratchFolder scratch;
    const auto file = scratch.file ("take.wav");
    ASSERT_TRUE (mediatest::writeAudioFile (file, mediatest::makeSignal (1, 48000, ramp), 48000));

    std::vector<float> output;
    EXPECT_EQ (readMediaSegment (analysisFormats(), { file.getFullPathName(), 0, 0, 0.5 }, 48000, output, nullptr), 24000);
    EXPECT_EQ (readMediaSegment (analysisFormats(), { file.getFullPathName(), 0, 0.5, 0.25 }, 48000, output, nullptr), 12000);
    ASSERT_EQ (output.size(), 36000u);
    EXPECT_EQ (output[23999], ramp (0, 23999));
    EXPECT_EQ (output[24000], ramp (0, 24000));

    IdleThread thread;
    thread.signalThreadShouldExit();
    ReadReport report;
    EXPECT_EQ (readMediaSegment (analysisFormats(), { file.getFullPathName(), 0, 0, 1 }, 48000, output, &thread, &report), 0);
    EXPECT_EQ (output.size(), 36000u);
    EXPECT_DOUBLE_EQ (report.fileRate, 48000.0);
}

namespace
{
// A format that stands in for one the test cannot rely on: it claims one
// extension and opens every such file as 100000 samples of mono 48 kHz, each
// block filled and its success told by `fill` (start sample, samples, count);
// without `fill` it opens no file.
class StandInFormat : public juce::AudioFormat
{
public:
    using Fill = std::function<bool (juce::int64, float*, int)>;

    StandInFormat (const juce::String& name, const juce::String& extension, Fill fillBlock)
        : juce::AudioFormat (name, extension), fill (std::move (fillBlock))
    {
    }

    juce::Array<int> getPossibleSampleRates() override { return { 48000 }; }
    juce::Array<int> getPossibleBitDepths() override { return { 32 }; }
    bool canDoStereo() override { return false; }
    bool canDoMono() override { return true; }

    juce::AudioFormatReader* createReaderFor (juce::InputStream* stream, bool deleteStreamIfOpeningFails) override
    {
        if (fill)
            return new Reader (stream, getFormatName(), fill);
        if (deleteStreamIfOpeningFails)
            delete stream;
        return nullptr;
    }
    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int, const juce::StringPairArray&, int) override { return nullptr; }

private:
    struct Reader : juce::AudioFormatReader
    {
        Reader (juce::InputStream* s, const juce::String& name, const Fill& fillBlock) : juce::AudioFormatReader (s, name), fill (fillBlock)
        {
            sampleRate = 48000;
            lengthInSamples = 100000;
            numChannels = 1;
            bitsPerSample = 32;
            usesFloatingPointData = true;
        }

        bool readSamples (int* const* dest, int, int offset, juce::int64 start, int count) override
        {
            return fill (start, reinterpret_cast<float*> (dest[0]) + offset, count);
        }

        const Fill fill;
    };

    const Fill fill;
};
} // namespace

TEST (MediaSegment, AReadErrorIsReportedAndItsBlockLeftOut)
{
    const testsupport::ScratchFolder scratch;
    const auto file = scratch.file ("damaged.fail");
    file.replaceWithText ("x");
    // Its reader fails from the second block on, as a damaged file's would.
    juce::AudioFormatManager formats;
    formats.registerFormat (new StandInFormat ("Failing", ".fail", [] (juce::int64 start, float* out, int count)
    {
        std::fill (out, out + count, start == 0 ? 0.25f : 9.0f);
        return start == 0;
    }), true);

    std::vector<float> output;
    ReadReport report;
    EXPECT_EQ (readMediaSegment (formats, { file.getFullPathName(), 0, 0, 2 }, 48000, output, nullptr, &report), mediasegment::blockSize);
    EXPECT_TRUE (report.readError);
    EXPECT_EQ (*std::max_element (output.begin(), output.end()), 0.25f) << "nothing of the failed block is mixed in";
}

namespace
{
juce::MemoryBlock fixtureBytes (const char* name)
{
    juce::MemoryBlock bytes;
    mediatest::mediaFixture (name).loadFileAsData (bytes);
    return bytes;
}

// LAME's joint-stereo MP3, whose frames of 417 and 418 bytes begin at 0 (its
// VBR header), 417, 834, 1252 ...
constexpr const char* lameJointStereo = "cbr-44k-joint-stereo.mp3";

juce::MemoryBlock withIntensityStereoInFrameAt (size_t header)
{
    auto bytes = fixtureBytes (lameJointStereo);
    bytes[header + 3] = (char) (bytes[header + 3] | 0x10);
    return bytes;
}

juce::MemoryBlock withVbrHeaderCopiedTo (size_t at)
{
    const auto original = fixtureBytes (lameJointStereo);
    juce::MemoryOutputStream out;
    out.write (original.getData(), at);
    out.write (original.getData(), 417);
    out.write (static_cast<const char*> (original.getData()) + at, original.getSize() - at);
    return out.getMemoryBlock();
}
} // namespace

// Files whose header declares what no host writes are refused unread, with the
// reason in the report; the framework's readers would loop for ever on a frame
// larger than their buffer, or read every claimed marker while the file opens.
// MP3 frames that the framework's decoder cannot read safely refuse theirs:
// with intensity stereo it writes past its buffers (the overrun file is one
// the media fuzzer found), and a VBR header past the first frame would move
// where a read that starts with a seek decodes from.
TEST (MediaSegment, RefusesFilesThatDeclareWhatNoHostWrites)
{
    using namespace hostilemedia;
    struct Case
    {
        const char* what;
        const char* name;
        juce::MemoryBlock content;
        const char* refusal; // empty: read
        int32_t samples;
    };
    const auto pcm = [] (int size) { return bytes ({ 0x10, 0x20 }, size / 2); };
    const Case cases[] {
        { "2000 channels of 24 bits", "wide.wav", twoThousandChannelWav(), "2000 channels (more than 64)", 0 },
        { "65 channels", "65.wav", wav ({ { "fmt ", wavFormat (65, 16, 48000) }, { "data", pcm (65 * 2 * 100) } }), "65 channels (more than 64)", 0 },
        { "64 channels are read", "64.wav", wav ({ { "fmt ", wavFormat (64, 16, 48000) }, { "data", pcm (64 * 2 * 100) } }), "", 100 },
        { "two channels of 24000-bit samples", "wide-sample.aif",
          aiff ({ { "COMM", aiffCommon (2, 10, 24000, 44100) }, { "SSND", aiffSound (100), 8 + 60000 } }), "24000-bit samples (only 8, 16, 24 and 32 are read)", 0 },
        { "one-bit samples, no sound chunk", "one-bit.aif", aiff ({ { "COMM", aiffCommon (1, 1000, 1, 44100) } }), "1-bit samples (only 8, 16, 24 and 32 are read)", 0 },
        { "a rate of a megahertz", "fast.wav", wav ({ { "fmt ", wavFormat (1, 16, 1000000) }, { "data", pcm (200) } }), "a rate of 1000000 Hz (more than 768000)", 0 },
        { "a list chunk past the end", "list.wav", wav ({ { "fmt ", wavFormat (1, 16, 48000) }, { "data", pcm (200) }, { "LIST", bytes ({ 'a', 'd', 't', 'l' }), 0x7ffffff0 } }),
          "its LIST chunk claims 2147483632 bytes, more than the file holds", 0 },
        { "100000 cue points", "cues.wav", wav ({ { "fmt ", wavFormat (1, 16, 48000) }, { "cue ", bytes ({ 0xa0, 0x86, 0x01, 0 }) }, { "data", pcm (200) } }),
          "its cue  chunk claims 100000 entries (more than 4096)", 0 },
        { "60000 markers claimed", "marks.aif", manyMarkerAiff(), "its MARK chunk claims 60000 entries (more than 4096)", 0 },
        { "60000 notes claimed", "notes.aif", aiff ({ { "COMM", aiffCommon (1, 1000, 16, 44100) }, { "COMT", bytes ({ 0xea, 0x60 }) }, { "SSND", aiffSound (1000) } }),
          "its COMT chunk claims 60000 entries (more than 4096)", 0 },
        { "markers that are there are read", "marked.aif", aiff ({ { "COMM", aiffCommon (1, 1000, 16, 44100) }, { "MARK", aiffMarkers (3, 3) }, { "SSND", aiffSound (1000) } }), "", 1000 },
        { "mp3 as LAME writes it is read", "lame.mp3", fixtureBytes (lameJointStereo), "", 5 * 1152 },
        { "mp3 frame with intensity stereo", "intensity.mp3", withIntensityStereoInFrameAt (834), "its frame at byte 834 uses intensity stereo (not read)", 0 },
        { "mp3 intensity stereo overrun", "overrun.mp3", fixtureBytes ("intensity-stereo-overrun.mp3"), "its frame at byte 75 uses intensity stereo (not read)", 0 },
        { "mp3 with a second VBR header", "vbr.mp3", withVbrHeaderCopiedTo (1252), "a VBR header in its frame at byte 1252 (only the first frame may hold one)", 0 },
    };

    const testsupport::ScratchFolder scratch;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = write (scratch.file (c.name), c.content);
        std::vector<float> output;
        ReadReport report;
        EXPECT_EQ (readMediaSegment (analysisFormats(), { file.getFullPathName(), 0, 0, 10 }, 0, output, nullptr, &report), c.samples);
        EXPECT_EQ (report.refusal, juce::String (c.refusal));
        if (*c.refusal != 0)
        {
            EXPECT_TRUE (output.empty());
            EXPECT_EQ (report.fileRate, 0.0) << "a refused file's rate is not taken up";
        }
    }
    EXPECT_EQ (twoThousandChannelWav().getSize(), 45u);
}

// An MP3 goes to the system's reader first; the framework's decoder reads it
// only where the system's reader cannot, and only when its frames pass the
// decoder's check. A file the system's reader opens is not checked.
TEST (MediaSegment, TheFrameworksMp3DecoderStandsBehindTheSystemReader)
{
    struct Case
    {
        const char* what;
        bool systemReaderOpens;
        juce::MemoryBlock content;
        const char* reader; // empty: none opens it
        const char* refusal;
    };
    const Case cases[] {
        { "system reader takes what the decoder must not read", true, withIntensityStereoInFrameAt (834), "Windows Media", "" },
        { "decoder reads what the system reader cannot", false, fixtureBytes (lameJointStereo), "MP3 file", "" },
        { "neither reads what the decoder's check refuses", false, withIntensityStereoInFrameAt (834), "",
          "its frame at byte 834 uses intensity stereo (not read)" },
    };

    const testsupport::ScratchFolder scratch;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // In place of the system's Windows Media reader: it reads every MP3 as silence, or none.
        StandInFormat::Fill silence;
        if (c.systemReaderOpens)
            silence = [] (juce::int64, float* out, int count) { return std::fill (out, out + count, 0.0f), true; };
        juce::AudioFormatManager formats;
        formats.registerFormat (new StandInFormat ("Windows Media", ".mp3", silence), true);
        formats.registerFormat (new juce::MP3AudioFormat(), false);
        const auto file = hostilemedia::write (scratch.file ("take.mp3"), c.content);

        std::vector<float> output;
        ReadReport report;
        readMediaSegment (formats, { file.getFullPathName(), 0, 0, 1 }, 0, output, nullptr, &report);
        EXPECT_EQ (report.formatName, juce::String (c.reader));
        EXPECT_EQ (report.opened, *c.reader != 0);
        EXPECT_EQ (report.refusal, juce::String (c.refusal));
    }
}

// What encoders write passes the MP3 frame check: MPEG-1, 2 and 2.5 rates,
// mono, joint, dual and plain stereo, CRC, an ID3v2 tag, with and without a
// VBR header, Layer II. No reader opens a free-format stream.
TEST (MediaSegment, Mp3sAsEncodersWriteThemPassTheFrameCheck)
{
    const std::pair<const char*, bool> files[] { { "sweep-48k-mono.mp3", true },         { "cbr-44k-joint-stereo.mp3", true },
                                                 { "vbr-22k-mono.mp3", true },           { "cbr-8k-mono.mp3", true },
                                                 { "crc-32k-dual.mp3", true },           { "untagged-48k-stereo-id3v2.mp3", true },
                                                 { "layer2-48k-stereo.mp3", true },      { "freeformat-22k-mono.mp3", false } };
    for (const auto& [name, opens] : files)
    {
        SCOPED_TRACE (name);
        std::vector<float> output;
        ReadReport report;
        readMediaSegment (analysisFormats(), { mediatest::mediaFixture (name).getFullPathName(), 0, 0, 10 }, 0, output, nullptr, &report);
        EXPECT_EQ (report.refusal, juce::String());
        EXPECT_EQ (report.opened, opens);
    }
}
} // namespace mediasegmentreadertest
