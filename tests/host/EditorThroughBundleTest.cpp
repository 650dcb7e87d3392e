#include "host/HostedState.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
bool hasDisplay() { return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty(); }

TEST (EditorThroughBundle, OpensAndClosesFiftyTimesWhileAudioRuns)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs an X display (the test command runs under Xvfb)";

    const auto run = testsupport::runHost ({ "editor", testsupport::bundlePath().getFullPathName(), "--seconds", "0.08", "--cycles", "50" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_EQ (run.figure ("editor_opened"), "840x1140") << "the fixed canvas, unscaled on a screen with room for it";
    // A host that aborts (a sanitizer finding) still reports exit code 0 through
    // the child-process API, so its output is shown with the missing figures.
    EXPECT_EQ (run.figure ("editor_closed"), "50") << run.output;
    EXPECT_GT (run.figure ("blocks").getIntValue(), 0);
}

// Every PARAM of a saved state, by ID.
std::map<juce::String, juce::String> savedParameters (const juce::File& file)
{
    std::map<juce::String, juce::String> values;
    if (const auto xml = testsupport::HostedState (file).pluginXml())
        for (const auto* param : xml->getChildWithTagNameIterator ("PARAM"))
            values[param->getStringAttribute ("id")] = param->getStringAttribute ("value");
    return values;
}

// A user opens the editor while a track plays a steady voice-level tone and
// only looks: when the window closes, every parameter is as it was. The
// editor once started Gate AUTO by itself at every open (the chip's binding
// announced the parameter's value as a click) and rewrote the gate about
// 8 s later; 20 s covers that and every other AUTO listen, the longest of
// which needs under 5 s of voice.
TEST (EditorThroughBundle, LookingAtTheEditorWhileAudioPlaysChangesNoParameter)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs an X display (the test command runs under Xvfb)";

    testsupport::ScratchFolder scratch;
    const auto bundle = testsupport::bundlePath().getFullPathName();
    const auto in = scratch.file ("in.wav");
    testsupport::writeSineWav (in, 48000.0, 2, 48000, 0.1f, 220.0);

    const auto without = scratch.file ("without.state");
    const auto rendered = testsupport::runHost ({ "render", bundle, in.getFullPathName(), scratch.file ("out.wav").getFullPathName(),
                                                  "--save-state", without.getFullPathName() });
    ASSERT_EQ (rendered.exitCode, 0) << rendered.output;

    const auto with = scratch.file ("with.state");
    const auto opened = testsupport::runHost ({ "editor", bundle, "--seconds", "20", "--save-state", with.getFullPathName() });
    ASSERT_EQ (opened.exitCode, 0) << opened.output;
    ASSERT_EQ (opened.figure ("editor_closed"), "1") << opened.output;

    const auto before = savedParameters (without);
    const auto after = savedParameters (with);
    ASSERT_GT (before.size(), 150u);
    ASSERT_EQ (before.size(), after.size());
    for (const auto& [id, value] : before)
        EXPECT_EQ (after.at (id), value) << id;
}
} // namespace
