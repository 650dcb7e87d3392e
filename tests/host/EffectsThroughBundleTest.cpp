/*
 * Checks the delay and reverb effects as rendered through the VST3 bundle by kd-host. Each test
 * renders a test signal with settings passed as --set pairs, and most subtract a render with the
 * effects section off so only the effect's contribution remains. The checks cover bit-exact
 * bypass, echo timing in samples (fixed and tempo-synced), reverb silence at zero mix, the
 * reported tail length, a click-free master switch, and the KD_FX_DEBUG print switch.
 */
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>

namespace effectsthroughbundletest
{
// Delay and reverb as a host hears them: rendered through the VST3 bundle by
// kd-host, compared against the same render with the effects section off.

namespace
{
constexpr double rate = 48000.0;

// Every render gets --random-blocks ahead of the caller's options, so results must hold whatever
// block sizes the host picks. A failed exit is reported but the (possibly empty) audio is still
// returned.
juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& input, const juce::StringArray& settings,
                                 const juce::StringArray& options = {})
{
    auto args = options;
    args.insert (0, "--random-blocks");
    auto result = testsupport::renderThroughHost (input, rate, args, settings);
    EXPECT_EQ (result.run.exitCode, 0) << result.run.output;
    return std::move (result.audio);
}

juce::AudioBuffer<float> impulse (int length, int at)
{
    juce::AudioBuffer<float> out (2, length);
    out.clear();
    // A single 0.5 sample on both channels, so the loudest sample of a render marks where it
    // arrives.
    out.setSample (0, at, 0.5f);
    out.setSample (1, at, 0.5f);
    return out;
}

int loudestIndex (const float* x, int count)
{
    // Strict comparison keeps the earliest index when samples tie.
    int best = 0;
    for (int i = 1; i < count; ++i)
        if (std::abs (x[i]) > std::abs (x[best]))
            best = i;
    return best;
}

// Where the effects change the output: the render minus the dry render.
juce::AudioBuffer<float> difference (const juce::AudioBuffer<float>& wet, const juce::AudioBuffer<float>& dry)
{
    auto out = wet;
    for (int ch = 0; ch < out.getNumChannels(); ++ch)
        out.addFrom (ch, 0, dry, ch, 0, dry.getNumSamples(), -1.0f);
    return out;
}

juce::StringArray digitalDelay (const juce::String& path)
{
    // Zero feedback gives one echo and full mix makes it clear to measure; 250 ms is 12000 samples
    // at 48 kHz.
    return { "mode=" + path, "effectOn=1", "effectDelayOn=1", "effectDelayMode=0", "effectDelayFeedback=0%",
             "effectDelayMix=100%", "effectDelayTimeMs=250", "effectDelayTone=50%", "effectDelayWidth=0%" };
}
} // namespace

TEST (EffectsThroughBundle, OffPassesBitExact)
{
    juce::Random random (7);
    juce::AudioBuffer<float> input (2, 24000);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            input.setSample (ch, i, random.nextFloat() * 0.4f - 0.2f);

    // Noise from a fixed seed, in the range -0.2 to 0.2, compared bit for bit against two ways of
    // leaving the effects silent.
    const auto baseline = render (input, { "effectOn=0" });
    EXPECT_TRUE (testsupport::bitIdentical (baseline, render (input, { "effectOn=0", "effectDelayOn=1", "effectReverbOn=1" })))
        << "master off, effects on";
    EXPECT_TRUE (testsupport::bitIdentical (baseline, render (input, { "effectOn=1", "effectDelayOn=0", "effectReverbOn=0" })))
        << "master on, every effect off";
}

TEST (EffectsThroughBundle, DigitalEchoArrivesTheDelayTimeLaterOnBothPaths)
{
    const auto input = impulse (48000, 20000);
    for (const juce::String path : { "0", "1" })
    {
        const auto dry = render (input, { "mode=" + path, "effectOn=0" });
        const auto echo = difference (render (input, digitalDelay (path)), dry);
        const auto dryAt = loudestIndex (dry.getReadPointer (0), dry.getNumSamples());
        // 250 ms at 48000 Hz is 12000 samples, whichever mode path carries the echo.
        EXPECT_EQ (loudestIndex (echo.getReadPointer (0), echo.getNumSamples()) - dryAt, 12000) << "path " << path;
        EXPECT_GT (std::abs (echo.getMagnitude (0, 0, echo.getNumSamples())), 0.2f) << "path " << path;
    }
}

struct SyncCase
{
    const char* bpm;
    const char* division;
    int samples;
};

TEST (EffectsThroughBundle, SyncedEchoFollowsTheHostTempo)
{
    const auto input = impulse (48000, 20000);
    const auto dry = render (input, { "mode=0", "effectOn=0" });
    const auto dryAt = loudestIndex (dry.getReadPointer (0), dry.getNumSamples());

    // The same division scales inversely with tempo: 8000 samples at 120 BPM become 8000 × 120 /
    // 90 ≈ 10666.7 at 90 BPM, expected rounded to 10667.
    for (const auto& c : { SyncCase { "120", "4", 8000 }, SyncCase { "90", "4", 10667 }, SyncCase { "150", "3", 14400 } })
    {
        auto settings = digitalDelay ("0");
        settings.addArray ({ "effectDelaySync=1", juce::String ("effectDelayDivision=") + c.division });
        const auto echo = difference (render (input, settings, { "--bpm", c.bpm }), dry);
        EXPECT_EQ (loudestIndex (echo.getReadPointer (0), echo.getNumSamples()) - dryAt, c.samples)
            << c.bpm << " BPM, division " << c.division;
    }
}

TEST (EffectsThroughBundle, ReverbWithMixZeroAndFullDuckLeavesTheInput)
{
    juce::Random random (11);
    juce::AudioBuffer<float> input (2, 96000);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            input.setSample (ch, i, random.nextFloat() * 0.4f - 0.2f);

    const juce::StringArray off { "mode=0", "effectOn=0" };
    const auto dry = render (input, off);
    for (const juce::String voicing : { "0", "1", "2", "3" })
    {
        const auto out = render (input, { "mode=0", "effectOn=1", "effectReverbOn=1", "effectReverbMix=0%",
                                          "effectReverbDuck=100%", "effectReverbMode=" + voicing, "effectReverbSat=100%" });
        // The return's mix glides from its default to 0 over the first few tens of ms.
        const auto late = difference (out, dry);
        // Samples 24000 to 95999 (0.5 s to the end) must differ from the dry render by exactly
        // nothing, for every voicing and with full saturation.
        EXPECT_EQ (late.getMagnitude (24000, 72000), 0.0f) << "voicing " << voicing;
    }
}

TEST (EffectsThroughBundle, ReportedTailCoversTheAudibleReverb)
{
    const auto bundle = testsupport::bundlePath().getFullPathName();
    const juce::StringArray settings { "mode=0", "effectOn=1", "effectReverbOn=1", "effectReverbMode=1",
                                       "effectReverbSize=100%", "effectReverbMix=100%", "effectReverbTone=100%" };
    juce::StringArray infoArgs { "info", bundle };
    for (const auto& s : settings)
        infoArgs.addArray ({ "--set", s });
    // The info command takes the same --set pairs, so the reported tail belongs to these settings.
    const auto info = testsupport::runHost (infoArgs);
    ASSERT_EQ (info.exitCode, 0) << info.output;
    const auto tailSeconds = info.figure ("tail").getDoubleValue();

    const auto at = 4800;
    const auto input = impulse ((int) (rate * 14.0), at);
    const auto tail = difference (render (input, settings), render (input, { "mode=0", "effectOn=0" }));
    // -90 dB is about 3.2e-5; the last sample above it on either channel marks the end of the
    // audible reverb.
    const auto audible = std::pow (10.0f, -90.0f / 20.0f);
    int last = 0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < tail.getNumSamples(); ++i)
            if (std::abs (tail.getSample (ch, i)) > audible)
                last = std::max (last, i);

    // Measured from the impulse at 4800; the 14 s buffer leaves room for a long tail.
    const auto audibleSeconds = (last - at) / rate;
    EXPECT_GT (audibleSeconds, 1.0);
    EXPECT_LE (audibleSeconds, tailSeconds) << "reported " << tailSeconds << " s";
}

// Switching "effectOn" off while echoes sound fades them out in about 8 ms,
// with no step in the output, and leaves the dry signal exactly afterwards.
TEST (EffectsThroughBundle, MasterSwitchFadesTheEchoesOutWithoutAClick)
{
    const auto length = (int) rate;
    juce::AudioBuffer<float> input (2, length);
    for (int i = 0; i < length; ++i)
        for (int ch = 0; ch < 2; ++ch)
            input.setSample (ch, i, 0.25f * (float) std::sin (6.283185307 * 150.0 * i / rate));

    auto settings = digitalDelay ("0");
    settings.removeString ("effectDelayFeedback=0%");
    settings.removeString ("effectDelayTimeMs=250");
    // A 10 ms delay with 60 % feedback keeps echoes sounding up to the switch.
    settings.addArray ({ "effectDelayFeedback=60%", "effectDelayTimeMs=10" });
    const auto dry = render (input, { "mode=0", "effectOn=0" });
    // The host turns effectOn off at 0.5 s, i.e. sample 24000.
    const auto out = render (input, settings, { "--at", "0.5:effectOn=0" });
    const auto wet = difference (out, dry);

    const auto switchAt = length / 2;
    EXPECT_GT (wet.getMagnitude (0, switchAt - 4800, 4800), 0.1f);
    // From 0.2 s after the switch to the end, the output must equal the dry render exactly.
    EXPECT_EQ (wet.getMagnitude (0, switchAt + 9600, length - switchAt - 9600), 0.0f);

    float largestStep = 0.0f, sineStep = 0.0f;
    for (int i = switchAt - 4800; i < switchAt + 4800; ++i)
    {
        largestStep = std::max (largestStep, std::abs (out.getSample (0, i + 1) - out.getSample (0, i)));
        sineStep = std::max (sineStep, std::abs (dry.getSample (0, i + 1) - dry.getSample (0, i)));
    }
    // The dry 150 Hz sine at 0.25 steps by at most about 0.0049 per sample, so any jump over about
    // 0.0196 near the switch fails.
    EXPECT_LT (largestStep, 4.0f * sineStep);
}

// With KD_FX_DEBUG=1 the effects core and the router each print a line on
// their first block and every 200th after it; any other value prints nothing.
TEST (EffectsThroughBundle, DebugLinesFollowTheSwitch)
{
    testsupport::ScratchFolder scratch;
    const auto in = scratch.file ("in.wav");
    const auto out = scratch.file ("out.wav");
    // 256 × 450 samples with --block 256 make exactly 450 blocks.
    testsupport::writeSineWav (in, rate, 2, 256 * 450, 0.2f, 220.0);
    const juce::StringArray args { "render", testsupport::bundlePath().getFullPathName(), in.getFullPathName(),
                                   out.getFullPathName(), "--block", "256", "--set", "effectOn=1", "--set", "effectDelayOn=1" };

    // Only the exact value "1" turns the lines on; "01" and "true" must print nothing.
    for (const auto* value : { "1", "01", "true" })
    {
        ::setenv ("KD_FX_DEBUG", value, 1);
        const auto run = testsupport::runHost (args);
        ::unsetenv ("KD_FX_DEBUG");
        ASSERT_EQ (run.exitCode, 0) << run.output;

        const auto lines = juce::StringArray::fromLines (run.output);
        int fx = 0, router = 0;
        for (const auto& line : lines)
        {
            // Only fx lines reporting the effects on and the character effect off are counted.
            fx += line.startsWith ("[fx] core=") && line.contains (" live=0 fxOn=1 charOn=0 ") ? 1 : 0;
            router += line.startsWith ("[router] cur=") ? 1 : 0;
        }
        const auto expected = juce::String (value) == "1" ? 3 : 0;  // blocks 0, 200 and 400 of 450
        EXPECT_EQ (fx, expected) << value << "\n" << run.output;
        EXPECT_EQ (router, expected) << value;
    }
}
} // namespace effectsthroughbundletest
