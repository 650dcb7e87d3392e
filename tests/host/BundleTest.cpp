/*
 * Drives the built VST3 bundle the way a host meets it, mostly through the kd-host tool run as a
 * child process by testsupport::runHost. Each test passes a command (layouts, info, render,
 * params, editor) and reads named values back from the tool's output with run.figure, checking the
 * exit code as well. The export test loads the shared library directly with dlopen. The editor
 * tests need an X display and skip themselves without one.
 */
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace bundletest
{
// The built bundle as a host meets it: its exports, loading, bus layouts,
// rendering through kd-host and the host tool's errors.

TEST (Bundle, exportsTheVst3EntryPoints)
{
    // The Linux VST3 layout keeps the binary under Contents/x86_64-linux inside the bundle folder.
    const auto library = testsupport::bundlePath().getChildFile ("Contents/x86_64-linux/KestrelDune.so");
    ASSERT_TRUE (library.existsAsFile()) << library.getFullPathName();

    // RTLD_NOW resolves every symbol at load time, so any unresolved dependency fails here, and
    // dlerror explains why.
    void* handle = dlopen (library.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (handle, nullptr) << dlerror();
    // These three are the symbols a Linux VST3 host looks up to enter the module and get its
    // factory.
    EXPECT_NE (dlsym (handle, "GetPluginFactory"), nullptr);
    EXPECT_NE (dlsym (handle, "ModuleEntry"), nullptr);
    EXPECT_NE (dlsym (handle, "ModuleExit"), nullptr);
    // The embedded fonts and images and their lookups stay inside the library.
    for (const auto* hidden : { "_ZN10BinaryData16getNamedResourceEPKcRi", "_ZN10BinaryData17SpaceMonoBold_ttfE",
                                "_Z20findEmbeddedResourcePKcRi" })
        EXPECT_EQ (dlsym (handle, hidden), nullptr) << hidden;
    // Closed only after the lookups; an early ASSERT return skips it.
    dlclose (handle);
}

TEST (Bundle, loadsAsAnEffectWithItsIdentity)
{
    auto plugin = testsupport::loadHostedPlugin();
    ASSERT_NE (plugin, nullptr);

    const auto description = plugin->getPluginDescription();
    EXPECT_EQ (description.name, "KestrelDune");
    EXPECT_EQ (description.manufacturerName, "Quillhaven");
    EXPECT_EQ (description.version, "0.9.0");
    EXPECT_FALSE (description.isInstrument);
    EXPECT_TRUE (description.category.contains ("Fx")) << description.category;
    // The exact parameter count a host sees, so adding or removing a parameter fails this.
    EXPECT_EQ (plugin->getParameters().size(), 200);
    EXPECT_FALSE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
}

TEST (Bundle, acceptsMonoAndStereoLayoutsAndRefusesSurround)
{
    const auto run = testsupport::runHost ({ "layouts", testsupport::bundlePath().getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    // Each key is input layout > output layout. Any layout with 5.1 on either side must be
    // refused.
    const std::pair<const char*, const char*> expected[] {
        { "mono>mono", "accepted" }, { "mono>stereo", "accepted" }, { "stereo>mono", "accepted" },
        { "stereo>stereo", "accepted" }, { "stereo>5.1", "refused" }, { "mono>5.1", "refused" },
        { "5.1>stereo", "refused" }, { "5.1>5.1", "refused" },
    };

    // For each pair, the tool is expected to print "layout <pair>" with its verdict.
    for (const auto& [layout, verdict] : expected)
        EXPECT_EQ (run.figure (juce::String ("layout ") + layout), verdict) << layout;
}

TEST (Bundle, preparesAndProcessesAtEveryRateAndBlockSize)
{
    // Seven rates times five block sizes gives 35 host runs. The 1- and 7-sample blocks cover tiny
    // and odd sizes.
    const double rates[] { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 };
    const int blocks[] { 1, 7, 64, 512, 8192 };

    for (auto rate : rates)
    {
        for (auto block : blocks)
        {
            const auto run = testsupport::runHost ({ "info", testsupport::bundlePath().getFullPathName(),
                                                     "--rate", juce::String (rate), "--block", juce::String (block) });
            ASSERT_EQ (run.exitCode, 0) << rate << "/" << block << ": " << run.output;
            // The tool is expected to report "finite" as 1 for every combination.
            EXPECT_EQ (run.figure ("finite"), "1") << rate << "/" << block;
            // The block size the tool reports must match the one requested.
            EXPECT_EQ (run.figure ("block"), juce::String (block));
        }
    }
}

TEST (Bundle, rendersMonoAndStereoFilesKeepingRateAndChannels)
{
    testsupport::ScratchFolder scratch;

    for (int channels : { 1, 2 })
    {
        for (double rate : { 44100.0, 96000.0 })
        {
            const auto in = scratch.file ("in.wav");
            const auto out = scratch.file ("out.wav");
            // 20000 samples at amplitude 0.5, a peak of 20 * log10(0.5) ≈ -6.02 dB, which is what
            // peak_in_db is checked against.
            testsupport::writeSineWav (in, rate, channels, 20000, 0.5f, 440.0);

            // Rendered with --random-blocks and a block size of 700.
            const auto run = testsupport::runHost ({ "render", testsupport::bundlePath().getFullPathName(),
                                                     in.getFullPathName(), out.getFullPathName(), "--random-blocks",
                                                     "--block", "700" });
            ASSERT_EQ (run.exitCode, 0) << run.output;
            // Latency and tail only need to be reported; their values are not checked.
            EXPECT_NE (run.figure ("latency"), "");
            EXPECT_NE (run.figure ("tail"), "");
            EXPECT_NEAR (run.figure ("peak_in_db").getDoubleValue(), -6.02, 0.05);
            EXPECT_NE (run.figure ("rms_out_db"), "");

            juce::AudioBuffer<float> rendered;
            double renderedRate = 0.0;
            int bits = 0;
            ASSERT_TRUE (testsupport::readAudio (out, rendered, renderedRate, bits));
            EXPECT_EQ (renderedRate, rate);
            EXPECT_EQ (rendered.getNumChannels(), channels);
            // The output keeps the input's length, rate and channel count, and is written as
            // 32-bit audio.
            EXPECT_EQ (rendered.getNumSamples(), 20000);
            EXPECT_EQ (bits, 32);
        }
    }
}

TEST (Bundle, hostToolReportsBadInputWithAMessage)
{
    testsupport::ScratchFolder scratch;
    const auto bundle = testsupport::bundlePath().getFullPathName();
    const auto wav = scratch.file ("in.wav");
    testsupport::writeSineWav (wav, 48000.0, 2, 4800, 0.5f, 440.0);
    scratch.file ("not-audio.wav").replaceWithText ("this is not audio");

    struct Case
    {
        juce::StringArray args;
        const char* message;
    };

    // Each case must exit non-zero and print its message. The text file stands in both for a
    // bundle that cannot be loaded and for an unreadable audio file.
    const Case cases[] {
        { { "params", scratch.file ("missing.vst3").getFullPathName() }, "bundle not found" },
        { { "params", scratch.file ("not-audio.wav").getFullPathName() }, "not a loadable VST3 bundle" },
        { { "render", bundle, scratch.file ("missing.wav").getFullPathName(), scratch.file ("o.wav").getFullPathName() }, "cannot read audio file" },
        { { "render", bundle, scratch.file ("not-audio.wav").getFullPathName(), scratch.file ("o.wav").getFullPathName() }, "cannot read audio file" },
        { { "render", bundle, wav.getFullPathName(), scratch.file ("o.wav").getFullPathName(), "--set", "noSuchParameter=1" }, "unknown parameter noSuchParameter" },
        { { "render", bundle, wav.getFullPathName(), scratch.file ("o.wav").getFullPathName(), "--set", "inputGainDb=loud" }, "not a number" },
        { { "frobnicate", bundle }, "unknown command" },
        { { "editor", bundle, "--scale", "0" }, "--scale must be between" },
        { { "editor", bundle, "--cycles", "0" }, "--cycles must be at least 1" },
    };

    for (const auto& c : cases)
    {
        const auto run = testsupport::runHost (c.args);
        EXPECT_NE (run.exitCode, 0) << c.args.joinIntoString (" ");
        EXPECT_TRUE (run.output.contains (c.message)) << c.args.joinIntoString (" ") << "\n" << run.output;
    }
}

TEST (Bundle, editorOpensAndClosesWhileAudioRuns)
{
    // Without DISPLAY the editor cannot open, so the test is skipped rather than failed.
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs an X display (the test command runs under Xvfb)";

    const auto run = testsupport::runHost ({ "editor", testsupport::bundlePath().getFullPathName(), "--seconds", "1" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_NE (run.figure ("editor_opened"), "");
    EXPECT_EQ (run.figure ("editor_closed"), "1");
    // At least one audio block must have run while the editor was open.
    EXPECT_GT (run.figure ("blocks").getIntValue(), 0);
}

TEST (Bundle, editorTakesTheHostsContentScale)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs an X display (the test command runs under Xvfb)";

    auto openedSize = [] (const char* scale)
    {
        const auto run = testsupport::runHost ({ "editor", testsupport::bundlePath().getFullPathName(), "--seconds", "0.3", "--scale", scale });
        EXPECT_EQ (run.exitCode, 0) << run.output;
        // editor_opened is read as "WxH" and split on the x.
        const auto size = juce::StringArray::fromTokens (run.figure ("editor_opened"), "x", {});
        return juce::Point<int> (size[0].getIntValue(), size[1].getIntValue());
    };

    const auto plain = openedSize ("1");
    ASSERT_GT (plain.x, 0);
    // At content scale 2 both dimensions must be exactly twice the scale-1 size.
    EXPECT_EQ (openedSize ("2"), plain * 2);
}
} // namespace bundletest
