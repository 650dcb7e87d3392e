#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace latencytabletest
{
// The latency the host is told, row by row, against the real delay of an
// impulse rendered through the bundle.

namespace
{
struct Row
{
    const char* name;
    juce::StringArray sets;
    int expectedLatency; // -1: only compare with the measured delay
    int tolerance;       // samples the peak may move through the oversampler's and the de-esser's filters
};

int measuredDelay (const juce::File& out)
{
    juce::AudioBuffer<float> buffer;
    double rate = 0.0;
    int bits = 0;
    if (! testsupport::readAudio (out, buffer, rate, bits))
        return -1;

    int best = -1;
    float bestValue = 0.0f;
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        if (std::abs (buffer.getSample (0, i)) > bestValue)
        {
            bestValue = std::abs (buffer.getSample (0, i));
            best = i;
        }
    return best;
}
} // namespace

TEST (LatencyTable, reportedLatencyMatchesTheImpulseDelay)
{
    testsupport::ScratchFolder scratch;
    const auto in = scratch.file ("impulse.wav");
    {
        juce::AudioBuffer<float> impulse (2, 16000);
        impulse.clear();
        impulse.setSample (0, 4000, 0.5f);
        impulse.setSample (1, 4000, 0.5f);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (in.createOutputStream().release(), 48000.0, 2, 32, {}, 0));
        writer->writeFromAudioSampleBuffer (impulse, 0, 16000);
    }

    const Row rows[] {
        { "LIVE defaults", { "mode=0" }, 0, 0 },
        { "LIVE with everything on", { "mode=0", "cleanOn=1", "cleanGateAmount=20%", "cleanClickSensitivity=50%", "deesserOn=1", "limiterLookaheadMs=5" }, 0, 1 },
        { "POST defaults", {}, -1, 2 },
        { "POST without oversampling", { "oversampling=0" }, 96, 0 },
        { "POST look-ahead 5 ms", { "oversampling=0", "limiterLookaheadMs=5" }, 240, 0 },
        { "POST de-esser", { "oversampling=0", "limiterOn=0", "deesserOn=1" }, 96, 1 },
        { "POST gate", { "oversampling=0", "limiterOn=0", "cleanOn=1", "cleanGateAmount=1%" }, 144, 0 },
        { "POST de-click", { "oversampling=0", "limiterOn=0", "cleanOn=1", "cleanClickSensitivity=1%" }, 96, 0 },
        { "POST 2X de-esser", { "limiterOn=0", "deesserOn=1" }, 99, 4 }, // (192 + 1) / 2 + the oversampler's 3
        { "POST tuning", { "oversampling=0", "limiterOn=0", "tuningOn=1", "tuningAmount=0%" }, 2880, 2 }, // round (0.06 x 48000)
    };

    for (const auto& row : rows)
    {
        const auto out = scratch.file ("out.wav");
        juce::StringArray args { "render", testsupport::bundlePath().getFullPathName(), in.getFullPathName(), out.getFullPathName() };
        for (const auto& s : row.sets)
            args.addArray ({ "--set", s });

        const auto run = testsupport::runHost (args);
        ASSERT_EQ (run.exitCode, 0) << row.name << "\n" << run.output;

        const auto reported = run.figure ("latency").getIntValue();
        if (row.expectedLatency >= 0)
        {
            EXPECT_EQ (reported, row.expectedLatency) << row.name;
        }

        EXPECT_NEAR (measuredDelay (out) - 4000, reported, row.tolerance) << row.name;
    }
}
} // namespace latencytabletest
