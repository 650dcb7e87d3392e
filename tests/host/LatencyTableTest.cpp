/*
 * Checks two things about the latency the plug-in reports to a host, by running the host tool
 * against the built bundle. The first test writes a stereo impulse file once, then renders it
 * under each row's settings. For each row it compares the reported figure with a fixed expectation
 * and with where the impulse's peak actually lands in the output. The second test only queries the
 * bundle's info for several knob settings per group of switches. It requires that each group
 * reports a single latency.
 */
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <iostream>
#include <set>

namespace latencytabletest
{
// The latency the host is told, row by row, against the real delay of an
// impulse rendered through the bundle.

namespace
{
// One render configuration: the --set arguments passed to the host and what its reported latency
// must satisfy.
struct Row
{
    const char* name;
    juce::StringArray sets;
    int expectedLatency; // -1: only compare with the measured delay
    int tolerance;       // samples the peak may move through the oversampler's and the de-esser's filters
};

// Returns the index of the loudest sample in channel 0 of the rendered file, or -1 if the file
// cannot be read. For example, an impulse written at 4000 and delayed 96 samples peaks at 4096.
int measuredDelay (const juce::File& out)
{
    juce::AudioBuffer<float> buffer;
    double rate = 0.0;
    int bits = 0;
    if (! testsupport::readAudio (out, buffer, rate, bits))
        return -1;

    // The comparison is strict against a start of 0, so an all-silent channel also leaves -1.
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

// Each row needs its reported latency to be within tolerance of the peak's shift, plus an exact
// match when the row states a value.
TEST (LatencyTable, reportedLatencyMatchesTheImpulseDelay)
{
    testsupport::ScratchFolder scratch;
    const auto in = scratch.file ("impulse.wav");
    {
        // 16000 samples at 48 kHz with the impulse at 4000 leaves room for the largest expected
        // delay: 4000 + 10688 = 14688 < 16000.
        juce::AudioBuffer<float> impulse (2, 16000);
        impulse.clear();
        impulse.setSample (0, 4000, 0.5f);
        impulse.setSample (1, 4000, 0.5f);
        juce::WavAudioFormat wav;
        // The writer lives in its own block, so it is destroyed and the file finished before any
        // render reads it.
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (in.createOutputStream().release(), 48000.0, 2, 32, {}, 0));
        writer->writeFromAudioSampleBuffer (impulse, 0, 16000);
    }

    // A total of 96 + 1200 + 7200 + 2048 + 144 = 10688 gives the two Clean rows their figure. Both
    // rows expect it whichever Clean part is made active.
    const Row rows[] {
        { "LIVE defaults", { "mode=0" }, 0, 0 },
        { "LIVE with everything on", { "mode=0", "cleanOn=1", "cleanGateAmount=20%", "cleanClickSensitivity=50%", "deesserOn=1", "limiterLookaheadMs=5" }, 0, 1 },
        { "POST defaults", {}, -1, 2 },
        { "POST without oversampling", { "oversampling=0" }, 96, 0 },
        { "POST look-ahead 5 ms", { "oversampling=0", "limiterLookaheadMs=5" }, 240, 0 },
        { "POST de-esser", { "oversampling=0", "limiterOn=0", "deesserOn=1" }, 96, 1 },
        // Clean in POST: de-click 96, denoise 1200, de-breath 7200, de-room 2048 and the gate's 144, acting or not.
        { "POST Clean with the gate", { "oversampling=0", "limiterOn=0", "cleanOn=1", "cleanGateAmount=1%" }, 10688, 0 },
        { "POST Clean with de-click", { "oversampling=0", "limiterOn=0", "cleanOn=1", "cleanClickSensitivity=1%" }, 10688, 0 },
        { "POST 2X de-esser", { "limiterOn=0", "deesserOn=1" }, 99, 4 }, // (192 + 1) / 2 + the oversampler's 3
        { "POST tuning", { "oversampling=0", "limiterOn=0", "tuningOn=1", "tuningAmount=0%" }, 2880, 2 }, // round (0.06 x 48000)
    };

    for (const auto& row : rows)
    {
        // Every row writes to the same output path, replacing the previous render.
        const auto out = scratch.file ("out.wav");
        juce::StringArray args { "render", testsupport::bundlePath().getFullPathName(), in.getFullPathName(), out.getFullPathName() };
        for (const auto& s : row.sets)
            args.addArray ({ "--set", s });

        const auto run = testsupport::runHost (args);
        // An assertion here ends the whole test, so later rows are not rendered after a failed
        // run.
        ASSERT_EQ (run.exitCode, 0) << row.name << "\n" << run.output;

        const auto reported = run.figure ("latency").getIntValue();
        // Rows marked -1 skip the exact check and rely on the measured comparison below.
        if (row.expectedLatency >= 0)
        {
            EXPECT_EQ (reported, row.expectedLatency) << row.name;
        }

        // The impulse sits at sample 4000, so the shift is the peak index minus 4000. For the 5 ms
        // look-ahead row, the peak must be at 4240 for a reported 240. A failed read gives -4001
        // and fails.
        EXPECT_NEAR (measuredDelay (out) - 4000, reported, row.tolerance) << row.name;
    }
}

// The latency a host is told depends on the switches alone: for each setting
// of them, every setting of the knobs gives the same figure.
TEST (LatencyTable, oneLatencyPerSettingOfTheSwitches)
{
    // One group of switches together with several knob settings tried under it.
    struct Row
    {
        const char* name;
        juce::StringArray switches;
        std::vector<juce::StringArray> knobs;
    };

    const std::vector<juce::StringArray> cleanKnobs {
        {}, { "cleanGateAmount=60%" }, { "cleanClickSensitivity=50%" },
        { "cleanDenoiseAmount=50%", "cleanDebreathAmount=50%", "cleanDeroomAmount=50%" },
    };
    const std::vector<juce::StringArray> characterKnobs {
        {}, { "effectCharacterPitch=-5" }, { "effectCharacterPitch=-5", "effectCharacterMix=0%" },
        { "effectCharacterShift=50%" }, { "effectCharacterDrive=50%" }, { "effectCharacterMonster=-50%" },
        { "effectCharacterSub=60%" }, { "effectCharacterMix=0%" },
    };
    const Row rows[] {
        { "POST Clean", { "cleanOn=1" }, cleanKnobs },
        { "LIVE Clean", { "mode=0", "cleanOn=1" }, cleanKnobs },
        { "harmony with a shifted voice", { "effectOn=1", "effectHarmonyOn=1", "effectHarmonyVoice1=4" },
          { { "effectHarmonyMix=0%" }, { "effectHarmonyMix=40%" }, { "effectHarmonyMix=100%" } } },
        { "character", { "effectOn=1", "effectCharacterOn=1" }, characterKnobs },
    };

    for (const auto& row : rows)
    {
        // Collects distinct figures; duplicates collapse, so a steady latency leaves exactly one
        // entry.
        std::set<int> latencies;
        for (const auto& knobs : row.knobs)
        {
            // Uses the info command, so no audio is rendered; only the reported latency is read.
            juce::StringArray args { "info", testsupport::bundlePath().getFullPathName() };
            for (const auto& s : row.switches)
                args.addArray ({ "--set", s });
            for (const auto& s : knobs)
                args.addArray ({ "--set", s });

            const auto run = testsupport::runHost (args);
            ASSERT_EQ (run.exitCode, 0) << row.name << "\n" << run.output;
            const auto latency = run.figure ("latency").getIntValue();
            // Prints every figure so a failing group shows which knob setting moved the latency.
            std::cout << "[ latency ] " << row.name << " " << knobs.joinIntoString (" ") << ": " << latency << std::endl;
            latencies.insert (latency);
        }
        EXPECT_EQ (latencies.size(), 1u) << row.name;
    }
}
} // namespace latencytabletest
