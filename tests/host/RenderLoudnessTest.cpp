#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace renderloudnesstest
{
// The integrated loudness kd-host render reports, and its quiet standard
// error when nobody watches a terminal.

namespace
{
struct LoudnessCase
{
    const char* name;
    double rate;
    int channels;
    double expectedLufs;
};

// A 1 kHz sine at -23 dBFS on every channel is -23 LUFS in stereo (EBU Tech
// 3341's first case); a mono file counts one channel, 3 dB less.
const LoudnessCase loudnessCases[] {
    { "stereo48k", 48000.0, 2, -23.0 },
    { "mono44k", 44100.0, 1, -26.0 },
};

void PrintTo (const LoudnessCase& c, std::ostream* os)
{
    *os << c.name;
}

class RenderLoudness : public ::testing::TestWithParam<LoudnessCase>
{
};
} // namespace

TEST_P (RenderLoudness, reportsTheLoudnessOfInputAndOutputWithoutProgressOnAPipe)
{
    const auto& c = GetParam();
    testsupport::ScratchFolder scratch;
    const auto in = scratch.file ("sine.wav");
    const auto out = scratch.file ("out.wav");
    const auto again = scratch.file ("again.wav");

    // Longer than the shortest render that shows progress on a terminal.
    testsupport::writeSineWav (in, c.rate, c.channels, (int) (6.0 * c.rate), juce::Decibels::decibelsToGain (-23.0f), 1000.0, 24);

    const auto bundle = testsupport::bundlePath().getFullPathName();
    const auto run = testsupport::runHost ({ "render", bundle, in.getFullPathName(), out.getFullPathName(), "--preset", "Clean Voice" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_NEAR (run.figure ("lufs_in").getDoubleValue(), c.expectedLufs, 0.05) << run.output;
    EXPECT_FALSE (run.output.contains ("rendering")) << run.output;

    // The output's figure is what the input's measurement says of that file.
    const auto rerun = testsupport::runHost ({ "render", bundle, out.getFullPathName(), again.getFullPathName() });
    ASSERT_EQ (rerun.exitCode, 0) << rerun.output;
    ASSERT_TRUE (run.figure ("lufs_out").isNotEmpty()) << run.output;
    EXPECT_NEAR (run.figure ("lufs_out").getDoubleValue(), rerun.figure ("lufs_in").getDoubleValue(), 0.01);
}

INSTANTIATE_TEST_SUITE_P (Files, RenderLoudness, ::testing::ValuesIn (loudnessCases),
                          [] (const ::testing::TestParamInfo<LoudnessCase>& param) { return std::string (param.param.name); });
} // namespace renderloudnesstest
