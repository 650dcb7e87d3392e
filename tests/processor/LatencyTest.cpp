#include "processor/KestrelDuneAudioProcessor.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace latencytest
{
namespace
{
void setPlain (KestrelDuneAudioProcessor& processor, const char* id, float plain)
{
    auto* parameter = processor.getParameters().getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}
} // namespace

TEST (Latency, postPathAddsLimiterLookaheadAndOversampler)
{
    KestrelDuneAudioProcessor processor;
    processor.prepareToPlay (44100.0, 512);
    const auto oversamplerLatency = processor.getEngine().getOversamplerLatency();
    EXPECT_GT (oversamplerLatency, 0);
    EXPECT_EQ (processor.getLatencySamples(), 88 + oversamplerLatency) << "2 ms look-ahead at 44.1 kHz is 88 samples";

    setPlain (processor, "limiterLookaheadMs", 5.0f);
    processor.prepareToPlay (44100.0, 512);
    EXPECT_EQ (processor.getLatencySamples(), 221 + oversamplerLatency);

    setPlain (processor, "oversampling", 0.0f);
    processor.prepareToPlay (44100.0, 512);
    EXPECT_EQ (processor.getLatencySamples(), 221);

    setPlain (processor, "tuningOn", 1.0f);
    processor.prepareToPlay (44100.0, 512);
    EXPECT_EQ (processor.getLatencySamples(), 221 + 2646) << "POST tuning adds one stretcher block, round (0.06 x 44100)";

    setPlain (processor, "mode", 0.0f);
    processor.prepareToPlay (44100.0, 512);
    EXPECT_EQ (processor.getLatencySamples(), 0) << "LIVE has no latency, with tuning on too";
}

TEST (Latency, hostSeesTheReportedLatency)
{
    const auto run = testsupport::runHost ({ "info", testsupport::bundlePath().getFullPathName(), "--rate", "44100",
                                             "--set", "oversampling=0", "--set", "limiterLookaheadMs=5" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_EQ (run.figure ("latency"), "221");
}
} // namespace latencytest
