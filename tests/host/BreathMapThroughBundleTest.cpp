#include "analysis/AnalysisPayloadCodec.h"
#include "host/HostedState.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>

namespace breathmapthroughbundletest
{
// A breath map saved in the plug-in state, loaded by a host at another sample
// rate: the map follows the rate, and the de-breath stage lowers the voice
// only inside its regions.

namespace
{
// RMS of channel 0 over [from, to).
double rms (const juce::AudioBuffer<float>& buffer, int from, int to)
{
    double sum = 0.0;
    for (int i = from; i < to; ++i)
        sum += (double) buffer.getSample (0, i) * buffer.getSample (0, i);
    return std::sqrt (sum / juce::jmax (1, to - from));
}
} // namespace

TEST (BreathMapThroughBundle, aSavedMapFollowsTheHostRateAndLowersOnlyItsRegions)
{
    testsupport::ScratchFolder scratch;
    const auto in = scratch.file ("voice.wav");
    constexpr double hostRate = 44100.0;
    constexpr int length = 2 * 44100;
    testsupport::writeSineWav (in, hostRate, 2, length, 0.3f, 220.0, 24);

    const auto bundle = testsupport::bundlePath().getFullPathName();
    const juce::StringArray settings { "--set", "cleanOn=1", "--set", "cleanDebreathAmount=100%", "--set", "outputOn=0", "--compensate" };

    // A run without a map: its output and its state, the state a host would reload.
    const auto plain = scratch.file ("plain.wav");
    const auto plainState = scratch.file ("plain.state");
    auto args = juce::StringArray { "render", bundle, in.getFullPathName(), plain.getFullPathName(), "--save-state", plainState.getFullPathName() };
    args.addArray (settings);
    const auto first = testsupport::runHost (args);
    ASSERT_EQ (first.exitCode, 0) << first.output;

    // The same state carrying a breath map analysed at 48 kHz: one breath from
    // 0.5 s to 1.0 s with its core from 0.6 s to 0.9 s.
    testsupport::HostedState state (plainState);
    ASSERT_TRUE (state.host != nullptr);
    auto xml = state.pluginXml();
    ASSERT_TRUE (xml != nullptr);
    juce::MemoryOutputStream payload;
    writeBreathPayload (payload, 48000.0, { { 24000, 48000, 28800, 43200, 1.0f, 0.25f } });
    xml->setAttribute ("breathAnalysisV1", juce::Base64::toBase64 (payload.getData(), payload.getDataSize()));
    const auto mapState = scratch.file ("map.state");
    ASSERT_TRUE (state.writeWithPluginXml (*xml, mapState));

    const auto mapped = scratch.file ("mapped.wav");
    const auto savedAgain = scratch.file ("again.state");
    args = { "render", bundle, in.getFullPathName(), mapped.getFullPathName(), "--state", mapState.getFullPathName(),
             "--save-state", savedAgain.getFullPathName() };
    args.addArray (settings);
    const auto second = testsupport::runHost (args);
    ASSERT_EQ (second.exitCode, 0) << second.output;

    // The map saved after the run is at the host's rate.
    const auto again = testsupport::HostedState (savedAgain).pluginXml();
    ASSERT_TRUE (again != nullptr);
    juce::MemoryOutputStream decoded;
    ASSERT_TRUE (juce::Base64::convertFromBase64 (decoded, again->getStringAttribute ("breathAnalysisV1")));
    const auto map = readBreathPayload (decoded.getData(), decoded.getDataSize(), 0.0);
    ASSERT_TRUE (map.has_value());
    EXPECT_EQ (map->sampleRate, hostRate);
    ASSERT_EQ (map->regions.size(), 1u);
    const auto& region = map->regions[0];
    EXPECT_EQ (region.start, 22050);
    EXPECT_EQ (region.end, 44100);
    EXPECT_EQ (region.coreStart, 26460);
    EXPECT_EQ (region.coreEnd, 39690);
    EXPECT_EQ (region.confidence, 1.0f);

    // The output: unchanged outside the region (the gain returns within a few
    // tens of milliseconds after it), deeply lowered across its core.
    juce::AudioBuffer<float> without, with;
    double rate = 0.0;
    int bits = 0;
    ASSERT_TRUE (testsupport::readAudio (plain, without, rate, bits));
    ASSERT_TRUE (testsupport::readAudio (mapped, with, rate, bits));
    ASSERT_EQ (with.getNumSamples(), without.getNumSamples());

    struct Window { const char* name; int from; int to; double minDb; double maxDb; };
    const Window windows[] = {
        { "before the region", 2000, 22000, -0.01, 0.01 },
        { "core", 26460, 39690, -40.0, -30.0 },
        { "well after the region", 44100 + 4410, length - 2000, -0.01, 0.01 },
    };
    for (const auto& w : windows)
    {
        const auto change = 20.0 * std::log10 (rms (with, w.from, w.to) / rms (without, w.from, w.to));
        EXPECT_GE (change, w.minDb) << w.name;
        EXPECT_LE (change, w.maxDb) << w.name;
    }
}
} // namespace breathmapthroughbundletest
