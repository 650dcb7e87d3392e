#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>

namespace harmonythroughbundletest
{
// The harmony voices as a host hears them: rendered through the VST3 bundle by
// kd-host on the POST path, with the oversampler and limiter out of the way so
// only the harmony adds latency.

namespace
{
constexpr double twoPi = 6.283185307179586;

testsupport::HostRender render (const juce::AudioBuffer<float>& input, double rate, const juce::StringArray& settings,
                                const juce::StringArray& options = {})
{
    juce::StringArray sets { "oversampling=0", "limiterOn=0" };
    sets.addArray (settings);
    auto result = testsupport::renderThroughHost (input, rate, options, sets);
    EXPECT_EQ (result.run.exitCode, 0) << result.run.output;
    if (result.run.exitCode == 0)
    {
        EXPECT_EQ (result.run.figure ("latency_end").getIntValue(), result.latency) << settings.joinIntoString (" ");
    }
    return result;
}

// A sine from `from` to `to` seconds (cosine phase, so it starts with a step), silence elsewhere.
juce::AudioBuffer<float> tone (double rate, double hz, double seconds, double from = 0.0, double to = 1.0e9)
{
    juce::AudioBuffer<float> out (2, (int) (rate * seconds));
    out.clear();
    const auto end = (int) std::min ((double) out.getNumSamples(), to * rate);
    for (int i = (int) (from * rate); i < end; ++i)
    {
        const auto v = 0.25f * (float) std::cos (twoPi * hz * (i - from * rate) / rate);
        out.setSample (0, i, v);
        out.setSample (1, i, v);
    }
    return out;
}

int onset (const juce::AudioBuffer<float>& audio)
{
    for (int i = 0; i < audio.getNumSamples(); ++i)
        if (std::abs (audio.getSample (0, i)) > 0.01f)
            return i;
    return -1;
}

// Hann-windowed magnitude at `hz` over `count` samples from `start`.
double magnitudeAt (const juce::AudioBuffer<float>& audio, int channel, double hz, double rate, int start, int count)
{
    double re = 0.0, im = 0.0;
    for (int i = 0; i < count; ++i)
    {
        const auto w = 0.5 - 0.5 * std::cos (twoPi * i / count);
        const auto x = w * audio.getSample (channel, start + i);
        re += x * std::cos (twoPi * hz * i / rate);
        im -= x * std::sin (twoPi * hz * i / rate);
    }
    return 2.0 * std::sqrt (re * re + im * im) / (0.5 * count);
}

// The strongest frequency between lowHz and highHz, in steps of a tenth of a semitone.
double strongestBetween (const juce::AudioBuffer<float>& audio, double lowHz, double highHz, double rate, int start, int count)
{
    auto best = lowHz;
    auto bestMagnitude = 0.0;
    for (auto hz = lowHz; hz <= highHz; hz *= std::exp2 (0.1 / 12.0))
        if (const auto m = magnitudeAt (audio, 0, hz, rate, start, count); m > bestMagnitude)
        {
            bestMagnitude = m;
            best = hz;
        }
    return best;
}

juce::StringArray harmony (const juce::String& voice1, const juce::String& voice2 = "0", const juce::String& voice3 = "0")
{
    return { "effectOn=1", "effectHarmonyOn=1", "effectHarmonyVoice1=" + voice1, "effectHarmonyVoice2=" + voice2,
             "effectHarmonyVoice3=" + voice3, "effectHarmonyLevel1=100%", "effectHarmonyLevel2=100%",
             "effectHarmonyLevel3=100%", "effectHarmonyMix=100%", "effectHarmonyScaleAware=0" };
}
} // namespace

// "Oct Up" adds a voice an octave above the lead and delays the lead by the
// shifter's latency, which the host is told.
TEST (HarmonyThroughBundle, OctaveUpAddsAVoiceAtTwiceThePitchAndReportsTheShifterLatency)
{
    constexpr double rate = 48000.0;
    const auto input = tone (rate, 220.0, 1.5, 0.25);
    const auto dry = render (input, rate, { "effectOn=0" });
    const auto wet = render (input, rate, harmony ("6"));

    EXPECT_EQ (wet.latency - dry.latency, 3200);

    // Grains of a pure sine an octave up hold little energy at the new
    // fundamental, yet it is the strongest line above the lead.
    const auto start = (int) (0.9 * rate), count = 16384;
    EXPECT_LT (magnitudeAt (dry.audio, 0, 440.0, rate, start, count), 0.01 * magnitudeAt (dry.audio, 0, 220.0, rate, start, count));
    EXPECT_GT (magnitudeAt (wet.audio, 0, 440.0, rate, start, count), 0.1 * magnitudeAt (wet.audio, 0, 220.0, rate, start, count));
    EXPECT_NEAR (strongestBetween (wet.audio, 300.0, 1200.0, rate, start, count), 440.0, 440.0 * 0.006);
}

struct LatencyRow
{
    const char* name;
    double rate;
    juce::StringArray settings;
    int addedLatency;
};

// The reported latency includes the shifters while a shifted voice is chosen
// on the POST chain, whatever the mix, and it matches the delay the lead
// really gets. The voices are at level 0 (the lead still delayed), as a grain
// may start a little before the lead it follows.
TEST (HarmonyThroughBundle, ReportedLatencyFollowsTheShiftedVoicesWhateverTheMix)
{
    auto withMix = [] (juce::StringArray s, const char* mix) {
        s.removeString ("effectHarmonyMix=100%");
        s.add (juce::String ("effectHarmonyMix=") + mix);
        return s;
    };
    auto live = [] (juce::StringArray s) {
        s.add ("mode=0");
        return s;
    };

    const LatencyRow rows[] {
        { "Oct Up at 48 kHz", 48000.0, harmony ("6"), 3200 },
        { "Oct Down at 44.1 kHz", 44100.0, harmony ("1"), 2940 },
        { "3rd Up beside a Double", 48000.0, harmony ("7", "4"), 3200 },
        { "Double only", 48000.0, harmony ("7", "7"), 0 },
        { "every voice off", 48000.0, harmony ("0"), 0 },
        { "mix at 0", 48000.0, withMix (harmony ("6"), "0%"), 3200 },
        { "LIVE chain", 48000.0, live (harmony ("6")), 0 },
    };

    for (const auto& row : rows)
    {
        const auto input = tone (row.rate, 220.0, 0.5, 0.1);
        auto silentVoices = row.settings;
        silentVoices.addArray ({ "effectHarmonyLevel1=0%", "effectHarmonyLevel2=0%", "effectHarmonyLevel3=0%" });
        auto off = row.settings;
        off.add ("effectHarmonyOn=0");
        const auto dry = render (input, row.rate, off);
        const auto wet = render (input, row.rate, silentVoices);
        EXPECT_EQ (wet.latency - dry.latency, row.addedLatency) << row.name;
        EXPECT_EQ (onset (wet.audio) - (int) (0.1 * row.rate), wet.latency) << row.name;
    }
}

// On the LIVE chain the harmony leaves the block untouched, Double voices too.
TEST (HarmonyThroughBundle, LiveChainPassesHarmonyThroughUntouched)
{
    constexpr double rate = 48000.0;
    const auto input = tone (rate, 220.0, 1.0, 0.05);
    auto liveOff = harmony ("0");
    liveOff.addArray ({ "mode=0", "effectHarmonyOn=0" });
    const auto baseline = render (input, rate, liveOff).audio;
    for (const juce::String voices : { "6", "7" })
    {
        auto settings = harmony (voices, "4", "7");
        settings.add ("mode=0");
        EXPECT_TRUE (testsupport::bitIdentical (baseline, render (input, rate, settings).audio)) << "voice 1 = " << voices;
    }
}

struct IntervalRow
{
    const char* name;
    int sungMidi;
    const char* voice;
    const char* key;
    const char* scale;
    bool inKey;
    double semitones;
};

// The voice lands on the scale note the given steps away in a known key; with
// IN KEY off, or no established key, it takes the fixed interval, the thirds
// from the selected scale.
TEST (HarmonyThroughBundle, IntervalsFollowTheKeyAndScale)
{
    constexpr double rate = 48000.0;
    const IntervalRow rows[] {
        { "C major, E, 3rd Up lands on G", 64, "4", "0", "0", true, 3.0 },
        { "C major, D, 3rd Down lands on B", 62, "3", "0", "0", true, -3.0 },
        { "C major, B, 5th Up lands on F", 59, "5", "0", "0", true, 6.0 },
        { "C major, E, IN KEY off: a major third", 64, "4", "0", "0", false, 4.0 },
        { "C chromatic, B, 5th Up: fixed fifth", 59, "5", "0", "10", true, 7.0 },
        { "no key yet, Minor, C, 3rd Up: minor third", 60, "4", "12", "1", true, 3.0 },
        { "no key yet, Min Penta, C, 3rd Up: the scale's third entry", 60, "4", "12", "9", true, 5.0 },
        { "no key yet, Maj Penta, C, 3rd Up: the scale's third entry", 60, "4", "12", "8", true, 4.0 },
    };

    for (const auto& row : rows)
    {
        const auto sungHz = 440.0 * std::exp2 ((row.sungMidi - 69) / 12.0);
        auto settings = harmony (row.voice);
        settings.removeString ("effectHarmonyScaleAware=0");
        settings.addArray ({ juce::String ("effectHarmonyScaleAware=") + (row.inKey ? "1" : "0"),
                             juce::String ("tuningKey=") + row.key, juce::String ("tuningScale=") + row.scale });
        const auto out = render (tone (rate, sungHz, 1.4), rate, settings).audio;

        // The voice is the strongest line away from the lead.
        const auto start = (int) (0.9 * rate), count = 16384;
        const auto side = row.semitones > 0.0 ? 1.0 : -1.0;
        const auto low = sungHz * std::exp2 ((side > 0.0 ? 1.0 : -9.0) / 12.0);
        const auto high = sungHz * std::exp2 ((side > 0.0 ? 9.0 : -1.0) / 12.0);
        const auto voiceHz = strongestBetween (out, low, high, rate, start, count);
        EXPECT_NEAR (12.0 * std::log2 (voiceHz / sungHz), row.semitones, 0.25) << row.name;
    }
}

struct PanRow
{
    int slot;
    const char* width;
    double rightOverLeft;
};

// Slot 1 sits left, slot 2 right and slot 3 centre, the more so the wider:
// the gains are (1 - P) / 2 and (1 + P) / 2 with P = -width, +width, 0.
TEST (HarmonyThroughBundle, VoicesArePannedByTheirSlotAndTheWidth)
{
    constexpr double rate = 48000.0;
    const auto input = tone (rate, 220.0, 1.4);
    const PanRow rows[] { { 1, "60", 0.2 / 0.8 }, { 2, "60", 0.8 / 0.2 }, { 3, "60", 1.0 },
                          { 1, "0", 1.0 },        { 1, "100", 0.0 } };
    for (const auto& row : rows)
    {
        juce::String voices[3] { "0", "0", "0" };
        voices[row.slot - 1] = "6";
        auto settings = harmony (voices[0], voices[1], voices[2]);
        settings.addArray ({ juce::String ("effectHarmonyWidth=") + row.width + "%", "effectHarmonyLevel1=80%",
                             "effectHarmonyMix=50%" });
        settings.removeString ("effectHarmonyLevel1=100%");
        settings.removeString ("effectHarmonyMix=100%");
        const auto out = render (input, rate, settings).audio;

        const auto start = (int) (0.9 * rate), count = 16384;
        const auto left = magnitudeAt (out, 0, 440.0, rate, start, count);
        const auto right = magnitudeAt (out, 1, 440.0, rate, start, count);
        ASSERT_GT (left + right, 0.01) << "slot " << row.slot << ", width " << row.width;
        EXPECT_NEAR (right / std::max (left, 1.0e-9), row.rightOverLeft, std::max (0.01, 0.03 * row.rightOverLeft))
            << "slot " << row.slot << ", width " << row.width;
    }
}

// Leaving the shifted voices for a Double and coming back: the lead's delay
// line runs on while no voice is shifted, so coming back crossfades to the
// lead of a moment ago, never to lead audio from before the pause.
TEST (HarmonyThroughBundle, ReturningToAShiftedVoiceDoesNotReplayTheOldLead)
{
    constexpr double rate = 48000.0;
    const auto input = tone (rate, 300.0, 1.5, 0.0, 0.5);
    const auto out = render (input, rate, harmony ("6"),
                             { "--at", "0.5:effectHarmonyVoice1=7", "--at", "1.0:effectHarmonyVoice1=6" }).audio;

    const auto before = magnitudeAt (out, 0, 300.0, rate, (int) (0.3 * rate), 2048);
    const auto after = magnitudeAt (out, 0, 300.0, rate, (int) (1.0 * rate) + 1100, 2048);
    ASSERT_GT (before, 0.05);
    EXPECT_LT (after, 0.01 * before);
}
} // namespace harmonythroughbundletest
