#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace editorthroughbundletest
{
namespace
{
TEST (EditorThroughBundle, OpensAndClosesFiftyTimesWhileAudioRuns)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs an X display (the test command runs under Xvfb)";

    const auto run = testsupport::runHost ({ "editor", testsupport::bundlePath().getFullPathName(), "--seconds", "0.08", "--cycles", "50" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_EQ (run.figure ("editor_opened"), "840x1140") << "the fixed canvas, unscaled on a screen with room for it";
    // A host that aborts (a sanitizer finding) still reports exit code 0 through
    // the child-process API, so its output is shown with the missing figures.
    EXPECT_EQ (run.figure ("editor_closed"), "50") << run.output;
    EXPECT_GT (run.figure ("blocks").getIntValue(), 0);
}
} // namespace
} // namespace editorthroughbundletest
