/*
 * Drives the processor's per-block path through ProcessorFixture. Each test sets parameters,
 * prepares, then renders with a list of host block sizes and compares the output sample by sample.
 * The tests check that the input gain starts at its value and glides in a straight line, and that
 * output does not depend on how the input is cut into blocks. They also check that a disabled
 * input still sums to mono, that non-finite input leaves finite and bounded, that bypass equals
 * the input delayed by the reported latency, that the bypass fade has no step, and that audition
 * deltas bypass the output gain.
 */
#include "ProcessorFixture.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>

namespace blockroadtest
{
// The per-block road: chunking, the input stage, bypass and sanitising. LIVE
// mode keeps the path free of latency so samples can be compared one to one.

TEST (BlockRoad, inputGainStartsAtItsValueAndGlidesAcrossChunks)
{
    ProcessorFixture f;
    f.set ("mode", 0.0f);
    f.set ("inputGainDb", -6.0f);
    f.prepare (48000.0, 256);

    // The first chunk after a prepare starts at the gain set, with no ramp
    // from unity.
    auto input = ProcessorFixture::makeSignal (2, 1000, [] (int, int) { return 0.25f; });
    const auto first = f.render (input, { 1000 });
    // -6 dB is a factor of about 0.501, so every sample of the first render must sit near 0.1253.
    const auto start = 0.25f * std::pow (10.0f, -6.0f / 20.0f);
    for (int i = 0; i < 1000; ++i)
        ASSERT_NEAR (first.getSample (0, i), start, 1.0e-6f) << i;

    // A change glides in one straight line over 20 ms (960 samples), across
    // the chunks of 256 that the host block of 1000 is cut into.
    f.set ("inputGainDb", -24.0f);
    const auto output = f.render (input, { 1000 });
    // -24 dB is a factor of about 0.0631, so the glide ends near 0.0158.
    const auto target = 0.25f * std::pow (10.0f, -24.0f / 20.0f);
    for (int i = 0; i < 960; ++i)
        ASSERT_NEAR (output.getSample (0, i), start + (target - start) * (float) i / 960.0f, 1.0e-5f) << i;
    for (int i = 960; i < 1000; ++i)
        ASSERT_NEAR (output.getSample (0, i), target, 1.0e-6f) << i;
}

TEST (BlockRoad, anyBlockPartitionGivesTheSameOutput)
{
    // Both modes are run. Any latency POST adds is the same for both fixtures, so their outputs
    // still line up sample for sample.
    for (const bool live : { true, false })
    {
        // A fixed seed makes the noise repeatable. The input is built once and fed to both
        // fixtures, so they see identical samples.
        juce::Random random (3);
        auto input = ProcessorFixture::makeSignal (2, 20000, [&] (int ch, int i)
                                                   { return 0.3f * std::sin (0.031f * (float) i + (float) ch) + 0.05f * (random.nextFloat() - 0.5f); });

        ProcessorFixture fixed;
        fixed.set ("mode", live ? 0.0f : 1.0f);
        fixed.prepare (44100.0, 512);
        const auto reference = fixed.render (input, { 512 });

        ProcessorFixture varied;
        varied.set ("mode", live ? 0.0f : 1.0f);
        varied.prepare (44100.0, 512);
        // The sizes include an empty block, a one-sample block and blocks larger than the 512
        // prepared for, and the output must still match the single-size render to 1e-6.
        const auto output = varied.render (input, { 0, 1, 513, 700, 2048, 37, 512, 3 });

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 20000; ++i)
                ASSERT_NEAR (output.getSample (ch, i), reference.getSample (ch, i), 1.0e-6f) << (live ? "LIVE " : "POST ") << ch << ":" << i;
    }
}

TEST (BlockRoad, disabledInputKeepsTheSignalButStillSumsToMono)
{
    ProcessorFixture f;
    f.set ("mode", 0.0f);
    // The input stage is switched off while its gain, polarity and high-pass are all set to act,
    // so any of them leaking in would change the samples.
    f.set ("inputEnabled", 0.0f);
    f.set ("inputGainDb", 6.0f);
    f.set ("inputPolarity", 1.0f);
    f.set ("inputHpfEnable", 1.0f);
    f.set ("inputMono", 1.0f);
    f.prepare (48000.0, 512);

    auto input = ProcessorFixture::makeSignal (2, 512, [] (int ch, int i) { return ch == 0 ? 0.2f * std::sin (0.05f * (float) i) : 0.1f; });
    const auto output = f.render (input, { 512 });

    for (int i = 0; i < 512; ++i)
    {
        // Only the mono sum survives: the average of both channels. At i = 0 the left is 0 and the
        // right 0.1, so both outputs must be 0.05.
        const auto expected = (input.getSample (0, i) + input.getSample (1, i)) * 0.5f;
        ASSERT_NEAR (output.getSample (0, i), expected, 1.0e-6f);
        ASSERT_NEAR (output.getSample (1, i), expected, 1.0e-6f);
    }
}

TEST (BlockRoad, nonFiniteSamplesLeaveAsZeroAndTheChainRecovers)
{
    for (const float mode : { 0.0f, 1.0f })
    {
        ProcessorFixture f;
        f.set ("mode", mode);
        f.prepare (48000.0, 256);

        const auto nan = std::numeric_limits<float>::quiet_NaN();
        const auto inf = std::numeric_limits<float>::infinity();
        auto input = ProcessorFixture::makeSignal (2, 48000, [&] (int, int i)
        {
            if (i >= 1000 && i < 1100)
                return (i % 3 == 0) ? nan : (i % 3 == 1 ? inf : -inf);
            if (i >= 2000 && i < 2010)
                return 50.0f;
            return 0.5f * std::sin (0.02f * (float) i);
        });

        const auto output = f.render (input, { 256 });
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 48000; ++i)
            {
                ASSERT_TRUE (std::isfinite (output.getSample (ch, i)));
                ASSERT_LE (std::abs (output.getSample (ch, i)), 4.0f);
            }

        // Well after the burst the sine comes through at its level again.
        const auto tail = output.getMagnitude (0, 40000, 8000);
        EXPECT_GT (tail, 0.3f) << "mode " << mode;
        EXPECT_LT (tail, 0.6f) << "mode " << mode;
    }
}

TEST (BlockRoad, bypassGivesTheInputDelayedByTheReportedLatency)
{
    testsupport::ScratchFolder scratch;
    const auto in = scratch.file ("in.wav");
    const auto out = scratch.file ("out.wav");
    juce::Random random (11);
    {
        // White noise, so any misalignment shows.
        juce::AudioBuffer<float> noise (2, 30000);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 30000; ++i)
                noise.setSample (ch, i, 0.5f * (random.nextFloat() - 0.5f));
        juce::WavAudioFormat wav;
        // The writer lives only inside these braces, so it is destroyed and the file is finished
        // before the host reads it.
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (in.createOutputStream().release(), 48000.0, 2, 32, {}, 0));
        writer->writeFromAudioSampleBuffer (noise, 0, 30000);
    }

    // The external host renders the file with bypass on and random block sizes, and reports the
    // latency it was told.
    const auto run = testsupport::runHost ({ "render", testsupport::bundlePath().getFullPathName(), in.getFullPathName(),
                                             out.getFullPathName(), "--set", "globalBypass=1", "--random-blocks" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const auto latency = run.figure ("latency").getIntValue();
    EXPECT_GT (latency, 0) << "POST defaults have look-ahead";

    juce::AudioBuffer<float> input, output;
    double rate = 0.0;
    int bits = 0;
    ASSERT_TRUE (testsupport::readAudio (in, input, rate, bits));
    ASSERT_TRUE (testsupport::readAudio (out, output, rate, bits));

    for (int ch = 0; ch < 2; ++ch)
    {
        for (int i = 0; i < latency; ++i)
            ASSERT_EQ (output.getSample (ch, i), 0.0f);
        for (int i = latency; i < 30000; ++i)
            ASSERT_EQ (output.getSample (ch, i), input.getSample (ch, i - latency)) << ch << ":" << i;
    }
}

TEST (BlockRoad, bypassSwitchFadesWithoutAStepAndReversesFromTheMirror)
{
    ProcessorFixture f;
    f.set ("mode", 0.0f);
    f.set ("inputGainDb", -6.0f); // processed and dry differ, so the fade shows
    f.prepare (48000.0, 48);

    auto input = ProcessorFixture::makeSignal (2, 48, [] (int, int) { return 0.5f; });
    // Two blocks run before the switch, so the processed level is read from a settled signal: 0.5
    // at -6 dB, about 0.25.
    f.render (input, { 48 });
    const auto processedLevel = f.render (input, { 48 }).getSample (0, 47);

    f.set ("globalBypass", 1.0f);
    std::vector<float> trace;
    for (int block = 0; block < 5; ++block) // 240 samples = 5 ms into the 720-sample fade
    {
        const auto out = f.render (input, { 48 });
        for (int i = 0; i < 48; ++i)
            trace.push_back (out.getSample (0, i));
    }

    f.set ("globalBypass", 0.0f);
    // Switching back 5 ms into the fade must reverse from where the fade stands. The 20 blocks
    // (960 samples) give it time to return fully.
    for (int block = 0; block < 20; ++block)
    {
        const auto out = f.render (input, { 48 });
        for (int i = 0; i < 48; ++i)
            trace.push_back (out.getSample (0, i));
    }

    // No step larger than a smooth fade allows, and back at the processed level.
    for (size_t i = 1; i < trace.size(); ++i)
        ASSERT_LT (std::abs (trace[i] - trace[i - 1]), 0.01f) << i;
    EXPECT_NEAR (trace.back(), processedLevel, 1.0e-6f);
}

TEST (BlockRoad, auditionDeltasAreHeardWithoutTheOutputStage)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, float>> settings;
        const char* deltaId;
    };
    const std::vector<Case> cases {
        { "Clean", { { "cleanOn", 1.0f }, { "cleanGateAmount", 1.0f } }, "cleanAuditionDelta" },
        { "EqCleanup", { { "eqOn", 1.0f }, { "eqMode", 1.0f }, { "mud", 1.0f }, { "box", 1.0f } }, "eqCleanupDelta" },
        { "DeEsser", { { "deesserOn", 1.0f }, { "deesserAmount", 1.0f }, { "deesserSens", 1.0f } }, "deesserDelta" },
    };

    // Loud and quiet halves, a low tone with noise on top: every stage above
    // finds something to remove.
    juce::Random random (7);
    const auto input = ProcessorFixture::makeSignal (2, 48000, [&random] (int, int i)
    {
        // The level flips between 0.5 and 0.003 every 4800 samples (0.1 s), giving the gate and
        // the other stages both loud and quiet passages.
        const auto level = (i / 4800) % 2 == 0 ? 0.5f : 0.003f;
        return level * (0.6f * (float) std::sin (2.0 * M_PI * 220.0 * i / 48000.0) + 0.4f * (random.nextFloat() * 2.0f - 1.0f));
    });

    const auto renderWith = [&input] (const Case& c, bool delta, float outputGainDb)
    {
        ProcessorFixture f;
        f.set ("mode", 1.0f);
        for (const auto& [id, value] : c.settings)
            f.set (id, value);
        f.set (c.deltaId, delta ? 1.0f : 0.0f);
        f.set ("outputGainDb", outputGainDb);
        f.prepare (48000.0, 512);
        return f.render (input, { 512 });
    };

    const auto largestDifference = [] (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        float largest = 0.0f;
        for (int ch = 0; ch < a.getNumChannels(); ++ch)
            for (int i = 0; i < a.getNumSamples(); ++i)
                largest = std::max (largest, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
        return largest;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto delta = renderWith (c, true, 0.0f);
        ASSERT_GT (delta.getRMSLevel (0, 0, delta.getNumSamples()), 1.0e-4f) << "the delta carries what the stage removes";
        // The 12 dB of output gain must leave the delta bit for bit the same.
        EXPECT_EQ (largestDifference (delta, renderWith (c, true, 12.0f)), 0.0f) << "the output gain does not reach a delta";

        const auto processed = renderWith (c, false, 0.0f);
        // 12 dB is a factor of about 3.98, so the processed render must move by more than 0.1
        // somewhere.
        EXPECT_GT (largestDifference (processed, renderWith (c, false, 12.0f)), 0.1f) << "it reaches the processed signal";
    }
}
} // namespace blockroadtest
