#include "analysis/MediaFixtureReading.h"

#include <gtest/gtest.h>

#include <iostream>

// The media formats this build reads. The Linux build runs these tests in
// kd_tests and the Windows build under wine (scripts/windows-test.sh), so both
// builds must read the same files as the same tone.
namespace mediaformatstest
{
namespace
{
// A reader that may open the file, and where the tone starts in what it gives.
struct Reader
{
    const char* formatName;
    int lag; // the tone's first sample in the reading; anyLag when not known beforehand
};

constexpr int anyLag = -1;
constexpr int twoMp3Frames = 2 * 1152;

struct FormatCase
{
    const char* file;
    double sourceOffset, length;
    std::vector<Reader> readers;
    double maxErrorDb; // how far the reading may be from the tone
};

// The framework's MP3 decoder trims neither LAME's delay nor its own (576 and
// 529 samples). What the system's Windows Media reader trims is its own
// business, so its reading may start anywhere within two frames.
const Reader frameworkMp3 { "MP3 file", 576 + 529 };
#if JUCE_WINDOWS
const std::vector<Reader> mp3Readers { { "Windows Media", anyLag }, frameworkMp3 };
#else
const std::vector<Reader> mp3Readers { frameworkMp3 };
#endif

const Reader* readerNamed (const std::vector<Reader>& readers, const juce::String& name)
{
    for (const auto& reader : readers)
        if (name == reader.formatName)
            return &reader;
    return nullptr;
}
} // namespace

// Each fixture, read as an item of its file, gives the stretch of the tone the
// item names: the lossless FLAC to the last bit of its 16-bit samples, the
// lossy Ogg Vorbis and MP3 as closely as their encoders left it. FLAC and Ogg
// are read from 0.2 s on, so the read starts with a seek.
TEST (MediaFormats, ReadsEachFixtureAsTheToneItWasMadeFrom)
{
    const FormatCase cases[] {
        { "sweep-48k-mono.flac", 0.2, 0.25, { { "FLAC file", 0 } }, -85.0 },
        { "sweep-48k-mono.ogg", 0.2, 0.25, { { "Ogg-Vorbis file", 0 } }, -30.0 },
        { "sweep-48k-mono.mp3", 0.0, 10.0, mp3Readers, -20.0 },
        { "sweep-48k-mono.mp3", 0.5, 0.5, mp3Readers, -20.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        std::vector<float> output;
        mediasegment::ReadReport report;
        const TrackMediaInfo item { mediatest::mediaFixture (c.file).getFullPathName(), 0.0, c.sourceOffset, c.length };
        const auto got = mediasegment::readMediaSegment (mediatest::analysisFormats(), item, mediatest::sweepRate, output, nullptr, &report);
        ASSERT_TRUE (report.opened) << "no reader opened it: " << report.refusal;
        EXPECT_EQ (report.fileRate, mediatest::sweepRate);
        EXPECT_EQ (report.channels, 1);
        EXPECT_FALSE (report.readError);
        EXPECT_EQ (got, std::min<int64_t> (report.fileLength - report.startSample, report.wantedCount));

        const auto* reader = readerNamed (c.readers, report.formatName);
        ASSERT_NE (reader, nullptr) << "read by " << report.formatName;

        const auto first = (int) report.startSample;
        const auto maxLag = reader->lag == anyLag ? twoMp3Frames : reader->lag;
        const auto count = std::min (mediatest::sweepSamples - first, got - maxLag);
        ASSERT_GT (count, 0);
        const auto match = mediatest::bestSweepMatch (output, first, count, maxLag);
        if (reader->lag != anyLag)
        {
            EXPECT_EQ (match.lag, reader->lag);
        }
        EXPECT_LE (match.errorDb, c.maxErrorDb);

        std::cout << "  " << c.file << " read by \"" << report.formatName << "\": " << got << " samples, the tone from sample " << match.lag
                  << ", " << juce::String (match.errorDb, 1) << " dB from it\n";
    }
}
} // namespace mediaformatstest
