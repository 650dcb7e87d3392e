/*
 * Tests BreathAnalyzer's weight lookup and the DeBreather stage. A published list of BreathRegion
 * values gives the analyzer a weight for each timeline position. DeBreather takes the analyzer, an
 * amount, a sensitivity and a per-block position from processInBlocks. It delays its input by
 * getLatencySamples and lowers the gain, either from that map or, when the map is empty, from its
 * own level detector. Results are checked as exact delayed copies, as gain curves through a
 * region, or as energy ratios over breath and voice windows.
 */
#include "analysis/BreathAnalyzer.h"
#include "dsp/clean/CleanStageTestSupport.h"
#include "dsp/clean/DeBreather.h"
#include "support/TestNames.h"

#include <gtest/gtest.h>

namespace debreathertest
{
using namespace cleanStageTest;

namespace
{
// Regions are always published at 48000 Hz, including in the test that runs the stage at 44100 Hz.
void fill (BreathAnalyzer& analyzer, std::vector<BreathRegion> regions)
{
    analyzer.publishResult (std::move (regions), 48000.0);
}

// Gain of the stage per output sample: output over the delayed input (a steady
// tone keeps the delayed input away from zero where it is read).
std::vector<float> gainCurve (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output, int latency)
{
    // A value of -1 marks samples where no gain was measured: before the latency, or where the
    // delayed input is within ±0.2. Callers skip negative entries.
    std::vector<float> gains ((size_t) output.getNumSamples(), -1.0f);
    for (int j = latency; j < output.getNumSamples(); ++j)
    {
        // Output sample j is paired with the input sample latency earlier. For example, with a
        // latency of 7200, output 7200 is paired with input 0.
        const float x = input.getSample (0, j - latency);
        if (std::abs (x) > 0.2f)
            gains[(size_t) j] = output.getSample (0, j) / x;
    }
    return gains;
}

// Counts samples, over all channels, whose output differs by more than tolerance from the input
// delayed by latency. Before the latency the expected value is 0, so the delay must start silent.
// from lets a caller skip a settling stretch.
int countDelayMismatches (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output, int latency, float tolerance, int from = 0)
{
    int mismatches = 0;
    for (int c = 0; c < output.getNumChannels(); ++c)
        for (int j = from; j < output.getNumSamples(); ++j)
        {
            const float expected = j >= latency ? input.getSample (c, j - latency) : 0.0f;
            if (std::abs (output.getSample (c, j) - expected) > tolerance)
                ++mismatches;
        }
    return mismatches;
}

// 10^(-36/20) ≈ 0.0158489.
constexpr float fullDepthGain = 0.015848932f; // -36 dB
} // namespace

// ---------------------------------------------------------------------------
// Breath weight lookup

struct WeightCase
{
    int64_t position;
    float expected;
};

// The expected values below trace the smoothstep 3x² - 2x³ scaled by each region's weight.
TEST (BreathWeight, FadesInAndOutWithSmoothstepsOverTheLongerOfCoreAndMinimumFades)
{
    BreathAnalyzer analyzer;
    // Core fades of 50 and 100 samples are widened to 96 and 128.
    fill (analyzer, { { 1000, 3000, 1050, 2900, 0.8f, 0.0f }, { 5000, 5112, 5000, 5112, 1.0f, 0.0f }, { 7000, 7003, 7000, 7003, 1.0f, 0.0f } });

    // Region one: the fade-in widens from 50 to 96 samples, so 1048 is halfway (0.4 of 0.8) and
    // 1096 is full. The fade-out widens to 128, so 2936 is halfway and at 2999 x = 1/128. In the
    // 3-sample region, 7002 lies halfway through a 2-sample fade-out.
    const WeightCase cases[] = {
        { 999, 0.0f },   { 1000, 0.0f },  { 1048, 0.4f },  { 1096, 0.8f },  { 2000, 0.8f },  { 2872, 0.8f },
        { 2936, 0.4f },  { 2999, 0.8f * (3.0f / 128 / 128 - 2.0f / 128 / 128 / 128) }, { 3000, 0.0f }, { 4000, 0.0f },
        // 112 samples shared 96:128 -> fades of 48 and 64.
        { 5024, 0.5f },  { 5048, 1.0f },  { 5080, 0.5f },  { 5112, 0.0f },
        // 3 samples: a fade-in of 1 and a fade-out of 2.
        { 7000, 0.0f },  { 7001, 1.0f },  { 7002, 0.5f },  { 7003, 0.0f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (analyzer.getBreathWeightAt (c.position), c.expected, 1.0e-5f) << "at " << c.position;

    // While the analyzer reports it is still running, the lookup gives 0 even inside a region.
    analyzer.status.state.store (AnalysisStatus::running);
    EXPECT_EQ (analyzer.getBreathWeightAt (2000), 0.0f);
}

// ---------------------------------------------------------------------------
// Delay

struct DeBreatherDelayCase
{
    double rate;
    int channels;
    int blockSize;
    bool breathMap;
};

// Printed as the case's name: "Rate48000_Mono_Block64_BreathMap".
void PrintTo (const DeBreatherDelayCase& c, std::ostream* os)
{
    *os << testsupport::layoutName (c.rate, c.channels, c.blockSize) << (c.breathMap ? "_BreathMap" : "_NoMap");
}

// Runs once per DeBreatherDelayCase below, named by PrintTo.
class DeBreatherAtAmountZero : public ::testing::TestWithParam<DeBreatherDelayCase>
{
};

TEST_P (DeBreatherAtAmountZero, OutputsTheInputDelayedByItsLatency)
{
    const auto p = GetParam();
    BreathAnalyzer analyzer;
    // With breathMap, a single region of weight 1 covers every position the test reaches. Amount 0
    // must still leave the signal untouched.
    fill (analyzer, p.breathMap ? std::vector<BreathRegion> { { 0, 1 << 30, 0, 1 << 30, 1.0f, 0.0f } } : std::vector<BreathRegion> {});

    DeBreather stage;
    stage.prepare ({ p.rate, (juce::uint32) p.blockSize, (juce::uint32) p.channels });
    stage.setBreathAnalyzer (&analyzer);
    stage.setAmount (0.0f);
    stage.setSensitivity (1.0f);
    // The latency is 0.15 s truncated to whole samples, for example 6615 at 44100 Hz.
    EXPECT_EQ (stage.getLatencySamples(), (int) (0.15 * p.rate));

    juce::AudioBuffer<float> input (p.channels, (int) (0.5 * p.rate));
    input.clear();
    addSpeechLike (input, p.rate);
    addNoise (input, 0.02f, 3);
    auto output = input;
    // Positions start at 4000, inside the region when one is published.
    processInBlocks (stage, output, p.blockSize, timelineFrom (4000));

    // A tolerance of 0: the output must be a bit-exact delayed copy of the input.
    EXPECT_EQ (countDelayMismatches (input, output, stage.getLatencySamples(), 0.0f), 0);
    EXPECT_EQ (stage.getDepthDb(), 0.0f);
    // The map path counts as active when a region is published, even at amount 0.
    EXPECT_EQ (stage.isMapPathActive(), p.breathMap);
}

// Block sizes of 1 and 100 and the 0.5 s lengths leave a shorter last block in some cases, which
// processInBlocks handles.
INSTANTIATE_TEST_SUITE_P (RatesLayoutsAndBlocks,
                          DeBreatherAtAmountZero,
                          ::testing::Values (DeBreatherDelayCase { 44100.0, 2, 512, true },
                                             DeBreatherDelayCase { 44100.0, 1, 1, false },
                                             DeBreatherDelayCase { 22050.0, 2, 100, false },
                                             DeBreatherDelayCase { 48000.0, 1, 64, true },
                                             DeBreatherDelayCase { 96000.0, 2, 480, false },
                                             DeBreatherDelayCase { 192000.0, 2, 1024, true }),
                          ::testing::PrintToStringParamName());

// ---------------------------------------------------------------------------
// Breath map

class DeBreatherMapGain : public ::testing::TestWithParam<int>
{
};

TEST_P (DeBreatherMapGain, DipsAtTheRegionCorrectedForTheUpstreamLatency)
{
    const double rate = 48000.0;
    // The upstream latency being tested: 0, 1296 or 96 samples.
    const int upstream = GetParam();
    const int64_t firstPosition = 480000;
    // The region starts 20000 samples into the buffer and has a 1000-sample core fade-in and a
    // 128-sample core fade-out.
    const int64_t start = firstPosition + 20000, coreStart = start + 1000, end = start + 12000, coreEnd = end - 128;

    BreathAnalyzer analyzer;
    fill (analyzer, { { start, end, coreStart, coreEnd, 1.0f, 0.0f } });

    DeBreather stage;
    stage.prepare ({ rate, 256, 2 });
    stage.setBreathAnalyzer (&analyzer);
    stage.setAmount (1.0f);
    // The indexOf lambda below adds upstream, because the stage's gain for a timeline position
    // appears that many samples later in the output.
    stage.setUpstreamLatency (upstream);

    juce::AudioBuffer<float> input (2, (int) (1.5 * rate));
    input.clear();
    addSine (input, rate, 1000.0, 0.5f);

    // Let the amount ramp settle before the region arrives.
    auto output = input;
    // The buffer is 72000 samples, so the region lies well inside one uninterrupted pass.
    processInBlocks (stage, output, 256, timelineFrom (firstPosition));

    const int latency = stage.getLatencySamples();
    // The 0.5-amplitude sine means gains are only measured near its peaks, where |x| > 0.2.
    const auto gains = gainCurve (input, output, latency);
    // Output sample j left the delay carrying timeline sample p.
    const auto indexOf = [&] (int64_t p) { return (int) (p - firstPosition) + latency + upstream; };

    // Unity, exactly, until the region starts.
    for (int j = latency; j <= indexOf (start); ++j)
        ASSERT_EQ (output.getSample (0, j), input.getSample (0, j - latency)) << "at " << j;

    // The dip begins inside the fade-in ...
    const auto lowestIn = [&] (int64_t from, int64_t to)
    {
        // Starting at 2 means a window with no measured samples returns a value above any real
        // gain.
        float lowest = 2.0f;
        for (int j = indexOf (from); j < indexOf (to); ++j)
            if (gains[(size_t) j] >= 0.0f)
                lowest = std::min (lowest, gains[(size_t) j]);
        return lowest;
    };
    // The gain is already below 0.9 within the first half of the 1000-sample fade-in.
    EXPECT_LT (lowestIn (start, start + 500), 0.9f);

    // ... reaches -36 dB in the core (the formula's depth, above the 0.012 floor) ...
    for (int j = indexOf (coreStart + 300); j < indexOf (coreEnd); ++j)
    {
        if (gains[(size_t) j] >= 0.0f)
        {
            // 2e-4 is about 1.3% of the expected gain of about 0.01585.
            ASSERT_NEAR (gains[(size_t) j], fullDepthGain, 2.0e-4f) << "at " << j;
        }
    }
    // Nowhere through the region and the 2000 samples after it may the gain go below -36 dB.
    EXPECT_GT (lowestIn (start, end + 2000), fullDepthGain * 0.99f);

    // ... stays down while the weight read 256 samples back is still on ...
    for (int j = indexOf (end); j < indexOf (end + 128); ++j)
    {
        if (gains[(size_t) j] >= 0.0f)
        {
            ASSERT_NEAR (gains[(size_t) j], fullDepthGain, 2.0e-4f) << "at " << j;
        }
    }

    // ... and is back at unity soon after the hold and the 15 ms release.
    float last = 0.0f;
    // From 256 samples past the region's end, each measured gain must be at least the previous
    // one, and the last must reach unity.
    for (int j = indexOf (end + 256); j < indexOf (end + 256 + 512 + 10000); ++j)
        if (gains[(size_t) j] >= 0.0f)
        {
            EXPECT_GE (gains[(size_t) j], last - 1.0e-5f) << "the release never dips again, at " << j;
            last = gains[(size_t) j];
        }
    EXPECT_NEAR (last, 1.0f, 1.0e-3f);
    // The peak weight reported for the run is the region's weight of 1.
    EXPECT_FLOAT_EQ (stage.getPeakWeight(), 1.0f);
    EXPECT_TRUE (stage.isMapPathActive());
}

// Test names come out as Upstream0, Upstream1296 and Upstream96.
INSTANTIATE_TEST_SUITE_P (UpstreamLatencies, DeBreatherMapGain, ::testing::Values (0, 96 + 1200, 96),
                          [] (const auto& testInfo) { return "Upstream" + std::to_string (testInfo.param); });

TEST (DeBreather, RemovedSignalInTheDeltaIsAlignedWithTheOutput)
{
    const double rate = 44100.0;
    BreathAnalyzer analyzer;
    // Two regions with weights 0.7 and 1.0 at a moderate amount, so the delta carries a partial
    // removal.
    fill (analyzer, { { 3000, 12000, 4000, 11000, 0.7f, 0.0f }, { 20000, 26000, 20000, 26000, 1.0f, 0.0f } });

    DeBreather stage;
    stage.prepare ({ rate, 128, 2 });
    stage.setBreathAnalyzer (&analyzer);
    stage.setAmount (0.8f);

    juce::AudioBuffer<float> input (2, (int) (1.0 * rate));
    input.clear();
    addSpeechLike (input, rate);
    addNoise (input, 0.05f, 8);
    auto output = input;
    // Filled and sized by processInBlocks from each block's delta.
    juce::AudioBuffer<float> delta;
    processInBlocks (stage, output, 128, timelineFrom (0), &delta);

    // Output plus delta must give back the delayed input within 1e-6. That proves the delta is
    // exactly what was removed, on the output's timing.
    auto sum = output;
    for (int c = 0; c < 2; ++c)
        sum.addFrom (c, 0, delta, c, 0, sum.getNumSamples());
    EXPECT_EQ (countDelayMismatches (input, sum, stage.getLatencySamples(), 1.0e-6f), 0);
    // Guards against a pass where nothing was removed and the sum matched trivially.
    EXPECT_GT (rms (delta, 0, 0, delta.getNumSamples()), 0.01);
}

TEST (DeBreather, WithoutHostPositionStillDelaysAndReturnsToUnity)
{
    const double rate = 48000.0;
    BreathAnalyzer analyzer;
    // One region covering every position played, at full weight.
    fill (analyzer, { { 0, 1 << 30, 0, 1 << 30, 1.0f, 0.0f } });

    DeBreather stage;
    stage.prepare ({ rate, 480, 2 });
    stage.setBreathAnalyzer (&analyzer);
    stage.setAmount (1.0f);

    juce::AudioBuffer<float> input (2, (int) (2.0 * rate));
    input.clear();
    addSpeechLike (input, rate);
    auto output = input;

    // Playing inside a breath for 0.5 s, then stopped: the signal keeps its
    // delay and the gain comes back to unity instead of freezing.
    processInBlocks (stage, output, 480, [] (int start) -> int64_t { return start < 24000 ? 100000 + start : -1; });
    // After 1.5 s of blocks without a position, the depth has returned to about 0 dB.
    EXPECT_NEAR (stage.getDepthDb(), 0.0f, 0.01f);
    // The last block's position is reported as -1.
    EXPECT_EQ (stage.getBlockPosition(), -1);

    // The check starts at 1 s, which skips the stretch where the signal was still dipped from
    // playing inside the region.
    EXPECT_EQ (countDelayMismatches (input, output, stage.getLatencySamples(), 1.0e-4f, (int) rate), 0);

    // Stopped from the start, then playing: the output is the delayed input throughout.
    BreathAnalyzer farAway;
    // This region is never reached by positions from 48000 to 96000 and beyond.
    fill (farAway, { { 1LL << 40, (1LL << 40) + 1000, 1LL << 40, (1LL << 40) + 1000, 1.0f, 0.0f } });
    DeBreather fresh;
    fresh.prepare ({ rate, 480, 2 });
    fresh.setBreathAnalyzer (&farAway);
    fresh.setAmount (1.0f);
    auto second = input;
    // For the first second there is no position, then positions run from 55000 onwards.
    processInBlocks (fresh, second, 480, [] (int start) -> int64_t { return start < 48000 ? -1 : 7000 + start; });
    // Neither the stopped start nor the switch to playing may change anything beyond the exact
    // delay.
    EXPECT_EQ (countDelayMismatches (input, second, fresh.getLatencySamples(), 0.0f), 0);
}

// ---------------------------------------------------------------------------
// Level detector

TEST (DeBreather, LevelDetectorLeavesSteadySpeechWithoutPausesUntouched)
{
    // No map, so only the level detector can act, and the signal here never pauses.
    const double rate = 44100.0;
    BreathAnalyzer analyzer;
    fill (analyzer, {});

    DeBreather stage;
    stage.prepare ({ rate, 512, 1 });
    stage.setBreathAnalyzer (&analyzer);
    stage.setAmount (1.0f);
    stage.setSensitivity (0.5f);

    juce::AudioBuffer<float> input (1, (int) (6.0 * rate));
    for (int i = 0; i < input.getNumSamples(); ++i)
    {
        const double t = i / rate;
        // A voiced tone whose level swings between 0.5 and 1.0 of full at 4 Hz and never falls to
        // a pause.
        input.setSample (0, i, (0.75f + 0.25f * (float) std::sin (twoPi * 4.0 * t)) * voiced (t));
    }
    auto output = input;
    // No positions are given: with an empty map the detector needs none.
    processInBlocks (stage, output, 512, {});

    // With an empty map the map path stays inactive.
    EXPECT_FALSE (stage.isMapPathActive());
    EXPECT_EQ (countDelayMismatches (input, output, stage.getLatencySamples(), 0.0f), 0);
}

namespace
{
// A breath-like noise: flat over 80 Hz .. 5 kHz in the detector's bands, softer above.
juce::AudioBuffer<float> makeBreathNoise (int length, double rate, float level)
{
    // Five chained low-passes with subtraction split white noise into six bands, with the last
    // band above 10 kHz.
    std::array<juce::dsp::StateVariableTPTFilter<float>, 5> filters;
    const std::array<float, 5> cutoffs { 80.0f, 500.0f, 2000.0f, 5000.0f, 10000.0f };
    for (size_t k = 0; k < filters.size(); ++k)
    {
        filters[k].setType (juce::dsp::StateVariableTPTFilterType::lowpass);
        filters[k].setResonance (0.70710678f);
        filters[k].setCutoffFrequency (cutoffs[k]);
        filters[k].prepare ({ rate, 512, 1 });
    }

    juce::AudioBuffer<float> white (1, length);
    white.clear();
    addNoise (white, 1.0f, 21);

    // Each band is kept per sample, and means accumulates each band's mean absolute value over the
    // whole length.
    std::vector<std::array<float, 6>> bands ((size_t) length);
    std::array<double, 6> means {};
    for (int i = 0; i < length; ++i)
    {
        float residual = white.getSample (0, i);
        for (size_t k = 0; k < 5; ++k)
        {
            bands[(size_t) i][k] = filters[k].processSample (0, residual);
            residual -= bands[(size_t) i][k];
        }
        bands[(size_t) i][5] = residual;
        for (size_t k = 0; k < 6; ++k)
            means[k] += std::abs (bands[(size_t) i][k]) / length;
    }

    // Dividing by each band's mean gives every band a mean absolute value of shape[k] before
    // level. The bands are flat from 80 Hz to 2 kHz, 0.6 up to 5 kHz, and nearly gone above.
    const std::array<float, 6> shape { 0.2f, 1.0f, 1.0f, 0.6f, 0.02f, 0.005f };
    juce::AudioBuffer<float> breath (1, length);
    for (int i = 0; i < length; ++i)
    {
        float v = 0.0f;
        for (size_t k = 0; k < 6; ++k)
            v += bands[(size_t) i][k] * (float) (shape[k] / means[k]);
        breath.setSample (0, i, level * v);
    }
    return breath;
}
} // namespace

TEST (DeBreather, LevelDetectorLowersBreathsInPausesDownToItsFormulaDepth)
{
    const double rate = 48000.0;
    const double cycle = 1.2;
    // 9.6 s is exactly eight 1.2 s cycles.
    const int length = (int) (9.6 * rate);

    // Per 1.2 s: 0.5 s of voice, 0.2 s quiet, 0.3 s breath, 0.2 s quiet.
    const auto breath = makeBreathNoise (length, rate, 0.004f);
    juce::AudioBuffer<float> input (1, length);
    input.clear();
    // A low noise floor runs through everything, including the quiet gaps.
    addNoise (input, 0.0002f, 5);
    for (int i = 0; i < length; ++i)
    {
        const double t = std::fmod (i / rate, cycle);
        if (t < 0.5)
            input.addSample (0, i, (float) std::min ({ t / 0.01, (0.5 - t) / 0.01, 1.0 }) * voiced (i / rate));
        else if (t >= 0.7 && t < 1.0)
            input.addSample (0, i, (float) std::min ({ (t - 0.7) / 0.03, (1.0 - t) / 0.03, 1.0 }) * breath.getSample (0, i));
    }

    BreathAnalyzer analyzer;
    fill (analyzer, {});
    DeBreather stage;
    stage.prepare ({ rate, 480, 1 });
    stage.setBreathAnalyzer (&analyzer);
    stage.setAmount (1.0f);
    stage.setSensitivity (0.5f);

    auto output = input;
    float deepest = 0.0f;
    // beforeBlock reads the depth before each block is processed, so it tracks the deepest value
    // reached after any earlier block.
    processInBlocks (stage, output, 480, {}, nullptr, [&] (int) { deepest = std::min (deepest, stage.getDepthDb()); });

    const int latency = stage.getLatencySamples();
    double breathIn = 0.0, breathOut = 0.0, voiceIn = 0.0, voiceOut = 0.0;
    // Only the second half is measured, after the detector has had four cycles to settle.
    for (int j = length / 2; j < length; ++j)
    {
        const double t = std::fmod ((j - latency) / rate, cycle);
        const double x = input.getSample (0, j - latency), y = output.getSample (0, j);
        // The windows stay clear of the 30 ms breath fades and the 10 ms voice fades. The breath
        // window is 0.8–0.95 s inside 0.7–1.0 s, and the voice window is 0.05–0.45 s inside 0–0.5
        // s.
        if (t >= 0.8 && t < 0.95)
        {
            breathIn += x * x;
            breathOut += y * y;
        }
        else if (t >= 0.05 && t < 0.45)
        {
            voiceIn += x * x;
            voiceOut += y * y;
        }
    }

    // Breaths must drop by more than 15 dB, while voice stays within 0.5 dB of unity.
    EXPECT_LT (10.0 * std::log10 (breathOut / breathIn), -15.0);
    EXPECT_NEAR (10.0 * std::log10 (voiceOut / voiceIn), 0.0, 0.5);
    // -30 dB broadband and 0.55 x -30 dB more above 2 kHz: the formula's floors.
    EXPECT_NEAR (deepest, -30.0f - 16.5f, 0.5f);
}
} // namespace debreathertest
