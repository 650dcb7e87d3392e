/*
 * Tests several small processor pieces: the scope FIFO, environment switches and the load log, the
 * input filter's design, clamps and glide, the output auto-level measurement, and stereo against
 * mono filtering. The load-log test starts a separate host process on the built bundle with a
 * chosen environment. It then checks the real file that process writes. The environment tests set
 * variables in this process and unset each switch they use before finishing.
 */
#include "processor/Diagnostics.h"
#include "processor/InputFilter.h"
#include "processor/OutputAutoLevel.h"
#include "processor/ScopeFifo.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdlib>

namespace recordstest
{
TEST (ScopeFifo, dropsWhatDoesNotFitAndWhatItCannotHandOver)
{
    ScopeFifo fifo;
    juce::AudioBuffer<float> big (1, 40000);
    big.clear();
    // 40000 samples do not fit: the FIFO holds at most 32767 and drops the rest.
    fifo.push (big);
    EXPECT_EQ (fifo.getNumReady(), 32767);

    std::vector<float> out (100);
    fifo.reset();
    juce::AudioBuffer<float> thirty (1, 30);
    for (int i = 0; i < 30; ++i)
        thirty.setSample (0, i, (float) i);
    fifo.push (thirty);
    // pop returns how many samples it actually handed over, here all 30 even though 100 were asked
    // for.
    EXPECT_EQ (fifo.pop (out.data(), 100), 30);
    EXPECT_EQ (out[29], 29.0f);
    EXPECT_EQ (fifo.getNumReady(), 0);

    juce::AudioBuffer<float> stereo (2, 8);
    for (int i = 0; i < 8; ++i)
    {
        stereo.setSample (0, i, 1.0f);
        stereo.setSample (1, i, -1.0f);
    }
    // Two channels are folded into one sample per frame. With L = 1 and R = −1, every pushed
    // sample is zero.
    fifo.push (stereo);
    ASSERT_EQ (fifo.pop (out.data(), 100), 8);
    EXPECT_EQ (out[3], 0.0f) << "L = 1 and R = -1 push zeros";

    // A null destination or a zero count takes nothing and returns 0.
    EXPECT_EQ (fifo.pop (nullptr, 10), 0);
    EXPECT_EQ (fifo.pop (out.data(), 0), 0);
}

TEST (Diagnostics, switchesReadExactlyOne)
{
    struct Case
    {
        const char* value;
        bool demo;
    };
    // Only the exact text 1 turns demo mode on. An empty value, true, a leading space and 0 all
    // leave it off.
    const Case cases[] { { "1", true }, { "", false }, { "true", false }, { " 1", false }, { "0", false } };

    for (const auto& c : cases)
    {
        setenv ("KESTRELDUNE_DEMO", c.value, 1);
        EXPECT_EQ (isDemoMode(), c.demo) << "'" << c.value << "'";
    }

    setenv ("KESTRELDUNE_ANALYSIS_LOG", "1", 1);
    setenv ("KESTRELDUNE_DEMO", "1", 1);
    // Demo mode overrides the analysis-log switch even when that switch is set to 1.
    EXPECT_FALSE (isAnalysisLogEnabled()) << "demo mode silences the analysis log";
    unsetenv ("KESTRELDUNE_DEMO");
    EXPECT_TRUE (isAnalysisLogEnabled());
    unsetenv ("KESTRELDUNE_ANALYSIS_LOG");

    EXPECT_EQ (getEnvironmentText ("KD_NO_SUCH_VARIABLE_AT_ALL", "fallback"), "fallback");
    setenv ("KD_EMPTY_FOR_TEST", "", 1);
    // A variable that exists but is empty is returned as empty and is not replaced by the
    // fallback.
    EXPECT_EQ (getEnvironmentText ("KD_EMPTY_FOR_TEST", "fallback"), "");
    unsetenv ("KD_EMPTY_FOR_TEST");
}

TEST (Diagnostics, loadLogLinesHaveTheirTimestampAndCrLf)
{
    const juce::Time time (2026, 2, 7, 9, 5, 3, 250, true); // 7 Mar 2026, local time
    EXPECT_EQ (formatLoadLogLine (time, 1234, "hello"), "7 Mar 2026 9:05:03 [tid=1234] hello\r\n");
    // A bare newline inside the message becomes CR LF, and an existing CR LF is not doubled. Each
    // line also starts with the time and the thread id in brackets.
    EXPECT_EQ (formatLoadLogLine (time, 1, "a\nb"), "7 Mar 2026 9:05:03 [tid=1] a\r\nb\r\n");
    EXPECT_EQ (formatLoadLogLine (time, 1, "a\r\nb"), "7 Mar 2026 9:05:03 [tid=1] a\r\nb\r\n");
}

TEST (Diagnostics, loadLogIsWrittenOnlyWhenSwitchedOnAndNotInDemoMode)
{
    // Each run gets its own temporary folder, so nothing else on the machine
    // appends to the same log meanwhile.
    testsupport::ScratchFolder scratch;
    const auto logFile = scratch.file ("KestrelDune_load.log");
    const auto bundle = testsupport::bundlePath().getFullPathName();
    auto runWith = [&] (const juce::StringArray& environment)
    {
        // env sets TMPDIR to the scratch folder, where the log file is expected to appear, and
        // then runs the host with the extra variables.
        juce::StringArray command { "/usr/bin/env", "TMPDIR=" + scratch.file ("").getFullPathName() };
        command.addArray (environment);
        // The host loads the bundle with its info command at a block size of 64. The lines checked
        // below expect the constructor, prepareToPlay and one processBlock call to be logged.
        command.addArray ({ testsupport::hostPath().getFullPathName(), "info", bundle, "--block", "64" });
        juce::ChildProcess process;
        EXPECT_TRUE (process.start (command));
        // Reading all of the output before waiting keeps the child from stalling on a full pipe.
        process.readAllProcessOutput();
        process.waitForProcessToFinish (60000);
    };

    runWith ({ "KESTRELDUNE_LOAD_LOG=1", "KESTRELDUNE_DEMO=1" });
    EXPECT_FALSE (logFile.exists()) << "demo mode writes nothing";

    runWith ({ "KESTRELDUNE_LOAD_LOG=true" });
    // The text true does not count; as with the demo switch, only the exact text 1 switches the
    // log on.
    EXPECT_FALSE (logFile.exists()) << "only exactly 1 switches it on";

    runWith ({ "KESTRELDUNE_LOAD_LOG=1" });
    ASSERT_TRUE (logFile.exists());

    const auto added = logFile.loadFileAsString();
    EXPECT_TRUE (added.contains ("] Processor ctor: begin\r\n"));
    EXPECT_TRUE (added.contains ("] prepareToPlay: end preparedMaxBlockSize=64"));
    // idx=0 and prepared=1 show that the first block arrived after prepare, carrying two channels
    // of 64 samples.
    EXPECT_TRUE (added.contains ("] processBlock: enter idx=0 ch=2 n=64 prepared=1"));
    EXPECT_TRUE (added.matchesWildcard ("*[tid=*] *", false));
}

TEST (InputFilter, butterworthResponsesClampsAndGlide)
{
    const double rate = 48000.0;
    auto gainAt = [rate] (const InputFilter::Biquad& c, double hz)
    {
        // Evaluates the biquad H(z) on the unit circle at hz and returns its gain in dB. Here z is
        // e^(−jω), so it plays the role of z⁻¹.
        const std::complex<double> z = std::polar (1.0, -2.0 * M_PI * hz / rate);
        const auto num = c.b0 + c.b1 * z + c.b2 * z * z;
        const auto den = 1.0 + c.a1 * z + c.a2 * z * z;
        return 20.0 * std::log10 (std::abs (num / den));
    };

    const auto hp = InputFilter::designHighPass (100.0, rate);
    // A second-order Butterworth high-pass is −3.01 dB at its cutoff. One octave below, at 50 Hz,
    // it is 10·log10(0.0625/1.0625) ≈ −12.3 dB.
    EXPECT_NEAR (gainAt (hp, 100.0), -3.01, 0.02);
    EXPECT_NEAR (gainAt (hp, 50.0), -12.3, 0.1);
    EXPECT_NEAR (gainAt (hp, 5000.0), 0.0, 0.01);
    const auto lp = InputFilter::designLowPass (4000.0, rate);
    EXPECT_NEAR (gainAt (lp, 4000.0), -3.01, 0.02);
    EXPECT_NEAR (gainAt (lp, 100.0), 0.0, 0.01);

    struct Case
    {
        double rate;
        float hp, lp, expectedHp, expectedLp;
    };
    // In these cases a high-pass of 500 is clamped to 350, and 5 Hz is raised to 20. A low-pass of
    // 50 is raised to 200. At 32000 Hz a 20000 Hz low-pass is capped at 0.45 × 32000 = 14400 Hz.
    const Case cases[] {
        { 48000.0, 500.0f, 400.0f, 350.0f, 400.0f },
        { 48000.0, 5.0f, 20000.0f, 20.0f, 20000.0f },
        { 48000.0, 100.0f, 50.0f, 100.0f, 200.0f },
        { 32000.0, 80.0f, 20000.0f, 80.0f, 14400.0f }, // designed at 0.45 x rate
    };

    for (const auto& c : cases)
    {
        InputFilter filter;
        filter.prepare (c.rate, 2);
        juce::AudioBuffer<float> buffer (2, 64);
        buffer.clear();
        // The first block after prepare takes the clamped cutoffs straight away with no glide,
        // which is why one block is enough to read them back.
        filter.process (buffer, false, true, c.hp, true, c.lp);
        EXPECT_NEAR (filter.getHighPassHz(), c.expectedHp, 0.01f) << c.hp << "/" << c.lp;
        EXPECT_NEAR (filter.getLowPassHz(), c.expectedLp, 0.01f) << c.hp << "/" << c.lp;
    }

    // 80 -> 320 Hz glides over 25 ms: halfway the cutoff has doubled.
    InputFilter filter;
    filter.prepare (rate, 1);
    // 600 samples at 48000 Hz is 12.5 ms, half of the 25 ms glide.
    juce::AudioBuffer<float> block (1, 600); // 12.5 ms
    block.clear();
    filter.process (block, false, true, 80.0f, false, 20000.0f);
    filter.process (block, false, true, 320.0f, false, 20000.0f);
    // The glide is geometric: halfway from 80 to 320 Hz is sqrt(80 × 320) = 160 Hz, not the linear
    // midpoint of 200 Hz.
    EXPECT_NEAR (filter.getHighPassHz(), 160.0f, 1.0f);
    filter.process (block, false, true, 320.0f, false, 20000.0f);
    EXPECT_NEAR (filter.getHighPassHz(), 320.0f, 0.5f);

    // A third channel is neither filtered nor touched, except for polarity.
    juce::AudioBuffer<float> three (3, 16);
    for (int ch = 0; ch < 3; ++ch)
        for (int i = 0; i < 16; ++i)
            three.setSample (ch, i, 0.5f);
    // With polarity on, channel 2 is inverted from 0.5 to −0.5 but gets no filtering, since the
    // filter was prepared for one channel.
    filter.process (three, true, true, 320.0f, false, 20000.0f);
    EXPECT_EQ (three.getSample (2, 5), -0.5f);
}

TEST (OutputAutoLevel, measurementTable)
{
    struct Case
    {
        const char* name;
        float inputLevel, outputLevel, startTrim, expectedTrim;
    };

    const Case cases[] {
        { "silence keeps the trim", 0.0f, 0.0f, 1.0f, 1.0f },
        { "6 dB quieter output doubles the trim", 0.2f, 0.1f, 1.0f, 2.0f },
        { "30 dB is limited to 24", 0.316f, 0.01f, 1.0f, std::pow (10.0f, 24.0f / 20.0f) },
        { "1024 stays 1024", 0.2f, 0.1f, 1024.0f, 1024.0f },
        { "louder output lowers the trim", 0.1f, 0.2f, 1.0f, 0.5f },
    };

    for (const auto& c : cases)
    {
        OutputAutoLevel level;
        level.prepare (48000.0);
        level.start (c.startTrim);

        bool ended = false;
        // Chunks of 480 samples are 10 ms at 48000 Hz. The 10000-chunk cap only stops a
        // measurement that never reports an end.
        for (int chunk = 0; ! ended && chunk < 10000; ++chunk)
        {
            const int n = 480;
            // These are sums of squares over 480 samples on 2 channels at a constant level, passed
            // to addChunk together with the levels themselves.
            const double inSum = 2.0 * n * c.inputLevel * c.inputLevel;
            const double outSum = 2.0 * n * c.outputLevel * c.outputLevel;
            ended = level.addChunk (inSum, c.inputLevel, outSum, c.outputLevel, n, 2);
        }

        ASSERT_TRUE (ended) << c.name;
        // The result is the starting trim scaled by the measured input-to-output ratio. For
        // example, 0.2 in and 0.1 out is 6 dB, so 1 becomes 2. The change is limited to 24 dB, and
        // a trim already at 1024 stays at 1024.
        const auto trim = applyAutoLevelResult (level.trimAtStart, computeAutoLevelTrim (level));
        EXPECT_NEAR (trim, c.expectedTrim, c.expectedTrim * 1.0e-3f) << c.name;
    }
}

// Both channels are filtered side by side; each must come out as the same
// signal filtered alone in a mono buffer, with the glide and both filters on.
TEST (InputFilter, StereoChannelsMatchTheSameSignalsFilteredAlone)
{
    const double rate = 44100.0;
    juce::AudioBuffer<float> stereo (2, 300), left (1, 300), right (1, 300);
    for (int i = 0; i < 300; ++i)
    {
        stereo.setSample (0, i, 0.6f * std::sin (0.05f * (float) i));
        stereo.setSample (1, i, i % 7 == 0 ? 0.9f : -0.1f);
    }
    left.copyFrom (0, 0, stereo, 0, 0, 300);
    right.copyFrom (0, 0, stereo, 1, 0, 300);

    InputFilter both, leftAlone, rightAlone;
    both.prepare (rate, 2);
    leftAlone.prepare (rate, 1);
    rightAlone.prepare (rate, 1);

    // The first pass runs at 60 Hz, and the jump to 400 Hz makes the second pass glide. The third
    // pass runs at the settled cutoff, and the filter states carry over between all three passes.
    for (float hp : { 60.0f, 400.0f, 400.0f })
    {
        both.process (stereo, true, true, hp, true, 5000.0f);
        leftAlone.process (left, true, true, hp, true, 5000.0f);
        rightAlone.process (right, true, true, hp, true, 5000.0f);

        for (int i = 0; i < 300; ++i)
        {
            // Exact equality is required: each channel's result must not depend on how many
            // channels share the filter.
            ASSERT_EQ (stereo.getSample (0, i), left.getSample (0, i)) << hp << " " << i;
            ASSERT_EQ (stereo.getSample (1, i), right.getSample (0, i)) << hp << " " << i;
        }
    }
}
} // namespace recordstest
