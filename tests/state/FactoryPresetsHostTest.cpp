#include "PresetTestHelpers.h"

#include "dsp/SyntheticVoice.h"
#include "processor/KestrelDuneAudioProcessor.h"
#include "state/PresetManager.h"

#include <gtest/gtest.h>

namespace factorypresetshosttest
{
namespace
{
void writeWav (const juce::File& file, const std::vector<float>& signal, double rate)
{
    juce::AudioBuffer<float> buffer (2, (int) signal.size());
    for (int ch = 0; ch < 2; ++ch)
        buffer.copyFrom (ch, 0, signal.data(), (int) signal.size());
    testsupport::writeWav (file, buffer, rate);
}

// The kd-host options that give a hosted instance the setting a factory
// preset makes here: every parameter that differs from its default, a switch
// or choice by its step, any other value as its own text.
juce::StringArray presetOptions (KestrelDuneAudioProcessor& processor, const std::vector<float>& defaults)
{
    juce::StringArray options;
    const auto& all = static_cast<juce::AudioProcessor&> (processor).getParameters();
    for (int i = 0; i < all.size(); ++i)
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (all[i]);
        if (std::abs (parameter->getValue() - defaults[(size_t) i]) < 1.0e-6f)
            continue;

        const auto steps = parameter->getNumSteps();
        const auto value = parameter->isDiscrete() && steps > 1 ? juce::String (juce::roundToInt (parameter->getValue() * (float) (steps - 1)))
                                                                : parameter->getCurrentValueAsText();
        options.addArray ({ "--set", parameter->getParameterID() + "=" + value });
    }
    return options;
}
} // namespace

// Each factory setting, given to the built bundle through the host, keeps a
// voice finite, audible and under the limiter's -1 dB ceiling.
TEST (FactoryPresetsThroughBundle, voiceStaysFiniteAudibleAndUnderTheCeiling)
{
    presettest::ScopedConfigHome configHome;
    testsupport::ScratchFolder scratch;
    const auto in = scratch.file ("voice.wav");
    const auto out = scratch.file ("out.wav");

    testvoice::VoiceSettings voice;
    voice.seconds = 2.0;
    voice.peakLevel = 0.99f; // hot enough that the limiter has work to do
    voice.breathDb = -30.0;
    writeWav (in, testvoice::makeVoice (voice), voice.sampleRate);

    KestrelDuneAudioProcessor processor;
    std::vector<float> defaults;
    for (auto* parameter : static_cast<juce::AudioProcessor&> (processor).getParameters())
        defaults.push_back (parameter->getValue());

    auto& presets = processor.getPresetManager();
    for (int index = 1; index < (int) presets.getFactoryPresets().size(); ++index)
    {
        SCOPED_TRACE (presets.getFactoryPresets()[(size_t) index].name);
        presets.applyFactoryPreset (index);

        juce::StringArray args { "render", testsupport::bundlePath().getFullPathName(), in.getFullPathName(), out.getFullPathName() };
        args.addArray (presetOptions (processor, defaults));
        const auto run = testsupport::runHost (args);
        ASSERT_EQ (run.exitCode, 0) << run.output;

        juce::AudioBuffer<float> rendered;
        double rate = 0.0;
        int bits = 0;
        ASSERT_TRUE (testsupport::readAudio (out, rendered, rate, bits));
        for (int ch = 0; ch < rendered.getNumChannels(); ++ch)
            for (int i = 0; i < rendered.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (rendered.getSample (ch, i)));

        EXPECT_LE (run.figure ("peak_out_db").getDoubleValue(), -1.0 + 1.0e-3);
        EXPECT_NEAR (run.figure ("rms_out_db").getDoubleValue(), run.figure ("rms_in_db").getDoubleValue(), 12.0);
    }
}
} // namespace factorypresetshosttest
