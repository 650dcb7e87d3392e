#include "ProcessorFixture.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>

namespace pathswitchtest
{
TEST (PathSwitch, modeChangeWhileAudioPlaysFadesWithoutAStep)
{
    ProcessorFixture f;
    f.set ("oversampling", 0.0f);
    f.set ("limiterOn", 0.0f); // both paths then carry the sine without delay
    f.prepare (48000.0, 64);

    auto sine = [] (int block)
    {
        return ProcessorFixture::makeSignal (2, 64, [block] (int, int i) { return 0.3f * std::sin (0.02f * (float) (block * 64 + i)); });
    };

    std::vector<float> trace;
    for (int block = 0; block < 100; ++block)
    {
        if (block == 40) f.set ("mode", 0.0f);
        if (block == 43) f.set ("mode", 1.0f); // 3 ms in: reverses from the mirrored position
        if (block == 70) f.set ("mode", 0.0f);

        const auto out = f.render (sine (block), { 64 });
        for (int i = 0; i < 64; ++i)
            trace.push_back (out.getSample (0, i));

        if (block == 40)
        {
            EXPECT_TRUE (f.processor.getEngine().isPathFading());
        }
    }

    // The sine's own largest step is 0.3 x 0.02 = 0.006; an equal-power fade of
    // two equal signals lifts it by at most sqrt 2. A click would be far larger.
    for (size_t i = 1; i < trace.size(); ++i)
        ASSERT_LT (std::abs (trace[i] - trace[i - 1]), 0.006f * 1.4143f + 1.0e-4f) << i;

    const auto& engine = f.processor.getEngine();
    EXPECT_EQ (engine.getPathFadeLength(), 720);
    EXPECT_FALSE (engine.isPathFading());
    EXPECT_EQ (engine.getCurrentPath(), 0);
}

TEST (PathSwitch, oversamplingToggledDuringARealtimeRenderIsAppliedAndReported)
{
    testsupport::ScratchFolder scratch;
    const auto in = scratch.file ("in.wav");
    const auto out = scratch.file ("out.wav");
    testsupport::writeSineWav (in, 48000.0, 2, 48000, 0.3f, 300.0);

    const auto run = testsupport::runHost ({ "render", testsupport::bundlePath().getFullPathName(), in.getFullPathName(),
                                             out.getFullPathName(), "--block", "480", "--realtime", "--at", "0.3:oversampling=0" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_EQ (run.figure ("latency_end").getIntValue(), 96) << run.output;
    EXPECT_EQ (run.figure ("latency").getIntValue(), 99) << run.output;
    EXPECT_LT (run.figure ("peak_out_db").getDoubleValue(), -10.0);
}
} // namespace pathswitchtest
