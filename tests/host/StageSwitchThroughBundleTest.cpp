#include "dsp/DspTestSignals.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>

namespace stageswitchthroughbundletest
{
// Each stage of the chain switched on and then off by host automation while a
// steady 220 Hz tone at -12 dBFS plays, rendered through the bundle: the
// switch may change the tone's level and colour, but must not click. A click
// shows as energy above 2 kHz, where the tone itself has none.

namespace
{
constexpr double rate = 48000.0;
constexpr double onAt = 1.0, offAt = 2.0, length = 3.0;
constexpr float toneAmplitude = 0.2511886f; // -12 dBFS
constexpr double clickLimitDb = -50.0;

struct StageCase
{
    const char* name;
    const char* switchId;
    juce::StringArray settings; // besides the switch, which starts off
};

// Stages in chain order. Tuning in POST and the output stage are left out:
// switching them moves the output by the latency that comes and goes with them.
const StageCase stages[] {
    { "input high-pass", "inputHpfEnable", { "inputHpfHz=120" } },
    { "input low-pass", "inputLpfEnable", { "inputLpfHz=4000" } },
    { "clean", "cleanOn", {} },
    { "tuning in LIVE", "tuningOn", { "mode=0" } },
    { "mic pre", "micPreOn", { "micPreDrive=40%" } },
    { "eq", "eqOn", { "body=50%" } },
    { "eq with air", "eqOn", { "air=50%" } },
    { "eq with a high band", "eqOn", { "peqOn_1=1", "peqFreq_1=10000", "peqGain_1=6" } },
    { "de-esser", "deesserOn", {} },
    { "de-esser in LIVE", "deesserOn", { "mode=0" } },
    { "de-esser before dynamics", "deesserOn", { "deesserPlacement=0", "dynamicsOn=1", "peak=40%" } },
    { "dynamics", "dynamicsOn", { "peak=50%", "level=50%" } },
    { "tape", "tapeOn", {} },
    { "effects", "effectOn", { "effectReverbOn=1", "effectDelayOn=1" } },
};

juce::AudioBuffer<float> steadyTone()
{
    const auto samples = (int) (length * rate);
    juce::AudioBuffer<float> tone (2, samples);
    for (int i = 0; i < samples; ++i)
        for (int ch = 0; ch < 2; ++ch)
            tone.setSample (ch, i, toneAmplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * i / rate));
    return tone;
}

// The peak above 2 kHz between two times, in dBFS: the tone comes out about
// 150 dB down, a click keeps its high partials.
double peakDb (const juce::AudioBuffer<float>& audio, int channel, double fromSeconds, double toSeconds)
{
    return dsptest::peakAboveDb (audio, channel, (int) (fromSeconds * rate), (int) (toSeconds * rate), rate, 2000.0);
}
} // namespace

TEST (StageSwitchThroughBundle, switchingAStageOnOrOffAtASteadyToneDoesNotClick)
{
    const auto tone = steadyTone();

    for (const auto& stage : stages)
    {
        SCOPED_TRACE (stage.name);
        auto settings = stage.settings;
        settings.add (juce::String (stage.switchId) + "=0");
        const juce::StringArray automation { "--at", juce::String (onAt) + ":" + stage.switchId + "=1",
                                             "--at", juce::String (offAt) + ":" + stage.switchId + "=0" };
        const auto render = testsupport::renderThroughHost (tone, rate, automation, settings);
        ASSERT_EQ (render.run.exitCode, 0) << render.run.output;
        ASSERT_EQ (render.audio.getNumSamples(), tone.getNumSamples());

        for (int ch = 0; ch < render.audio.getNumChannels(); ++ch)
        {
            // What the stage adds above 2 kHz while it runs steadily (its
            // harmonics) is no click; the switch may not rise above either.
            const auto steadyOn = peakDb (render.audio, ch, onAt + 0.4, offAt - 0.1);
            const auto steadyOff = peakDb (render.audio, ch, onAt - 0.5, onAt - 0.1);
            const auto limit = std::max (clickLimitDb, std::max (steadyOn, steadyOff) + 3.0);
            const auto atOn = peakDb (render.audio, ch, onAt, onAt + 0.06 + 0.01);
            const auto atOff = peakDb (render.audio, ch, offAt, offAt + 0.06 + 0.01);
            std::cout << "[ stage ] " << stage.name << " ch " << ch << ": on " << atOn << " dBFS, off " << atOff
                      << " dBFS (steady off " << steadyOff << ", on " << steadyOn << ")" << std::endl;
            EXPECT_LT (atOn, limit) << "switching on, channel " << ch;
            EXPECT_LT (atOff, limit) << "switching off, channel " << ch;
        }
    }
}
} // namespace stageswitchthroughbundletest
