#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace tuningthroughbundletest
{
// Pitch correction in LIVE as a host hears it.

namespace
{
constexpr double rate = 48000.0;
constexpr double twoPi = 6.283185307179586;

// A voice-like stereo tone whose fundamental follows hzAt (seconds).
juce::AudioBuffer<float> voiceTone (double seconds, const std::function<double (double)>& hzAt)
{
    const auto total = (int) (seconds * rate);
    juce::AudioBuffer<float> out (2, total);
    double phase = 0.0;
    for (int i = 0; i < total; ++i)
    {
        phase += twoPi * hzAt (i / rate) / rate;
        const auto v = 0.15 * (std::sin (phase) + 0.6 * std::sin (2 * phase + 0.5) + 0.4 * std::sin (3 * phase + 1.0)
                               + 0.25 * std::sin (4 * phase + 0.2) + 0.15 * std::sin (5 * phase + 2.0));
        out.setSample (0, i, (float) v);
        out.setSample (1, i, (float) v);
    }
    return out;
}

testsupport::HostRender render (const juce::AudioBuffer<float>& input, const juce::StringArray& settings)
{
    juce::StringArray sets { "mode=0" };
    sets.addArray (settings);
    return testsupport::renderThroughHost (input, rate, { "--random-blocks" }, sets);
}

juce::StringArray tuningSettings (int key, int scale)
{
    return { "tuningOn=1", "tuningMode=1", "tuningKey=" + juce::String (key), "tuningScale=" + juce::String (scale),
             "tuningAmount=100%", "tuningSmoothing=0%", "tuningAttack=0%", "tuningHumanize=0%" };
}

// The frequency of the strongest Hann-windowed spectral peak between lowHz
// and highHz, found on a 0.02 Hz grid.
double peakFrequency (const float* x, int count, double lowHz, double highHz)
{
    double bestHz = lowHz, bestPower = -1.0;
    for (double hz = lowHz; hz <= highHz; hz += 0.02)
    {
        double re = 0.0, im = 0.0;
        const auto step = twoPi * hz / rate;
        for (int i = 0; i < count; ++i)
        {
            const auto w = 0.5 - 0.5 * std::cos (twoPi * i / (count - 1));
            re += w * x[i] * std::cos (step * i);
            im -= w * x[i] * std::sin (step * i);
        }
        if (re * re + im * im > bestPower)
        {
            bestPower = re * re + im * im;
            bestHz = hz;
        }
    }
    return bestHz;
}

// Period of one frame from its normalised autocorrelation: the first peak
// reaching 0.9 of the strongest, refined by a parabola. 0 when unclear.
double framePitch (const float* x, int count)
{
    const int shortest = (int) (rate / 500.0), longest = (int) (rate / 100.0);
    std::vector<double> r ((size_t) longest + 2, 0.0);
    double best = 0.0;
    for (int tau = shortest - 1; tau <= longest + 1; ++tau)
    {
        double sum = 0.0, ea = 0.0, eb = 0.0;
        for (int i = 0; i + tau < count; ++i)
        {
            sum += (double) x[i] * x[i + tau];
            ea += (double) x[i] * x[i];
            eb += (double) x[i + tau] * x[i + tau];
        }
        r[(size_t) tau] = sum / std::sqrt (ea * eb + 1e-20);
        if (tau >= shortest && tau <= longest)
            best = std::max (best, r[(size_t) tau]);
    }
    if (best < 0.8)
        return 0.0;

    for (int tau = shortest; tau <= longest; ++tau)
    {
        const auto a = r[(size_t) tau - 1], b = r[(size_t) tau], c = r[(size_t) tau + 1];
        if (b >= 0.9 * best && b >= a && b >= c)
        {
            const auto den = a - 2.0 * b + c;
            const auto shift = std::abs (den) > 1e-12 ? 0.5 * (a - c) / den : 0.0;
            return rate / (tau + shift);
        }
    }
    return 0.0;
}

double centsFrom (double hz, double referenceHz) { return 1200.0 * std::log2 (hz / referenceHz); }

// Distance in cents from hz to the nearest note of the scale on the key.
double centsOffScale (double hz, int key, const std::vector<int>& scale)
{
    const auto midi = 12.0 * std::log2 (hz / 440.0) + 69.0;
    double nearest = 1e9;
    for (int octave = -1; octave <= 11; ++octave)
        for (auto degree : scale)
            nearest = std::min (nearest, std::abs (midi - (key + 12 * octave + degree)));
    return nearest * 100.0;
}

float largestStep (const juce::AudioBuffer<float>& audio, int from)
{
    float largest = 0.0f;
    for (int i = std::max (from, 1); i < audio.getNumSamples(); ++i)
        largest = std::max (largest, std::abs (audio.getSample (0, i) - audio.getSample (0, i - 1)));
    return largest;
}
} // namespace

TEST (TuningThroughBundle, sharpToneIsPulledToTheScaleNoteWithoutLatency)
{
    const auto input = voiceTone (3.0, [] (double) { return 452.0; });
    const auto result = render (input, tuningSettings (0, 0));
    ASSERT_EQ (result.run.exitCode, 0) << result.run.output;
    EXPECT_EQ (result.run.figure ("latency").getIntValue(), 0);
    EXPECT_EQ (result.run.figure ("latency_end").getIntValue(), 0);

    const int lastSecond = result.audio.getNumSamples() - (int) rate;
    EXPECT_NEAR (peakFrequency (input.getReadPointer (0) + lastSecond, (int) rate, 420.0, 470.0), 452.0, 0.1);
    const auto outHz = peakFrequency (result.audio.getReadPointer (0) + lastSecond, (int) rate, 420.0, 470.0);
    EXPECT_NEAR (centsFrom (outHz, 440.0), 0.0, 5.0) << outHz << " Hz";
}

TEST (TuningThroughBundle, toneWithinTwoHundredthsOfASemitonePassesUnchanged)
{
    const auto input = voiceTone (3.0, [] (double) { return 440.0 * std::pow (2.0, 0.015 / 12.0); });
    const auto tuned = render (input, tuningSettings (0, 0));
    const auto untuned = render (input, { "tuningOn=0" });
    ASSERT_EQ (tuned.run.exitCode, 0) << tuned.run.output;
    ASSERT_EQ (untuned.run.exitCode, 0) << untuned.run.output;
    ASSERT_EQ (tuned.audio.getNumSamples(), untuned.audio.getNumSamples());

    // Once the detector has settled and the start-up correction has faded the
    // shifter stays out; only the tuning stage's loudness matcher may still
    // move the level by a hair.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = (int) (1.8 * rate); i < tuned.audio.getNumSamples(); ++i)
            ASSERT_NEAR (tuned.audio.getSample (ch, i), untuned.audio.getSample (ch, i), 0.01f) << "sample " << i;
}

TEST (TuningThroughBundle, sungGlideWithVibratoIsPulledToTheScaleWithoutClicks)
{
    // A melody sung 30 cents beside the notes A3 C4 D4 E4 G4 D4 A3, which both
    // scales below hold, each note 0.9 s with 5.5 Hz vibrato of 20 cents and a
    // 0.2 s glide into the next.
    const std::vector<double> sung { 57.3, 60.3, 62.3, 63.7, 66.7, 62.3, 57.3 };
    const double noteSeconds = 1.1, glideSeconds = 0.2;
    const auto input = voiceTone (noteSeconds * (double) sung.size(), [&] (double t) {
        const auto index = std::min ((size_t) (t / noteSeconds), sung.size() - 1);
        const auto into = t - (double) index * noteSeconds;
        auto midi = sung[index];
        if (index > 0 && into < glideSeconds)
            midi = sung[index - 1] + (sung[index] - sung[index - 1]) * (0.5 - 0.5 * std::cos (M_PI * into / glideSeconds));
        return 440.0 * std::pow (2.0, (midi + 0.2 * std::sin (twoPi * 5.5 * t) - 69.0) / 12.0);
    });

    struct Case
    {
        const char* name;
        int key, scale;
        std::vector<int> semitones;
    };
    const Case cases[] { { "C major", 0, 0, { 0, 2, 4, 5, 7, 9, 11 } }, { "A minor pentatonic", 9, 9, { 0, 3, 5, 7, 10 } } };

    for (const auto& c : cases)
    {
        const auto result = render (input, tuningSettings (c.key, c.scale));
        ASSERT_EQ (result.run.exitCode, 0) << result.run.output;

        // The detector's smoothing lets vibrato through, so each held note is
        // judged by its mean pitch over whole vibrato cycles.
        const int frame = 1024, hop = 256;
        for (size_t note = 0; note < sung.size(); ++note)
        {
            const auto from = (int) (((double) note * noteSeconds + 0.35) * rate);
            const auto to = from + (int) (4.0 / 5.5 * rate);
            double inMidi = 0.0, outMidi = 0.0;
            int count = 0;
            for (int at = from; at + frame <= to; at += hop)
            {
                const auto inHz = framePitch (input.getReadPointer (0) + at, frame);
                const auto outHz = framePitch (result.audio.getReadPointer (0) + at, frame);
                ASSERT_GT (inHz, 0.0);
                ASSERT_GT (outHz, 0.0) << c.name << ", note " << note;
                inMidi += 12.0 * std::log2 (inHz / 440.0) + 69.0;
                outMidi += 12.0 * std::log2 (outHz / 440.0) + 69.0;
                ++count;
            }
            const auto meanHz = [count] (double midi) { return 440.0 * std::pow (2.0, (midi / count - 69.0) / 12.0); };
            EXPECT_GT (centsOffScale (meanHz (inMidi), c.key, c.semitones), 25.0) << c.name << ", note " << note;
            EXPECT_LT (centsOffScale (meanHz (outMidi), c.key, c.semitones), 8.0) << c.name << ", note " << note;
        }

        // From the first note on (its abrupt start is not a note change):
        // shifting up by up to two semitones may steepen the wave by as much; a
        // click at a note change would be many times steeper.
        const auto settled = (int) (0.3 * rate);
        EXPECT_LE (largestStep (result.audio, settled), largestStep (input, settled) * 1.12f)
            << c.name << ": " << largestStep (result.audio, settled) << " against " << largestStep (input, settled);
    }
}

// POST: the stretcher shifts the mid signal; the host is told its latency.
TEST (TuningThroughBundle, sharpToneIsPulledToTheScaleNoteInPostWithTheStretcherLatency)
{
    const auto input = voiceTone (3.0, [] (double) { return 452.0; });
    auto settings = tuningSettings (0, 0);
    settings.addArray ({ "mode=1", "oversampling=0", "limiterOn=0" });
    const auto result = render (input, settings);
    ASSERT_EQ (result.run.exitCode, 0) << result.run.output;
    EXPECT_EQ (result.run.figure ("latency").getIntValue(), 2880);

    const int lastSecond = result.audio.getNumSamples() - (int) rate;
    const auto outHz = peakFrequency (result.audio.getReadPointer (0) + lastSecond, (int) rate, 420.0, 470.0);
    EXPECT_NEAR (centsFrom (outHz, 440.0), 0.0, 5.0) << outHz << " Hz";
}

TEST (TuningThroughBundle, postAtAmountZeroIsTheInputDelayedByTheLatency)
{
    const auto input = voiceTone (5.0, [] (double) { return 220.0; });
    const juce::StringArray common { "mode=1", "oversampling=0", "limiterOn=0" };
    auto on = common, off = common;
    on.addArray ({ "tuningOn=1", "tuningAmount=0%" });
    off.add ("tuningOn=0");
    const auto tuned = render (input, on);
    const auto untuned = render (input, off);
    ASSERT_EQ (tuned.run.exitCode, 0) << tuned.run.output;
    ASSERT_EQ (untuned.run.exitCode, 0) << untuned.run.output;

    const auto delay = tuned.run.figure ("latency").getIntValue();
    ASSERT_EQ (delay, 2880);
    EXPECT_EQ (untuned.run.figure ("latency").getIntValue(), 0);

    // The last second: the tuning gain matcher first answers the silent
    // latency fill with a boost that takes a few seconds to settle.
    double error = 0.0, power = 0.0, cross = 0.0;
    for (int ch = 0; ch < 2; ++ch)
        for (int t = tuned.audio.getNumSamples() - (int) rate; t < tuned.audio.getNumSamples(); ++t)
        {
            const auto expected = (double) untuned.audio.getSample (ch, t - delay);
            error += std::pow (tuned.audio.getSample (ch, t) - expected, 2.0);
            cross += tuned.audio.getSample (ch, t) * expected;
            power += expected * expected;
        }
    EXPECT_LT (std::sqrt (error / power), 0.05) << "gain " << cross / power;
}
} // namespace tuningthroughbundletest
