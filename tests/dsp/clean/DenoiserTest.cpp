#include "analysis/NoiseAnalyzer.h"
#include "dsp/clean/Denoiser.h"
#include "dsp/clean/CleanStageTestSupport.h"
#include "support/TestNames.h"

#include <gtest/gtest.h>

namespace denoisertest
{
using namespace cleanStageTest;

namespace
{
// Publishes the result with as many (empty) regions as found.
void markReady (NoiseAnalyzer& analyzer, NoiseMap map, int regionsFound)
{
    map.sampleRate = 48000.0;
    map.regions.assign ((size_t) regionsFound, NoiseRegion {});
    analyzer.publishResult (std::move (map));
}

// A result with hum at hz, each of its harmonics prominent by harmonicDb.
NoiseMap humAt (float hz, float harmonicDb)
{
    NoiseMap map;
    map.humHz = hz;
    for (auto& db : map.humHarmonicDb)
        db = harmonicDb;
    return map;
}

// Mean |band| of a signal through the same 80/300/1200/3500/9000 Hz cascade, in dB.
std::array<float, 6> bandLevelsDb (const juce::AudioBuffer<float>& buffer, double rate)
{
    std::array<juce::dsp::StateVariableTPTFilter<float>, 5> filters;
    const std::array<float, 5> cutoffs { 80.0f, 300.0f, 1200.0f, 3500.0f, 9000.0f };
    for (size_t k = 0; k < filters.size(); ++k)
    {
        filters[k].setType (juce::dsp::StateVariableTPTFilterType::lowpass);
        filters[k].setResonance (0.70710678f);
        filters[k].setCutoffFrequency (cutoffs[k]);
        filters[k].prepare ({ rate, 512, 1 });
    }

    std::array<double, 6> sums {};
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        float residual = buffer.getSample (0, i);
        for (size_t k = 0; k < filters.size(); ++k)
        {
            const float band = filters[k].processSample (0, residual);
            residual -= band;
            sums[k] += std::abs (band);
        }
        sums[5] += std::abs (residual);
    }

    std::array<float, 6> levels {};
    for (size_t k = 0; k < levels.size(); ++k)
        levels[k] = (float) toDb (sums[k] / buffer.getNumSamples());
    return levels;
}

struct LevelChange
{
    double pauseDb = 0.0;  // output against input in the pauses
    double phraseDb = 0.0; // output against input in the phrases
};

// Output against the delay-aligned input over the last half of the signal; the
// pauses are measured from pauseMargin seconds after a phrase ends.
LevelChange measure (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output, double rate, int latency, double pauseMargin)
{
    double pauseIn = 0.0, pauseOut = 0.0, phraseIn = 0.0, phraseOut = 0.0;
    for (int j = output.getNumSamples() / 2; j < output.getNumSamples(); ++j)
    {
        const int i = j - latency;
        const double t = i / rate;
        const double x = input.getSample (0, i), y = output.getSample (0, j);
        if (inPause (t, pauseMargin))
        {
            pauseIn += x * x;
            pauseOut += y * y;
        }
        else if (inPhrase (t, 0.03))
        {
            phraseIn += x * x;
            phraseOut += y * y;
        }
    }
    return { 10.0 * std::log10 (pauseOut / pauseIn), 10.0 * std::log10 (phraseOut / phraseIn) };
}

// Counts samples where the output is not the input delayed by the latency.
int countDelayMismatches (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output, int latency, float tolerance)
{
    int mismatches = 0;
    for (int c = 0; c < output.getNumChannels(); ++c)
        for (int j = 0; j < output.getNumSamples(); ++j)
        {
            const float expected = j >= latency ? input.getSample (c, j - latency) : 0.0f;
            if (std::abs (output.getSample (c, j) - expected) > tolerance)
                ++mismatches;
        }
    return mismatches;
}
} // namespace

struct DenoiserDelayCase
{
    double rate;
    int channels;
    int blockSize;
    bool profilePath;
};

// Printed as the case's name: "Rate48000_Mono_Block64_Profile".
void PrintTo (const DenoiserDelayCase& c, std::ostream* os)
{
    *os << testsupport::layoutName (c.rate, c.channels, c.blockSize) << (c.profilePath ? "_Profile" : "_NoProfile");
}

class DenoiserAtAmountZero : public ::testing::TestWithParam<DenoiserDelayCase>
{
};

TEST_P (DenoiserAtAmountZero, OutputsTheInputDelayedByItsLatency)
{
    const auto p = GetParam();
    NoiseAnalyzer analyzer;
    NoiseMap map;
    markReady (analyzer, map, p.profilePath ? 1 : 0);

    Denoiser denoiser;
    denoiser.prepare ({ p.rate, (juce::uint32) p.blockSize, (juce::uint32) p.channels });
    denoiser.setNoiseAnalyzer (&analyzer);
    denoiser.setAmount (0.0f);
    EXPECT_EQ (denoiser.getLatencySamples(), (int) (0.025 * p.rate));

    juce::AudioBuffer<float> input (p.channels, (int) (0.3 * p.rate));
    input.clear();
    addSine (input, p.rate, 440.0, 0.3f);
    addNoise (input, 0.05f, 3);
    auto output = input;

    processInBlocks (denoiser, output, p.blockSize, timelineFrom (1000));
    EXPECT_EQ (countDelayMismatches (input, output, denoiser.getLatencySamples(), 0.0f), 0);
}

INSTANTIATE_TEST_SUITE_P (RatesLayoutsAndBlocks,
                          DenoiserAtAmountZero,
                          ::testing::Values (DenoiserDelayCase { 44100.0, 2, 512, false },
                                             DenoiserDelayCase { 44100.0, 1, 1, true },
                                             DenoiserDelayCase { 22050.0, 2, 333, true },
                                             DenoiserDelayCase { 48000.0, 1, 64, false },
                                             DenoiserDelayCase { 96000.0, 2, 480, true },
                                             DenoiserDelayCase { 192000.0, 2, 1024, false }),
                          ::testing::PrintToStringParamName());

// A block runs in chunks of samples, one step at a time for all of them, and
// the split skips the samples where the amount is below its threshold: output
// and delta must not depend on how the signal is cut into blocks, on either
// path and for channel counts that fill the split's channel pairs or not.
// Without hum the amount ramps up through its threshold from the start; with
// hum (whose notches are rebuilt per block while the amount moves) the ramp
// runs over silence first, in blocks of one size.
TEST (Denoiser, OutputAndDeltaDoNotDependOnTheBlockSize)
{
    struct Case
    {
        int channels;
        bool profilePath, hum;
    };

    const double rate = 48000.0;

    for (const auto c : { Case { 1, false, false }, Case { 2, false, false }, Case { 3, false, false }, Case { 2, true, false },
                          Case { 3, true, false }, Case { 2, false, true }, Case { 3, true, true } })
    {
        NoiseAnalyzer analyzer;
        NoiseMap map;
        std::fill (std::begin (map.floorDb), std::end (map.floorDb), -50.0f);
        if (c.hum)
        {
            map.humHz = 50.0f;
            std::fill (std::begin (map.humHarmonicDb), std::end (map.humHarmonicDb), 10.0f);
        }
        markReady (analyzer, map, c.profilePath ? 1 : 0);

        juce::AudioBuffer<float> input (c.channels, (int) (2.0 * rate));
        input.clear();
        addNoise (input, 0.003f, 5); // hiss, which both paths cut
        if (c.hum)
            addSine (input, rate, 50.0, 0.01f);

        std::vector<juce::AudioBuffer<float>> outputs, deltas;
        for (const int blockSize : { 1, 45, 512 })
        {
            Denoiser denoiser;
            denoiser.prepare ({ rate, 512, (juce::uint32) c.channels });
            denoiser.setNoiseAnalyzer (&analyzer);
            denoiser.setAmount (0.8f);

            if (c.hum)
            {
                juce::AudioBuffer<float> silence (c.channels, (int) (0.1 * rate));
                silence.clear();
                processInBlocks (denoiser, silence, 512, {});
            }

            outputs.push_back (input);
            deltas.emplace_back();
            processInBlocks (denoiser, outputs.back(), blockSize, timelineFrom (0), &deltas.back());
        }

        for (size_t b = 1; b < outputs.size(); ++b)
        {
            EXPECT_EQ (countDelayMismatches (outputs[0], outputs[b], 0, 0.0f), 0) << c.channels << " channels, block size case " << b;
            EXPECT_EQ (countDelayMismatches (deltas[0], deltas[b], 0, 0.0f), 0) << c.channels << " channels, block size case " << b;
        }

        // The stage did work, so the comparison means something.
        EXPECT_GT (deltas[0].getMagnitude (0, deltas[0].getNumSamples()), 3.0e-4f);
    }
}

TEST (Denoiser, OwnTrackerLowersSteadyHissAndKeepsSpeech)
{
    const double rate = 48000.0;
    const int length = (int) (8.0 * rate);
    NoiseAnalyzer analyzer;
    NoiseMap map;
    markReady (analyzer, map, 0);

    // Hiss alone: the tracker trusts its floor fully and expands the bands near it.
    {
        Denoiser denoiser;
        denoiser.prepare ({ rate, 512, 1 });
        denoiser.setNoiseAnalyzer (&analyzer);
        denoiser.setAmount (1.0f);

        juce::AudioBuffer<float> hiss (1, length);
        hiss.clear();
        addNoise (hiss, 0.003f, 11);
        auto output = hiss;
        processInBlocks (denoiser, output, 512, timelineFrom (0));

        const int latency = denoiser.getLatencySamples();
        const double changeDb = toDb (rms (output, 0, length / 2, length) / rms (hiss, 0, length / 2 - latency, length - latency));
        EXPECT_LT (changeDb, -2.5);
        EXPECT_GT (changeDb, -8.0); // at most the largest band cut
        EXPECT_LT (denoiser.getReductionDb(), -2.0f);
    }

    // Speech over the hiss: phrases keep their level, pauses do not get louder.
    // (A history that spans phrases and pauses lowers the tracker's confidence.)
    {
        Denoiser denoiser;
        denoiser.prepare ({ rate, 512, 1 });
        denoiser.setNoiseAnalyzer (&analyzer);
        denoiser.setAmount (1.0f);

        juce::AudioBuffer<float> input (1, length);
        input.clear();
        addSpeechLike (input, rate);
        addNoise (input, 0.003f, 11);
        auto output = input;
        processInBlocks (denoiser, output, 512, timelineFrom (0));

        const auto change = measure (input, output, rate, denoiser.getLatencySamples(), 0.06);
        EXPECT_LT (change.pauseDb, 0.0);
        EXPECT_NEAR (change.phraseDb, 0.0, 0.5);
    }
}

TEST (Denoiser, NoiseProfileLowersHissInPausesAndKeepsSpeech)
{
    const double rate = 48000.0;
    const int length = (int) (8.0 * rate);

    juce::AudioBuffer<float> hiss (1, length);
    hiss.clear();
    addNoise (hiss, 0.003f, 11);

    NoiseAnalyzer analyzer;

    NoiseMap map;
    const auto levels = bandLevelsDb (hiss, rate);
    std::copy (levels.begin(), levels.end(), map.floorDb);
    markReady (analyzer, map, 1);

    Denoiser denoiser;
    denoiser.prepare ({ rate, 512, 1 });
    denoiser.setNoiseAnalyzer (&analyzer);
    denoiser.setAmount (1.0f);

    juce::AudioBuffer<float> input (1, length);
    input.clear();
    addSpeechLike (input, rate);
    input.addFrom (0, 0, hiss, 0, 0, length);
    auto output = input;
    processInBlocks (denoiser, output, 512, timelineFrom (0));

    // The gains fall with 80 ms, so the pauses are measured once they settled.
    const auto change = measure (input, output, rate, denoiser.getLatencySamples(), 0.15);
    EXPECT_LT (change.pauseDb, -3.0);
    EXPECT_NEAR (change.phraseDb, 0.0, 0.5);
    EXPECT_EQ (denoiser.getTimelinePosition(), (int64_t) length); // advanced by the last block
}

TEST (Denoiser, OwnTrackerCutsNothingBeforeItsFirstSubWindow)
{
    const double rate = 48000.0;
    NoiseAnalyzer analyzer;
    NoiseMap map;
    markReady (analyzer, map, 0);

    Denoiser denoiser;
    denoiser.prepare ({ rate, 256, 1 });
    denoiser.setNoiseAnalyzer (&analyzer);
    denoiser.setAmount (1.0f);

    juce::AudioBuffer<float> input (1, (int) (0.2 * rate));
    input.clear();
    addNoise (input, 0.01f, 5);
    auto output = input;
    processInBlocks (denoiser, output, 256, timelineFrom (0));

    // The first sub-window is trunc(0.06 x rate) samples of tracking.
    const int latency = denoiser.getLatencySamples();
    const int firstWindowEnd = latency + (int) (rate * 0.06);
    juce::AudioBuffer<float> head (1, firstWindowEnd);
    head.copyFrom (0, 0, output, 0, 0, firstWindowEnd);
    EXPECT_EQ (countDelayMismatches (input, head, latency, 1.0e-6f), 0);
}

struct HumCase
{
    float humHz;
    std::array<float, 8> harmonicDb;
    std::vector<float> expectedNotchesHz;
};

// Printed as the case's name: "Hum60Hz_Notches8".
void PrintTo (const HumCase& c, std::ostream* os)
{
    *os << "Hum" << (int) c.humHz << "Hz_Notches" << c.expectedNotchesHz.size();
}

class DenoiserHumNotches : public ::testing::TestWithParam<HumCase>
{
};

TEST_P (DenoiserHumNotches, SitAtTheAnalysedHarmonicsUpTo500Hz)
{
    const auto p = GetParam();
    NoiseAnalyzer analyzer;
    NoiseMap map;
    map.humHz = p.humHz;
    std::copy (p.harmonicDb.begin(), p.harmonicDb.end(), map.humHarmonicDb);
    markReady (analyzer, map, 0);

    Denoiser denoiser;
    denoiser.prepare ({ 48000.0, 4096, 2 });
    denoiser.setNoiseAnalyzer (&analyzer);
    denoiser.setAmount (1.0f);

    // The bank is rebuilt at block starts once the amount has moved.
    juce::AudioBuffer<float> buffer (2, 4096);
    buffer.clear();
    processInBlocks (denoiser, buffer, 2048, {});

    ASSERT_EQ (denoiser.getHumNotchCount(), (int) p.expectedNotchesHz.size());
    for (int i = 0; i < denoiser.getHumNotchCount(); ++i)
        EXPECT_FLOAT_EQ (denoiser.getHumNotchFrequency (i), p.expectedNotchesHz[(size_t) i]);
}

INSTANTIATE_TEST_SUITE_P (
    Fundamentals,
    DenoiserHumNotches,
    ::testing::Values (HumCase { 60.0f, { 6, 6, 6, 6, 6, 6, 6, 6 }, { 60, 120, 180, 240, 300, 360, 420, 480 } },
                       HumCase { 70.0f, { 6, 6, 6, 6, 6, 6, 6, 6 }, { 70, 140, 210, 280, 350, 420, 490 } },
                       HumCase { 50.0f, { 6, 6, 6, 6, 6, 6, 6, 6 }, { 50, 100, 150, 200, 250, 300, 350, 400 } },
                       HumCase { 100.0f, { 6, 6, 6, 6, 6, 6, 6, 6 }, { 100, 200, 300, 400, 500 } },
                       HumCase { 60.0f, { 6, 6, 0, 6, -3, 6, 6, 6 }, { 60, 120, 240, 360, 420, 480 } },
                       HumCase { 0.0f, { 6, 6, 6, 6, 6, 6, 6, 6 }, {} }),
    ::testing::PrintToStringParamName());

TEST (Denoiser, HumNotchesLowerTheHumByTheirDepth)
{
    const double rate = 48000.0;
    NoiseAnalyzer analyzer;
    NoiseMap map;
    map.humHz = 60.0f;
    map.humHarmonicDb[0] = 20.0f; // depth min(22, 20 + 4) = 22 dB
    map.humHarmonicDb[2] = 10.0f; // depth 14 dB at 180 Hz
    markReady (analyzer, map, 1);           // profile path with no noise: only the notches act

    Denoiser denoiser;
    denoiser.prepare ({ rate, 512, 1 });
    denoiser.setNoiseAnalyzer (&analyzer);
    denoiser.setAmount (1.0f);

    juce::AudioBuffer<float> input (1, (int) (3.0 * rate));
    input.clear();
    addSine (input, rate, 60.0, 0.05f);
    addSine (input, rate, 180.0, 0.05f);
    addSine (input, rate, 1000.0, 0.1f);
    auto output = input;
    processInBlocks (denoiser, output, 512, timelineFrom (0));

    const int from = (int) (2.0 * rate), to = (int) (3.0 * rate);
    const auto changeDb = [&] (double hz)
    { return toDb (toneAmplitude (output, 0, from, to, rate, hz) / toneAmplitude (input, 0, from, to, rate, hz)); };

    EXPECT_NEAR (changeDb (60.0), -22.0, 1.0);
    EXPECT_NEAR (changeDb (180.0), -14.0, 1.0);
    EXPECT_NEAR (changeDb (1000.0), 0.0, 0.1);
}

// The notches' depth follows the amount as it glides, a stretch at a time and
// without restarting the notches: the hum is lowered further without a click,
// nothing appears above a few kilohertz that the steady sound lacks.
TEST (Denoiser, HumNotchesFollowTheAmountWithoutAClick)
{
    const double rate = 48000.0;
    NoiseAnalyzer analyzer;
    markReady (analyzer, humAt (60.0f, 20.0f), 1); // profile path with no noise: only the notches act

    Denoiser denoiser;
    denoiser.prepare ({ rate, 512, 1 });
    denoiser.setNoiseAnalyzer (&analyzer);
    denoiser.setAmount (0.2f);

    const int length = (int) (2.0 * rate), change = (int) (1.0 * rate);
    juce::AudioBuffer<float> input (1, length);
    input.clear();
    for (const double hz : { 60.0, 120.0, 180.0 })
        addSine (input, rate, hz, 0.05f);
    addSine (input, rate, 1000.0, 0.1f);
    auto output = input;
    processInBlocks (denoiser, output, 512, timelineFrom (0), nullptr, [&] (int start)
    {
        if (start >= change)
            denoiser.setAmount (1.0f);
    });

    const double steady = peakAboveDb (output, 0, change / 2, change, rate, 3000.0);
    const double moving = peakAboveDb (output, 0, change, length, rate, 3000.0);
    EXPECT_LT (moving, std::max (steady + 10.0, -100.0));
    const auto changeDb = [&] (int from, int to)
    { return toDb (toneAmplitude (output, 0, from, to, rate, 60.0) / toneAmplitude (input, 0, from, to, rate, 60.0)); };
    EXPECT_LT (changeDb (length - change / 2, length), changeDb (change / 2, change) - 10.0);
}

TEST (Denoiser, DeltaIncludingTheHumIsAlignedWithTheOutput)
{
    const double rate = 44100.0;
    NoiseAnalyzer analyzer;
    markReady (analyzer, humAt (50.0f, 12.0f), 0);

    Denoiser denoiser;
    denoiser.prepare ({ rate, 300, 2 });
    denoiser.setNoiseAnalyzer (&analyzer);
    denoiser.setAmount (1.0f);
    denoiser.setPresence (0.0f);

    juce::AudioBuffer<float> input (2, (int) (3.0 * rate));
    input.clear();
    addSpeechLike (input, rate);
    addSine (input, rate, 50.0, 0.03f);
    addNoise (input, 0.003f, 2);
    auto output = input;
    juce::AudioBuffer<float> delta;
    processInBlocks (denoiser, output, 300, timelineFrom (0), &delta);

    // What is removed plus what is left is the input, delayed by the latency.
    auto sum = output;
    for (int c = 0; c < 2; ++c)
        sum.addFrom (c, 0, delta, c, 0, sum.getNumSamples());
    EXPECT_EQ (countDelayMismatches (input, sum, denoiser.getLatencySamples(), 2.0e-6f), 0);
    EXPECT_GT (rms (delta, 0, (int) rate, (int) (3.0 * rate)), 0.005);
}

TEST (Denoiser, WithoutHostPositionStillDelaysAndResumesWithoutStaleAudio)
{
    const double rate = 48000.0;
    NoiseAnalyzer analyzer; // noise floors at -100 dB: the profile path passes everything
    NoiseMap map;
    markReady (analyzer, map, 1);

    Denoiser denoiser;
    denoiser.prepare ({ rate, 480, 2 });
    denoiser.setNoiseAnalyzer (&analyzer);
    denoiser.setAmount (1.0f);

    juce::AudioBuffer<float> input (2, (int) (1.0 * rate));
    input.clear();
    addSpeechLike (input, rate);
    addNoise (input, 0.01f, 9);
    auto output = input;

    // Playing, stopped (no position), then playing again after a jump.
    processInBlocks (denoiser, output, 480,
                     [] (int start) -> int64_t
                     {
                         if (start < 9600)
                             return 50000 + start;
                         if (start < 28800)
                             return -1;
                         return 900000 + start;
                     });

    EXPECT_EQ (countDelayMismatches (input, output, denoiser.getLatencySamples(), 1.0e-6f), 0);
}

TEST (Denoiser, PresenceBoostsSettleAndDieAway)
{
    const double rate = 48000.0;
    NoiseAnalyzer analyzer;
    NoiseMap map;
    markReady (analyzer, map, 0);

    Denoiser denoiser;
    denoiser.prepare ({ rate, 512, 1 });
    denoiser.setNoiseAnalyzer (&analyzer);
    denoiser.setPresence (0.5f);

    juce::AudioBuffer<float> buffer (1, (int) (10.0 * rate));
    buffer.clear();
    addNoise (buffer, 0.1f, 4);
    processInBlocks (denoiser, buffer, 512, {});

    const std::array<float, 4> settled { 1.5f, 4.0f, 5.0f, 3.5f };
    for (size_t i = 0; i < settled.size(); ++i)
        EXPECT_NEAR (denoiser.getPresenceBoostsDb()[i], settled[i], 0.02f);

    denoiser.setPresence (0.0f);
    processInBlocks (denoiser, buffer, 512, {});
    const auto stopped = denoiser.getPresenceBoostsDb();
    for (const float boost : stopped)
        EXPECT_LE (boost, 0.01f);

    processInBlocks (denoiser, buffer, 512, {});
    EXPECT_EQ (denoiser.getPresenceBoostsDb(), stopped);
}
} // namespace denoisertest
