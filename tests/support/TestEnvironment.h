#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace testsupport
{
// The built VST3 bundle and the host tool, from the build tree.
juce::File bundlePath();
juce::File hostPath();

// The data the tests read (tests/data in the source tree).
juce::File testDataDir();

// A scratch folder for one test, removed when the object goes.
class ScratchFolder
{
public:
    ScratchFolder();
    ~ScratchFolder();
    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

private:
    juce::File folder;
};

// Result of running kd-host: exit code, standard output and error together.
struct HostRun
{
    int exitCode = -1;
    juce::String output;

    // The value of a "name: value" line, or an empty text.
    juce::String figure (const juce::String& name) const;
};

HostRun runHost (const juce::StringArray& args, int timeoutMs = 120000);

// The plug-in loaded from the bundle in this process through JUCE's VST3
// hosting layer, as a DAW would load it.
std::unique_ptr<juce::AudioPluginInstance> loadHostedPlugin (double sampleRate = 48000.0, int blockSize = 512);

// The VST3 parameter ID a JUCE plug-in derives from a string parameter ID.
juce::String vst3ParameterId (const juce::String& id);

// The hosted parameter with this string ID, or null.
juce::AudioProcessorParameter* findHostedParameter (juce::AudioPluginInstance& instance, const juce::String& id);

// Writes a buffer to a WAV file (32-bit float unless told otherwise).
void writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double rate, int bitsPerSample = 32);

// Writes a WAV file of a sine at the given rate and channel count.
void writeSineWav (const juce::File& file, double rate, int channels, int numSamples, float amplitude, double frequency, int bitsPerSample = 16);

// Reads a whole audio file; returns false when it cannot.
bool readAudio (const juce::File& file, juce::AudioBuffer<float>& buffer, double& rate, int& bitsPerSample);

// What `kd-host render` made of a buffer: its run, the rendered audio (empty
// when it failed) and the latency it reported (-1 when none).
struct HostRender
{
    HostRun run;
    juce::AudioBuffer<float> audio;
    int latency = -1;
};

// Renders `input` through the bundle with kd-host: `options` go after the
// file names as they are, each of `settings` as a "--set" pair.
HostRender renderThroughHost (const juce::AudioBuffer<float>& input, double rate, const juce::StringArray& options,
                              const juce::StringArray& settings);

// A picture taken by scripts/screenshot.sh of the editor kd-host opens from
// this build, on a display of its own, and what the script printed. The
// image is invalid when the picture could not be taken.
struct EditorScreenshot
{
    juce::Image image;
    juce::String log;
};

// True when the screenshot script's tools (ImageMagick's import, Xvfb) exist.
bool canTakeEditorScreenshots();

// `options` go to the script after the output file (e.g. "--press-fx").
EditorScreenshot takeEditorScreenshot (double seconds, const juce::StringArray& options = {});

// True when both buffers have the same shape and the same bits.
bool bitIdentical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b);
} // namespace testsupport
