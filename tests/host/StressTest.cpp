#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace stresstest
{
// The quick host-conformance stress on the built bundle: rates, block sizes,
// mono and stereo, hostile input, automation from two threads, mode and
// section switches and state round trips, with every output sample checked.
TEST (HostStress, quickRunPassesWithEveryOutputSampleClean)
{
    const auto run = testsupport::runHost ({ "stress", testsupport::bundlePath().getFullPathName(), "--quick" }, 600000);

    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_EQ (run.figure ("result"), "pass") << run.output;

    for (const auto* figure : { "nan_samples", "inf_samples", "denormal_samples", "over_clamp_samples" })
        EXPECT_EQ (run.figure (figure), "0") << figure << "\n" << run.output;

    // Every case ran, automation came from both threads, and the state was
    // either checked in every case or honestly reported as not saved.
    EXPECT_EQ (run.figure ("cases"), "30") << run.output;
    EXPECT_GT (run.figure ("audio_thread_parameter_changes").getIntValue(), 1000) << run.output;
    EXPECT_GT (run.figure ("message_thread_parameter_changes").getIntValue(), 0) << run.output;

    if (run.figure ("state") != "not saved by the plug-in")
    {
        EXPECT_EQ (run.figure ("state_round_trips"), "30") << run.output;
    }
}

// A bundle that cannot be loaded is an error, not a pass.
TEST (HostStress, failsOnAMissingBundle)
{
    testsupport::ScratchFolder scratch;
    const auto run = testsupport::runHost ({ "stress", scratch.file ("missing.vst3").getFullPathName(), "--quick" });

    EXPECT_NE (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("bundle not found")) << run.output;
}
} // namespace stresstest
