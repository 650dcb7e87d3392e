#include "dsp/SyntheticVoice.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <ostream>

namespace idlestagelevelthroughbundletest
{
// Stages with a latency (tuning, harmony, character) loudness-match their
// output to their input. Rendered through the VST3 bundle by kd-host offline:
// at settings that leave the voice alone the output is the stage-off output,
// only later; at working settings the long-term level stays where it was.

namespace
{
constexpr double rate = 48000.0;
constexpr int window = 2400; // 50 ms

// Phrases of a synthetic voice, each word 0.3 s with a short gap, 0.3 s of
// near silence after every phrase of three words: level steps like speech.
juce::AudioBuffer<float> speech()
{
    testvoice::VoiceSettings settings;
    settings.seconds = 4.5;
    settings.breathDb = -18.0;
    settings.peakLevel = 0.4f;
    const auto voice = testvoice::makeVoice (settings);

    juce::AudioBuffer<float> out (2, (int) voice.size());
    for (int i = 0; i < out.getNumSamples(); ++i)
    {
        const auto t = std::fmod (i / rate, 1.35);
        const bool inWord = t < 1.05 && std::fmod (t, 0.35) < 0.3;
        const auto v = voice[(size_t) i] * (inWord ? 1.0f : 0.01f);
        out.setSample (0, i, v);
        out.setSample (1, i, v);
    }
    return out;
}

testsupport::HostRender render (const juce::AudioBuffer<float>& input, const juce::StringArray& settings,
                                const juce::StringArray& options = { "--offline" })
{
    auto result = testsupport::renderThroughHost (input, rate, options, settings);
    EXPECT_EQ (result.run.exitCode, 0) << result.run.output;
    return result;
}

double decibels (double power) { return 10.0 * std::log10 (std::max (power, 1.0e-30)); }

// The stage-on render against the stage-off render delayed by `lag` samples,
// channel 0, from the first sample both carry.
struct Comparison
{
    double worstWindowDb = 0.0; // the largest level difference of a 50 ms window of speech
    int speechWindows = 0;
    double nullDb = 0.0;        // the difference's level against the reference's
    double longTermDb = 0.0;    // the output's level against the reference's
};

Comparison compare (const juce::AudioBuffer<float>& reference, const juce::AudioBuffer<float>& output, int lag)
{
    Comparison c;
    const auto* ref = reference.getReadPointer (0);
    const auto* out = output.getReadPointer (0);
    const auto end = std::min (output.getNumSamples(), reference.getNumSamples() + lag);
    double refSum = 0.0, outSum = 0.0, errorSum = 0.0;
    for (int start = lag; start + window <= end; start += window)
    {
        double r2 = 0.0, o2 = 0.0;
        for (int i = start; i < start + window; ++i)
        {
            const double r = ref[i - lag], o = out[i];
            r2 += r * r;
            o2 += o * o;
            errorSum += (o - r) * (o - r);
        }
        refSum += r2;
        outSum += o2;
        if (r2 / window > 1.0e-4) // a window of speech: above -40 dBFS
        {
            ++c.speechWindows;
            c.worstWindowDb = std::max (c.worstWindowDb, std::abs (decibels (o2 / r2)));
        }
    }
    c.nullDb = decibels (errorSum / refSum);
    c.longTermDb = decibels (outSum / refSum);
    return c;
}

struct IdleRow
{
    const char* name;
    juce::StringArray stageOn, stageOff;
    int latencyAdded;     // at 48 kHz
    double windowLimitDb; // per 50 ms window of speech
    bool nulls;           // the output is the stage-off output, only later
};

void PrintTo (const IdleRow& row, std::ostream* os) { *os << row.name; }

const juce::StringArray effectsOff { "effectOn=0" };
const juce::StringArray tuningOff { "tuningOn=0" };

const IdleRow idleRows[] {
    { "HarmonyAtMix0", { "effectOn=1", "effectHarmonyOn=1", "effectHarmonyMix=0%" }, effectsOff, 3200, 0.1, true },
    { "CharacterWithNoKnobSet", { "effectOn=1", "effectCharacterOn=1" }, effectsOff, 8192, 0.1, true },
    { "TuningAtAmount0", { "tuningOn=1", "tuningAmount=0%" }, tuningOff, 2880, 0.3, false },
};

class IdleStageLevel : public testing::TestWithParam<std::tuple<IdleRow, bool>>
{
};
} // namespace

// A stage that has nothing to do leaves the voice alone: its matcher compares
// the output with the input that made it, one latency earlier, so the gain
// stays at unity through the starts and ends of the phrases.
TEST_P (IdleStageLevel, OutputIsTheStageOffOutputOneLatencyLater)
{
    const auto& [row, oversampled] = GetParam();
    const juce::String oversampling = oversampled ? "oversampling=1" : "oversampling=0";
    const auto input = speech();

    auto onSettings = row.stageOn, offSettings = row.stageOff;
    onSettings.add (oversampling);
    offSettings.add (oversampling);
    const auto on = render (input, onSettings);
    const auto off = render (input, offSettings);
    ASSERT_FALSE (on.audio.getNumSamples() == 0 || off.audio.getNumSamples() == 0);
    ASSERT_EQ (on.latency - off.latency, row.latencyAdded);

    const auto c = compare (off.audio, on.audio, row.latencyAdded);
    std::cout << "[ level ] " << row.name << (oversampled ? " 2X" : " 1X") << ": worst window " << c.worstWindowDb
              << " dB over " << c.speechWindows << " windows, null " << c.nullDb << " dB" << std::endl;
    EXPECT_GT (c.speechWindows, 40);
    EXPECT_LE (c.worstWindowDb, row.windowLimitDb);
    if (row.nulls)
    {
        EXPECT_LT (c.nullDb, -50.0);
    }
}

INSTANTIATE_TEST_SUITE_P (Post, IdleStageLevel, testing::Combine (testing::ValuesIn (idleRows), testing::Bool()),
                          [] (const auto& test) {
                              return std::string (std::get<0> (test.param).name)
                                     + (std::get<1> (test.param) ? "At2X" : "At1X");
                          });

// At working settings the matcher follows the stage's own change of level:
// over the whole take the output stays within 1 dB of the stage-off output.
TEST (IdleStageLevelAtWork, LongTermLevelStaysWithinOneDecibel)
{
    const struct
    {
        const char* name;
        juce::StringArray stageOn, stageOff;
        int latencyAdded;
    } rows[] {
        { "harmony at mix 40 %", { "effectOn=1", "effectHarmonyOn=1", "effectHarmonyMix=40%" }, effectsOff, 3200 },
        { "character 5 semitones down", { "effectOn=1", "effectCharacterOn=1", "effectCharacterPitch=-5" }, effectsOff, 8192 },
        { "tuning as it comes", { "tuningOn=1" }, tuningOff, 2880 },
    };

    const auto input = speech();
    for (const auto& row : rows)
    {
        const auto on = render (input, row.stageOn);
        const auto off = render (input, row.stageOff);
        ASSERT_EQ (on.latency - off.latency, row.latencyAdded) << row.name;
        const auto longTermDb = compare (off.audio, on.audio, row.latencyAdded).longTermDb;
        std::cout << "[ level ] " << row.name << ": long-term " << longTermDb << " dB" << std::endl;
        EXPECT_NEAR (longTermDb, 0.0, 1.0) << row.name;
    }
}

// Harmony or the character switched on before the first block starts in its
// own alignment: nothing of the voice comes out before the reported latency,
// whatever the host's block size. The oversampler's filters answer a few
// samples ahead of the latency they report, with the effects off too, so the
// silence is measured up to that many samples before the latency.
TEST (IdleStageLevelAtStart, SilentUntilTheReportedLatency)
{
    juce::AudioBuffer<float> noise (2, (int) rate);
    juce::Random random (7);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < noise.getNumSamples(); ++i)
            noise.setSample (ch, i, 0.25f * std::sqrt (3.0f) * (2.0f * random.nextFloat() - 1.0f)); // -12 dBFS RMS

    const auto firstSound = [] (const juce::AudioBuffer<float>& audio) {
        for (int i = 0; i < audio.getNumSamples(); ++i)
            if (std::abs (audio.getSample (0, i)) > 1.0e-5f)
                return i;
        return audio.getNumSamples();
    };

    const juce::StringArray effects[] { { "effectOn=1", "effectHarmonyOn=1" }, { "effectOn=1", "effectCharacterOn=1" } };
    for (const juce::String block : { "64", "512" })
    {
        const auto off = render (noise, { "effectOn=0" }, { "--offline", "--block", block });
        const auto lead = off.latency - firstSound (off.audio);
        ASSERT_GE (lead, 0);
        ASSERT_LT (lead, 16);
        for (const auto& settings : effects)
        {
            const auto on = render (noise, settings, { "--offline", "--block", block });
            ASSERT_GT (on.latency, 3000);
            EXPECT_LT (on.audio.getMagnitude (0, on.latency - lead), 1.0e-5f)
                << settings.joinIntoString (" ") << " at block " << block;
        }
    }
}
} // namespace idlestagelevelthroughbundletest
