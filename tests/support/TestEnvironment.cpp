#include "support/TestEnvironment.h"

#include "kd-host/WindowSystemErrors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
// JUCE's message manager and singletons live for the whole test program.
// ctest runs the test programs in parallel on one display, so a window of
// another program may close while the framework asks about it (as it does
// about whichever window has the focus): that error is made harmless here,
// as a DAW makes it, instead of ending this program.
class JuceEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        ignoreWindowSystemErrors();
        initialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }
    void TearDown() override { initialiser.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> initialiser;
};

[[maybe_unused]] auto* const juceEnvironment = ::testing::AddGlobalTestEnvironment (new JuceEnvironment());
} // namespace

namespace testsupport
{
juce::File bundlePath() { return juce::File (KD_TEST_BUNDLE_PATH); }
juce::File hostPath() { return juce::File (KD_TEST_HOST_PATH); }
juce::File testDataDir() { return juce::File (KD_TEST_DATA_DIR); }

// A fresh name per folder: ctest runs tests in parallel processes, and a name
// chosen only for not existing yet could be picked by two of them at once.
ScratchFolder::ScratchFolder()
    : folder (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("kd-test-" + juce::Uuid().toString()))
{
    folder.createDirectory();
}

ScratchFolder::~ScratchFolder() { folder.deleteRecursively(); }

juce::String HostRun::figure (const juce::String& name) const
{
    for (const auto& line : juce::StringArray::fromLines (output))
        if (line.startsWith (name + ": "))
            return line.fromFirstOccurrenceOf (": ", false, false).trim();

    return {};
}

HostRun runHost (const juce::StringArray& args, int timeoutMs)
{
    juce::StringArray command { hostPath().getFullPathName() };
    command.addArray (args);

    HostRun run;
    juce::ChildProcess process;
    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return run;

    run.output = process.readAllProcessOutput();
    if (process.waitForProcessToFinish (timeoutMs))
        run.exitCode = (int) process.getExitCode();
    else
        process.kill();

    return run;
}

std::unique_ptr<juce::AudioPluginInstance> loadHostedPlugin (double sampleRate, int blockSize)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundlePath().getFullPathName());

    if (types.isEmpty())
        return nullptr;

    juce::String error;
    return format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
}

juce::String vst3ParameterId (const juce::String& id)
{
    return juce::String ((juce::uint32) id.hashCode() & 0x7fffffffu);
}

juce::AudioProcessorParameter* findHostedParameter (juce::AudioPluginInstance& instance, const juce::String& id)
{
    const auto wanted = vst3ParameterId (id);
    for (auto* parameter : instance.getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
            if (hosted->getParameterID() == wanted)
                return parameter;

    return nullptr;
}

void writeSineWav (const juce::File& file, double rate, int channels, int numSamples, float amplitude, double frequency, int bitsPerSample)
{
    juce::AudioBuffer<float> buffer (channels, numSamples);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (ch, i, amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / rate));

    writeWav (file, buffer, rate, bitsPerSample);
}

void writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double rate, int bitsPerSample)
{
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
        file.createOutputStream().release(), rate, (unsigned int) buffer.getNumChannels(), bitsPerSample, {}, 0));
    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

bool readAudio (const juce::File& file, juce::AudioBuffer<float>& buffer, double& rate, int& bitsPerSample)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return false;

    rate = reader->sampleRate;
    bitsPerSample = (int) reader->bitsPerSample;
    buffer.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, (int) reader->lengthInSamples, 0, true, true);
    return true;
}
HostRender renderThroughHost (const juce::AudioBuffer<float>& input, double rate, const juce::StringArray& options,
                              const juce::StringArray& settings)
{
    ScratchFolder scratch;
    const auto in = scratch.file ("in.wav");
    const auto out = scratch.file ("out.wav");
    writeWav (in, input, rate);

    juce::StringArray args { "render", bundlePath().getFullPathName(), in.getFullPathName(), out.getFullPathName() };
    args.addArray (options);
    for (const auto& s : settings)
        args.addArray ({ "--set", s });

    HostRender result;
    result.run = runHost (args);
    if (result.run.exitCode != 0)
        return result;

    double readRate = 0.0;
    int bits = 0;
    readAudio (out, result.audio, readRate, bits);
    const auto latency = result.run.figure ("latency");
    result.latency = latency.isNotEmpty() ? latency.getIntValue() : -1;
    return result;
}

bool canTakeEditorScreenshots()
{
    juce::ChildProcess which;
    return which.start ("bash -c \"command -v import && command -v Xvfb\"") && which.readAllProcessOutput().trim().isNotEmpty();
}

EditorScreenshot takeEditorScreenshot (double seconds, const juce::StringArray& options)
{
    const auto root = testDataDir().getParentDirectory().getParentDirectory();
    const auto out = juce::File::createTempFile (".png");
    juce::StringArray args { "env", "KD_BUILD_DIR=" + hostPath().getParentDirectory().getFullPathName(), "bash",
                             root.getChildFile ("scripts/screenshot.sh").getFullPathName(), out.getFullPathName(),
                             "--seconds", juce::String (seconds) };
    args.addArray (options);

    // A private X server and a window on it can fail to come up on a loaded
    // machine (the script then reports no picture): one more try, on a fresh
    // display with a fresh host, tells that apart from an editor that does
    // not paint. Each try is waited for as long as the script may take.
    EditorScreenshot shot;
    for (int attempt = 1; attempt <= 2 && ! shot.image.isValid(); ++attempt)
    {
        juce::ChildProcess script;
        const bool started = script.start (args);
        shot.log << "[ screenshot try " << attempt << (started ? "" : ": the script did not start") << " ]\n";
        if (! started)
            continue;
        shot.log << script.readAllProcessOutput();
        if (script.waitForProcessToFinish (300000))
            shot.image = juce::ImageFileFormat::loadFrom (out);
        else
            script.kill();
        out.deleteFile();
    }
    return shot;
}

bool bitIdentical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}
} // namespace testsupport
