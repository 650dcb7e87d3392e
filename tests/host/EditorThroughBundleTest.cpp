#include "host/HostedState.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace editorthroughbundletest
{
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

// Saves the state a short render leaves (no editor), with the given --set
// pairs applied; the run's output when it fails.
juce::String saveStateWithoutEditor (const testsupport::ScratchFolder& scratch, const juce::File& state, const juce::StringArray& sets)
{
    const auto in = scratch.file ("in.wav");
    testsupport::writeSineWav (in, 48000.0, 2, 4800, 0.1f, 220.0);
    juce::StringArray args { "render", testsupport::bundlePath().getFullPathName(), in.getFullPathName(),
                             scratch.file ("out.wav").getFullPathName(), "--save-state", state.getFullPathName() };
    for (const auto& pair : sets)
        args.addArray ({ "--set", pair });
    const auto run = testsupport::runHost (args);
    return run.exitCode == 0 ? juce::String() : run.output;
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
    const auto without = scratch.file ("without.state");
    ASSERT_EQ (saveStateWithoutEditor (scratch, without, {}), "");

    const auto with = scratch.file ("with.state");
    const auto opened = testsupport::runHost ({ "editor", testsupport::bundlePath().getFullPathName(), "--seconds", "20",
                                                "--save-state", with.getFullPathName() });
    ASSERT_EQ (opened.exitCode, 0) << opened.output;
    ASSERT_EQ (opened.figure ("editor_closed"), "1") << opened.output;

    const auto before = savedParameters (without);
    const auto after = savedParameters (with);
    ASSERT_GT (before.size(), 150u);
    ASSERT_EQ (before.size(), after.size());
    for (const auto& [id, value] : before)
        EXPECT_EQ (after.at (id), value) << id;
}

// An editor session set up and saved as a render is: --state, then
// --preset, then --set before the editor opens; --save-state as it closed.
TEST (EditorThroughBundle, SessionTakesStatePresetAndSetsAndSavesItsState)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs an X display (the test command runs under Xvfb)";

    testsupport::ScratchFolder scratch;
    const auto bundle = testsupport::bundlePath().getFullPathName();
    const auto base = scratch.file ("base.state");
    ASSERT_EQ (saveStateWithoutEditor (scratch, base, { "inputGainDb=3" }), "");

    const auto fromState = scratch.file ("from-state.state");
    auto run = testsupport::runHost ({ "editor", bundle, "--seconds", "0.5", "--state", base.getFullPathName(), "--set", "cleanGateAmount=50%",
                                       "--save-state", fromState.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    auto saved = savedParameters (fromState);
    EXPECT_NEAR (saved["inputGainDb"].getFloatValue(), 3.0f, 1.0e-3f) << "the state loaded";
    EXPECT_NEAR (saved["cleanGateAmount"].getFloatValue(), 0.5f, 1.0e-3f) << "then the --set";

    const auto fromPreset = scratch.file ("from-preset.state");
    run = testsupport::runHost ({ "editor", bundle, "--seconds", "0.5", "--preset", "Clean Voice", "--set", "dynMix=40%",
                                  "--save-state", fromPreset.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    saved = savedParameters (fromPreset);
    EXPECT_NEAR (saved["inputHpfHz"].getFloatValue(), 80.0f, 0.01f) << "the preset applied";
    EXPECT_NEAR (saved["cleanGateAmount"].getFloatValue(), 0.28f, 1.0e-3f);
    EXPECT_NEAR (saved["dynMix"].getFloatValue(), 0.4f, 1.0e-3f) << "then the --set";

    run = testsupport::runHost ({ "editor", bundle, "--seconds", "0.1", "--save-state", scratch.file ("nowhere/x.state").getFullPathName() });
    EXPECT_NE (run.exitCode, 0);
    EXPECT_TRUE (run.output.contains ("cannot write state file")) << run.output;
}

// scripts/screenshot.sh at content scale 2 gives the editor a display with
// room for it: the picture holds the whole 1680 x 2280 window, painted down
// to the Output card at its bottom right.
TEST (EditorThroughBundle, ScreenshotAtScaleTwoHoldsTheWholeWindow)
{
    if (! testsupport::canTakeEditorScreenshots())
        GTEST_SKIP() << "needs ImageMagick's import and Xvfb";

    const auto [image, log] = testsupport::takeEditorScreenshot (0.5, { "--scale", "2" });
    ASSERT_TRUE (image.isValid()) << log;
    EXPECT_EQ (image.getWidth(), 1680) << log;
    EXPECT_EQ (image.getHeight(), 2280) << log;
    // The Output card (x 330..608, y 973..1126 at scale 1) is a light card.
    const auto outputCard = image.getClippedImage ({ 700, 2000, 500, 200 });
    double brightness = 0.0;
    for (int y = 0; y < outputCard.getHeight(); ++y)
        for (int x = 0; x < outputCard.getWidth(); ++x)
            brightness += outputCard.getPixelAt (x, y).getBrightness();
    EXPECT_GT (brightness / (outputCard.getWidth() * outputCard.getHeight()), 0.5) << log;
}
} // namespace
} // namespace editorthroughbundletest
