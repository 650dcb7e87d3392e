#include "effects/AutocorrelationPitch.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>

namespace characterthroughbundletest
{
// The character effect as a host hears it on the POST path, rendered through
// the VST3 bundle by kd-host, both offline (the vocoder works inline) and in
// real time (it works on its own thread while the render keeps pace).

namespace
{
constexpr double rate = 48000.0;
constexpr int vocoderLatency = 8192;

testsupport::HostRender render (const juce::AudioBuffer<float>& input, const juce::StringArray& settings, bool offline)
{
    auto result = testsupport::renderThroughHost (input, rate, { offline ? "--offline" : "--realtime" }, settings);
    EXPECT_EQ (result.run.exitCode, 0) << result.run.output;
    return result;
}

// Half a second of silence, then a steady harmonic voice at 200 Hz.
juce::AudioBuffer<float> voiceAfterSilence (double seconds)
{
    juce::AudioBuffer<float> out (2, (int) (seconds * rate));
    out.clear();
    for (int i = (int) (rate / 2); i < out.getNumSamples(); ++i)
    {
        double sum = 0.0;
        for (int h = 1; h * 200.0 < 4000.0; ++h)
            sum += std::sin (juce::MathConstants<double>::twoPi * h * 200.0 * i / rate) / h;
        out.setSample (0, i, (float) (0.2 * sum));
        out.setSample (1, i, (float) (0.2 * sum));
    }
    return out;
}

juce::StringArray character (const juce::String& pitch, const juce::StringArray& more = {})
{
    juce::StringArray sets { "mode=1", "effectOn=1", "effectCharacterOn=1", "effectCharacterPitch=" + pitch };
    sets.addArray (more);
    return sets;
}

// First sample whose level over the next 256 samples passes a tenth of the loudest.
int onset (const juce::AudioBuffer<float>& audio)
{
    const auto peak = audio.getMagnitude (0, 0, audio.getNumSamples());
    for (int i = 0; i + 256 < audio.getNumSamples(); i += 16)
        if (audio.getRMSLevel (0, i, 256) > 0.1f * peak)
            return i;
    return -1;
}

class CharacterThroughBundle : public ::testing::TestWithParam<bool>
{
protected:
    bool offline() const { return GetParam(); }
};
} // namespace

TEST_P (CharacterThroughBundle, OctaveDownComesFromTheVocoderAndTheLatencyIsReported)
{
    const auto input = voiceAfterSilence (3.0);
    const auto dry = render (input, { "mode=1", "effectOn=0" }, offline());
    const auto shifted = render (input, character ("-12"), offline());

    EXPECT_EQ (shifted.latency - dry.latency, vocoderLatency);
    // The vocoder's analysis window reaches a few hundred samples ahead.
    EXPECT_NEAR (onset (shifted.audio) - onset (dry.audio), vocoderLatency, 700);
    const auto from = (int) rate / 2 + vocoderLatency + (int) rate / 2;
    EXPECT_NEAR (testpitch::dominantPitch (shifted.audio.getReadPointer (0, from), 4800, rate), 100.0, 3.0);
}

struct LateRow
{
    const char* name;
    juce::StringArray settings;
};

// The character on reports the vocoder latency whatever its knobs, and the
// voice comes out that late, also when nothing needs shifting: the sub alone,
// the mix at 0 with a pitch set, every knob at rest.
TEST_P (CharacterThroughBundle, ReportedLatencyIsTheVocoderLatencyWhateverTheKnobs)
{
    const LateRow rows[] {
        { "sub alone", character ("0", { "effectCharacterSub=60%" }) },
        { "mix 0 with a pitch set", character ("-12", { "effectCharacterMix=0%" }) },
        { "every knob at rest", character ("0") },
    };

    const auto input = voiceAfterSilence (1.5);
    const auto dry = render (input, { "mode=1", "effectOn=0" }, offline());
    for (const auto& row : rows)
    {
        const auto late = render (input, row.settings, offline());
        EXPECT_EQ (late.latency - dry.latency, vocoderLatency) << row.name;
        EXPECT_NEAR (onset (late.audio) - onset (dry.audio), vocoderLatency, 32) << row.name;
    }
}

// Above -9.1 semitones the vocoder is not heard, so a real-time render does
// not depend on its thread: it matches the offline render exactly.
TEST (CharacterThroughBundleModes, NineSemitonesDownUsesOnlyTheGrainShifter)
{
    const auto input = voiceAfterSilence (1.5);
    const auto offlineRender = render (input, character ("-9"), true);
    const auto realtimeRender = render (input, character ("-9"), false);
    EXPECT_EQ (offlineRender.latency, realtimeRender.latency);
    EXPECT_TRUE (testsupport::bitIdentical (offlineRender.audio, realtimeRender.audio));
}

TEST (CharacterThroughBundleModes, OfflineRendersRepeatBitForBit)
{
    const auto input = voiceAfterSilence (1.5);
    const auto first = render (input, character ("-12", { "effectCharacterDrive=30%" }), true);
    const auto second = render (input, character ("-12", { "effectCharacterDrive=30%" }), true);
    EXPECT_TRUE (testsupport::bitIdentical (first.audio, second.audio));
}

INSTANTIATE_TEST_SUITE_P (Render, CharacterThroughBundle, ::testing::Bool(),
                          [] (const auto& test) { return std::string (test.param ? "Offline" : "Realtime"); });
} // namespace characterthroughbundletest
