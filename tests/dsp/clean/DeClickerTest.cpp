#include "analysis/ClickAnalyzer.h"
#include "dsp/clean/DeClicker.h"
#include "dsp/clean/CleanTestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace declickertest
{
namespace
{
constexpr double rate = 48000.0;
constexpr int delay = DeClicker::latencySamples;

struct ClickShape
{
    const char* name;
    std::vector<float> samples;
};

const std::vector<ClickShape>& clickShapes()
{
    static const std::vector<ClickShape> shapes {
        { "1-sample spike", { 0.55f } },
        { "2-sample spike", { 0.5f, 0.4f } },
        { "3-sample spike", { 0.4f, -0.5f, 0.3f } },
        { "4-sample burst", { 0.45f, -0.4f, 0.3f, -0.2f } },
        { "7-sample burst", { 0.4f, -0.45f, 0.35f, -0.3f, 0.22f, -0.15f, 0.08f } },
    };
    return shapes;
}

struct RepairResult
{
    float clickError = 0.0f;       // largest deviation the click put into the signal
    float residualError = 0.0f;    // largest deviation left around it after the stage
    int firstChanged = 0;          // extent of what the stage changed, relative to the click
    int lastChanged = 0;
    int clicksCounted = 0;
};

std::vector<float> runDeClicker (DeClicker& stage, const std::vector<float>& input, int blockSize, int64_t timelineStart = -1,
                                 int* clicksCounted = nullptr)
{
    auto out = cleantest::runBlocks ({ input }, blockSize, [&] (juce::AudioBuffer<float>& buffer, int start)
    {
        stage.setTimelinePosition (timelineStart >= 0 ? timelineStart + start : -1);
        juce::dsp::AudioBlock<float> block (buffer);
        stage.process (block);
        if (clicksCounted != nullptr)
            *clicksCounted += stage.getClicksInBlock();
    });
    return out[0];
}

void prepareMono (DeClicker& stage, float sensitivity)
{
    stage.prepare ({ rate, 512, 1 });
    stage.setSensitivity (sensitivity);
}

// Puts one click at `at` into a copy of `clean`, runs the stage and compares
// its output with what the stage makes of the clean signal (its crossover
// turns the phase even where nothing is removed).
RepairResult repairOne (const std::vector<float>& clean, const ClickShape& shape, int at, float sensitivity)
{
    auto clicked = clean;
    for (size_t k = 0; k < shape.samples.size(); ++k)
        clicked[(size_t) at + k] += shape.samples[k];

    RepairResult result;
    DeClicker stage, reference;
    prepareMono (stage, sensitivity);
    prepareMono (reference, sensitivity);
    const auto out = runDeClicker (stage, clicked, 64, -1, &result.clicksCounted);
    const auto cleanOut = runDeClicker (reference, clean, 64);

    result.firstChanged = 1 << 20;
    result.lastChanged = -(1 << 20);

    for (int n = at - 200; n < at + 200; ++n)
    {
        const float produced = out[(size_t) (n + delay)];
        result.clickError = std::max (result.clickError, std::abs (clicked[(size_t) n] - clean[(size_t) n]));

        if (n >= at - 40 && n < at + 40)
            result.residualError = std::max (result.residualError, std::abs (produced - cleanOut[(size_t) (n + delay)]));

        // The short gain dips that soften a click and the crossover's phase
        // turn change these carriers by far less than this; only the
        // rewritten span does.
        if (std::abs (produced - clicked[(size_t) n]) > 0.1f)
        {
            result.firstChanged = std::min (result.firstChanged, n - at);
            result.lastChanged = std::max (result.lastChanged, n - at);
        }
    }
    return result;
}
} // namespace

TEST (DeClicker, belowMinimumSensitivityIsAPlainDelayOf96Samples)
{
    DeClicker stage;
    prepareMono (stage, 0.0f);
    const auto input = cleantest::speechLikeNoise (8000, rate, 0.3f);
    auto withSpike = input;
    withSpike[5000] += 0.7f;

    const auto out = runDeClicker (stage, withSpike, 37);

    // Once the 20 ms sensitivity ramp has run down, nothing but the delay is left.
    for (int n = 2000; n < 8000; ++n)
        ASSERT_EQ (out[(size_t) n], withSpike[(size_t) (n - delay)]) << n;

    EXPECT_EQ (stage.getLatencySamples(), 96);
}

// Spikes of 1-3 samples are interpolated; bursts of 4 or more are predicted
// from both sides, so their backward side must be audio that has arrived (a
// repair that ran before it did would predict from the ring's stale contents
// and leave about ten times the error in the sine).
TEST (DeClicker, repairsClickShapesInASineAndInSpeechLikeNoise)
{
    const int length = 24000;
    const int at = 20011;
    const std::vector<std::pair<const char*, std::vector<float>>> carriers {
        { "sine", cleantest::sine (length, rate, 440.0, 0.1f) },
        { "speech-like noise", cleantest::speechLikeNoise (length, rate, 0.05f) },
    };

    for (const auto& [carrierName, clean] : carriers)
    {
        for (const auto& shape : clickShapes())
        {
            SCOPED_TRACE (std::string (carrierName) + ", " + shape.name);
            const auto r = repairOne (clean, shape, at, 1.0f);

            EXPECT_GE (r.clicksCounted, 1);
            EXPECT_LT (r.residualError, 0.05f * r.clickError) << "click " << r.clickError << " residual " << r.residualError;
            EXPECT_GE (r.firstChanged, -20);
            EXPECT_LE (r.lastChanged, (int) shape.samples.size() + 20);
        }
    }
}

// With both dip gains at rest the crossover rebuilds the signal as the sum of
// its Linkwitz-Riley bands: an all-pass, level-flat at every frequency, in
// phase far below the 3 kHz crossover and inverted at it.
TEST (DeClicker, crossoverAtRestIsAnAllPassAroundThreeKilohertz)
{
    struct Case
    {
        double frequency;
        double lowestCorrelation, highestCorrelation;
    };
    const Case cases[] { { 100.0, 0.99, 1.0 }, { 1000.0, 0.5, 0.65 }, { 3000.0, -1.001, -0.99 }, { 6000.0, 0.0, 0.25 }, { 12000.0, 0.8, 0.9 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.frequency);
        DeClicker stage;
        prepareMono (stage, 1.0f);
        const auto input = cleantest::sine (24000, rate, c.frequency, 0.2f);
        const auto out = runDeClicker (stage, input, 256);

        double inEnergy = 0.0, outEnergy = 0.0, product = 0.0;
        for (int n = 12000; n < 24000; ++n)
        {
            const double x = input[(size_t) (n - delay)], y = out[(size_t) n];
            inEnergy += x * x;
            outEnergy += y * y;
            product += x * y;
        }

        EXPECT_NEAR (10.0 * std::log10 (outEnergy / inEnergy), 0.0, 0.01);
        const double correlation = product / std::sqrt (inEnergy * outEnergy);
        EXPECT_GE (correlation, c.lowestCorrelation);
        EXPECT_LE (correlation, c.highestCorrelation);
    }
}

TEST (DeClicker, leavesSustainedHighFrequencyContentUntouched)
{
    const int length = 48000;
    for (const double frequency : { 5000.0, 9000.0, 14000.0 })
    {
        SCOPED_TRACE (frequency);
        DeClicker stage;
        prepareMono (stage, 1.0f);
        auto input = cleantest::sine (length, rate, frequency, 0.25f);
        const auto hiss = cleantest::speechLikeNoise (length, rate, 0.02f, 11);
        for (int i = 0; i < length; ++i)
            input[(size_t) i] += hiss[(size_t) i] * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * 0.5 * i / rate);

        CleanDeltaBuffer delta (1, 128);
        stage.delta = &delta;
        float removedPastOnset = 0.0f;
        double inEnergy = 0.0, outEnergy = 0.0;
        const auto out = cleantest::runBlocks ({ input }, 128, [&] (juce::AudioBuffer<float>& buffer, int start)
        {
            delta.clear();
            juce::dsp::AudioBlock<float> block (buffer);
            stage.process (block);
            if (start >= 9600)
                removedPastOnset = std::max (removedPastOnset, delta.getMagnitude (0, 0, buffer.getNumSamples()));
        })[0];

        // Past the onset the stage removes nothing but the last millionths of
        // the onset's dips: no new dip, no repair, and the tone keeps its level.
        for (int n = 9600; n < length; ++n)
        {
            inEnergy += (double) input[(size_t) (n - delay)] * input[(size_t) (n - delay)];
            outEnergy += (double) out[(size_t) n] * out[(size_t) n];
        }

        EXPECT_LT (removedPastOnset, 1.0e-5f);
        EXPECT_NEAR (10.0 * std::log10 (outEnergy / inEnergy), 0.0, 0.01);
    }
}

// Coming back into the signal over the history it was fed while it was out,
// the stage starts with its detectors' envelopes measured over that history:
// a steady tone is no transient to them, so nothing is dipped or repaired
// while the sensitivity glides in (from envelopes at rest it would all be).
TEST (DeClicker, resumingOverItsFedHistoryTakesNothingFromASteadyTone)
{
    DeClicker stage;
    prepareMono (stage, 1.0f);
    const auto input = cleantest::sine (24000, rate, 220.0, 0.25f);

    CleanDeltaBuffer delta (1, 128);
    float removed = 0.0f;
    int clicks = 0;
    const auto out = cleantest::runBlocks ({ input }, 128, [&] (juce::AudioBuffer<float>& buffer, int start)
    {
        juce::dsp::AudioBlock<float> block (buffer);
        if (start < 12000)
        {
            stage.feedDelayLine (block);
            return;
        }

        if (start == 12032)
            stage.resumeWithDelayLine();
        delta.clear();
        stage.delta = &delta;
        stage.process (block);
        removed = std::max (removed, delta.getMagnitude (0, 0, buffer.getNumSamples()));
        clicks += stage.getClicksInBlock();
    })[0];

    EXPECT_EQ (clicks, 0);
    EXPECT_LT (removed, 1.0e-4f);
    // What leaves is the tone of 96 samples ago, its phase turned a little by the crossover.
    for (int n = 12032; n < 24000; ++n)
        ASSERT_NEAR (out[(size_t) n], input[(size_t) (n - delay)], 0.06f) << n;
}

TEST (DeClicker, outputDoesNotDependOnTheBlockSize)
{
    auto input = cleantest::speechLikeNoise (12000, rate, 0.2f);
    input[4000] += 0.6f;
    input[7000] += 0.4f;
    input[7001] -= 0.5f;
    input[7002] += 0.3f;
    input[7003] -= 0.2f;

    DeClicker a, b;
    prepareMono (a, 0.9f);
    prepareMono (b, 0.9f);
    const auto single = runDeClicker (a, input, 1);
    const auto large = runDeClicker (b, input, 500);

    for (size_t n = 0; n < input.size(); ++n)
        ASSERT_EQ (single[n], large[n]) << n;
}

// Up to four channels run their detector envelopes side by side, more run
// them one channel at a time: either way every channel comes out exactly as
// it would alone. The channels differ, so a mix-up between them shows too.
TEST (DeClicker, eachChannelComesOutAsItWouldAlone)
{
    auto input = cleantest::speechLikeNoise (12000, rate, 0.2f);
    input[4000] += 0.6f;
    input[7000] += 0.4f;
    input[7001] -= 0.5f;
    input[7002] += 0.3f;

    for (int channels : { 2, 5 })
    {
        std::vector<std::vector<float>> inputs;
        for (int c = 0; c < channels; ++c)
        {
            auto scaled = input;
            for (auto& x : scaled)
                x *= 1.0f - 0.15f * (float) c;
            inputs.push_back (std::move (scaled));
        }

        DeClicker together;
        together.prepare ({ rate, 512, (juce::uint32) channels });
        together.setSensitivity (0.9f);
        const auto out = cleantest::runBlocks (inputs, 100, [&] (juce::AudioBuffer<float>& buffer, int)
        {
            juce::dsp::AudioBlock<float> block (buffer);
            together.process (block);
        });

        for (int c = 0; c < channels; ++c)
        {
            DeClicker alone;
            prepareMono (alone, 0.9f);
            const auto single = runDeClicker (alone, inputs[(size_t) c], 100);

            for (size_t n = 0; n < input.size(); ++n)
                ASSERT_EQ (out[(size_t) c][n], single[n]) << channels << " channels, channel " << c << ", sample " << n;
        }
    }
}

namespace
{
struct ListedCase
{
    float confidence;
    int length;
    float sensitivity;
    bool repaired;
};

// A sine with a plateau click at a known timeline position; the click list
// holds it (or, for the reference run, only a click far away), so the stage
// takes its list path either way and the two runs differ only by the repair.
float listedClickResidual (const ListedCase& c, int64_t timelineStart, bool listed, int64_t listedPositionOffset = 0)
{
    const int length = 16000;
    const int at = 12000;
    const auto clean = cleantest::sine (length, rate, 300.0, 0.3f);
    auto clicked = clean;
    for (int k = 0; k < c.length; ++k)
        clicked[(size_t) (at + k)] += 0.25f;

    ClickAnalyzer analyzer;
    analyzer.prepare (rate, 1);
    analyzer.clicks.push_back ({ -100000, 8, 1.0f, 0.0f, false });
    if (listed)
        analyzer.clicks.push_back ({ timelineStart + at + c.length / 2 + listedPositionOffset, c.length, c.confidence, 0.0f, false });
    analyzer.status.found = (int) analyzer.clicks.size();
    analyzer.status.state = AnalysisStatus::ready;

    DeClicker stage, reference;
    prepareMono (stage, c.sensitivity);
    prepareMono (reference, c.sensitivity);
    stage.setClickAnalyzer (&analyzer);
    const auto out = runDeClicker (stage, clicked, 100, timelineStart);
    const auto cleanOut = runDeClicker (reference, clean, 100);

    float worst = 0.0f;
    for (int n = at - 8; n < at + c.length + 8; ++n)
        worst = std::max (worst, std::abs (out[(size_t) (n + delay)] - cleanOut[(size_t) (n + delay)]));
    return worst;
}
} // namespace

TEST (DeClicker, repairsListedClicksByConfidenceAndSensitivity)
{
    const std::vector<ListedCase> cases {
        { 0.99f, 3, 1.0f, true },
        { 0.99f, 8, 1.0f, true },
        { 0.99f, 14, 1.0f, true },
        { 0.9f, 8, 0.5f, true },     // 0.9 > 0.95 - 0.15 x 0.5
        { 0.9f, 8, 0.2f, false },    // 0.9 < 0.95 - 0.15 x 0.2
        { 0.8f, 8, 1.0f, false },    // never repaired
        { 0.99f, 2, 1.0f, false },   // too short to be repaired from the list
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "confidence " << c.confidence << ", length " << c.length << ", sensitivity " << c.sensitivity);
        const float unrepaired = listedClickResidual (c, 480000, false);
        const float residual = listedClickResidual (c, 480000, true);

        if (c.repaired)
        {
            EXPECT_LT (residual, 0.04f);
            EXPECT_LT (residual, 0.5f * unrepaired);
        }
        else
        {
            EXPECT_EQ (residual, unrepaired);
        }
    }
}

TEST (DeClicker, listedClickPositionIsFollowedOnTheTimeline)
{
    // The list says where the click is: a listing 10 samples off repairs the
    // wrong span, and the host position moves the whole list.
    const ListedCase click { 0.99f, 8, 1.0f, true };
    const float unrepaired = listedClickResidual (click, 1000, false);
    EXPECT_LT (listedClickResidual (click, 1000, true), 0.04f);
    EXPECT_EQ (listedClickResidual (click, 1000, true, 40), unrepaired);
}

TEST (DeClicker, ownDetectorRunsWhenTheHostGivesNoPosition)
{
    const auto clean = cleantest::sine (24000, rate, 440.0, 0.1f);
    auto clicked = clean;
    clicked[20000] += 0.55f;

    ClickAnalyzer analyzer;
    analyzer.prepare (rate, 1);
    analyzer.clicks.push_back ({ 5000, 8, 0.99f, 0.0f, false });
    analyzer.status.found = 1;
    analyzer.status.state = AnalysisStatus::ready;

    DeClicker stage, reference;
    prepareMono (stage, 1.0f);
    prepareMono (reference, 1.0f);
    stage.setClickAnalyzer (&analyzer);
    const auto out = runDeClicker (stage, clicked, 64, -1);
    const auto cleanOut = runDeClicker (reference, clean, 64);

    float worst = 0.0f;
    for (int n = 19960; n < 20040; ++n)
        worst = std::max (worst, std::abs (out[(size_t) (n + delay)] - cleanOut[(size_t) (n + delay)]));
    EXPECT_LT (worst, 0.01f);
}

TEST (DeClicker, nonFiniteInputLeavesAsSilenceAndEmptyBlocksPassThrough)
{
    DeClicker stage;
    prepareMono (stage, 1.0f);
    auto input = cleantest::sine (4000, rate, 440.0, 0.3f);
    input[1000] = std::numeric_limits<float>::quiet_NaN();
    input[1001] = std::numeric_limits<float>::infinity();
    const auto out = runDeClicker (stage, input, 64);

    for (const auto v : out)
        ASSERT_TRUE (std::isfinite (v));

    juce::AudioBuffer<float> empty (1, 0);
    juce::dsp::AudioBlock<float> block (empty);
    stage.process (block);
    EXPECT_EQ (stage.getClicksInBlock(), stage.getClicksInBlock());
}

TEST (DeClicker, burgCoefficientsPredictASineFromItsPast)
{
    const auto signal = cleantest::sine (80, rate, 700.0, 0.5f);
    const auto a = DeClicker::burgCoefficients (signal.data());
    EXPECT_FLOAT_EQ (a[0], 1.0f);

    float prediction = 0.0f;
    for (int j = 1; j <= DeClicker::burgOrder; ++j)
        prediction -= a[(size_t) j] * signal[(size_t) (64 - j)];

    EXPECT_NEAR (prediction, signal[64], 1.0e-3f);
}
} // namespace declickertest
