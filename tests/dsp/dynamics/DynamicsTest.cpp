/*
 * Tests a two-stage (peak and level) compressor and its helpers: the static gain curve, the fast
 * dB and tanh block conversions, ratio snapping, the processing of Dynamics with its meters and
 * glides, and the automatic makeup gain. Most processing tests go through runCompressor, which
 * calls setParameters before every block and then process, collecting channel 0. The tests then
 * compare whole outputs or read the reduction and level meters. The makeup tests either feed
 * DynamicsMakeup fixed reduction and level figures, or feed it the compressor's own meters block
 * by block.
 */
#include "dsp/dynamics/Dynamics.h"
#include "dsp/dynamics/DynamicsMakeup.h"
#include "dsp/dynamics/DynamicsMath.h"

#include "dsp/DspTestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace dynamicstest
{
namespace
{
// Rate and block size shared by most tests; tests that need other sizes prepare their own Dynamics
// with them.
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

// One row of the gain-curve table: input level and threshold in dB, ratio, knee width in dB, and
// the expected gain change in dB, which is zero or negative.
struct CurveCase
{
    float level, threshold, ratio, knee, expected;
};

// A loud run through a prepared compressor: peak and level stages at amount 1.
void runCompressor (Dynamics& dynamics, float peakRatio, std::vector<float>& output, float amplitude = 0.9f,
                    int style = Dynamics::styleStudio, float mix = 1.0f)
{
    // The signal is rebuilt identically on every call, so two calls that differ only in their
    // arguments give outputs that can be compared sample for sample. 48000 / 512 is 93.75, so the
    // loop renders 93 whole blocks and drops the last 384 samples.
    const auto signal = dsptest::vowel (180.0, 2000.0, rate, (int) rate, amplitude);
    juce::AudioBuffer<float> buffer (2, blockSize);
    // Cleared so one vector can be reused across calls, as the mix test does.
    output.clear();

    for (int offset = 0; offset + blockSize <= (int) signal.size(); offset += blockSize)
    {
        // Parameters are set again before every block. Only style, mix and peakRatio come from the
        // caller; every other argument is the same on each call.
        dynamics.setParameters (style, true, true, 1.0f, 1.0f, mix, peakRatio, 3.0f, 0.1f, 120.0f, 10.0f, 800.0f,
                                true);
        dsptest::fill (buffer, signal, offset);
        juce::dsp::AudioBlock<float> block (buffer);
        dynamics.process (block);
        output.insert (output.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
    }
}
} // namespace

TEST (DynamicsGainCurve, FollowsThresholdRatioAndKneeTable)
{
    // Worked cases: at -10 over -20 at 4:1, the 10 dB over becomes 10 * (1/4 - 1) = -7.5. With the
    // wide knee, (15/2)^2 = 56.25, times (1/5 - 1) = -45, over 2 * 15 = 30, gives -1.5.
    const CurveCase cases[] = {
        { -30.0f, -20.0f, 4.0f, 6.0f, 0.0f },       // well below the knee
        { -23.0f, -20.0f, 4.0f, 6.0f, 0.0f },       // knee start
        { -20.0f, -20.0f, 4.0f, 6.0f, -0.5625f },   // at the threshold: (W/2)^2 (1/R - 1) / 2W
        { -17.0f, -20.0f, 4.0f, 6.0f, -2.25f },     // knee end, meets the straight line
        { -10.0f, -20.0f, 4.0f, 6.0f, -7.5f },      // 10 dB over at 4:1
        { 0.0f, -12.0f, 20.0f, 2.0f, -11.4f },      // 12 dB over at 20:1
        { -5.0f, -20.0f, 2.0f, 9.0f, -7.5f },       // 15 dB over at 2:1
        { -16.0f, -16.0f, 5.0f, 15.0f, -1.5f },     // wide level-stage knee
    };

    // Each expected value must be met within 1e-5 dB.
    for (const auto& c : cases)
        EXPECT_NEAR (dynamicsGainCurve (c.level, c.threshold, c.ratio, c.knee), c.expected, 1.0e-5f)
            << "level " << c.level << " threshold " << c.threshold << " ratio " << c.ratio << " knee " << c.knee;
}

TEST (DynamicsGainCurve, IsContinuousAndMonotonicThroughTheKnee)
{
    // Starts at 0 because the curve gives 0 well below the knee, and -40 dB is 20 dB under this
    // threshold.
    float previous = 0.0f;
    // Repeated float adds of 0.01 drift, so the loop covers about 4000 levels without landing
    // exactly on 0.
    for (float level = -40.0f; level <= 0.0f; level += 0.01f)
    {
        const auto r = dynamicsGainCurve (level, -20.0f, 8.0f, 4.0f);
        // Never rising as the level rises; the 1e-6 allows for float rounding.
        EXPECT_LE (r, previous + 1.0e-6f);
        // At 8:1 the straight part falls 1 - 1/8 = 0.875 dB per dB, so a 0.01 dB step moves at
        // most 0.00875 dB; a larger drop is a discontinuity.
        EXPECT_LT (previous - r, 0.01f); // no jump larger than the slope allows
        previous = r;
    }
}

// The fast conversions against double-precision references over the ranges
// the stages use, in blocks of 7 so both the four-wide path and the tail count.
TEST (DynamicsMath, ConversionsStayWithinAFewFloatUlp)
{
    // Input range, worst allowed relative error, the block conversion under test (which works in
    // place), and its double-precision reference.
    struct MathCase
    {
        const char* name;
        double low, high, bound;
        std::function<void (float*, int)> fast;
        std::function<double (double)> reference;
    };

    // Four at a time as the stages use it, and the rest one by one.
    const auto tanhOfValues = [] (float* v, int n) { dspcore::fastTanhBlock (v, n); };

    // 6.0206 is 20 * log10 (2) and 3.0103 is 10 * log10 (2), matching the 20 log10 and 10 log10
    // references; -96 is the floor.
    const MathCase cases[] = {
        { "amplitude dB", 1.6e-5, 4.0, 2.0e-7,
          [] (float* v, int n) { dynamicsmath::levelsToDecibels (v, n, 6.0205999132796239, -96.0f); },
          [] (double x) { return 20.0 * std::log10 (x); } },
        { "mean square dB", 3.0e-10, 16.0, 2.0e-7,
          [] (float* v, int n) { dynamicsmath::levelsToDecibels (v, n, 3.0102999566398120, -96.0f); },
          [] (double x) { return 10.0 * std::log10 (x); } },
        { "dB to gain", -99.0, 6.0, 1.2e-7,
          [] (float* v, int n) { dynamicsmath::decibelsToGains (v, v, n); },
          [] (double db) { return std::pow (10.0, db / 20.0); } },
        { "tanh", -12.0, 12.0, 4.0e-7, tanhOfValues,
          [] (double x) { return std::tanh (x); } },
        { "tanh near 0", -1.0e-3, 1.0e-3, 2.5e-7, tanhOfValues,
          [] (double x) { return std::tanh (x); } },
        { "small tanh", -0.01, 0.01, 2.5e-7,
          [] (float* v, int n) { std::transform (v, v + n, v, [] (float u) { return dynamicsmath::tanhSmall (u); }); },
          [] (double x) { return std::tanh (x); } },
    };

    // 7001 = 7 * 1000 + 1 evenly spaced values with both ends included, so the last call gets
    // std::min (7, 1) = 1 value, a tail on its own.
    constexpr int steps = 7001;
    for (const auto& c : cases)
    {
        std::vector<float> values (steps);
        for (int i = 0; i < steps; ++i)
            values[(size_t) i] = (float) (c.low + (c.high - c.low) * i / (steps - 1));
        // The fast functions overwrite results, while values keeps the inputs for the reference.
        auto results = values;
        for (int i = 0; i < steps; i += 7)
            c.fast (results.data() + i, std::min (7, steps - i));

        double worst = 0.0;
        for (int i = 0; i < steps; ++i)
        {
            const auto expected = c.reference ((double) values[(size_t) i]);
            // A zero reference would divide by zero; the tanh ranges are symmetric and hit 0
            // exactly, e.g. -12 + 24 * 3500 / 7000 = 0.
            if (expected != 0.0)
                worst = std::max (worst, std::abs ((double) results[(size_t) i] - expected) / std::abs (expected));
        }
        // The worst relative error over the whole range, not an average, must stay under the
        // bound.
        EXPECT_LT (worst, c.bound) << c.name;
    }

    // Below the floor (and at zero) the dB conversion gives the floor.
    float quiet[] = { 0.0f, 1.0e-35f, 1.0e-6f, 0.0f, 1.0e-20f };
    // 1e-6 is -120 dB as an amplitude and 1e-35 far lower; both, like zero, must give exactly -96.
    dynamicsmath::levelsToDecibels (quiet, 5, 6.0205999132796239, -96.0f);
    for (const auto q : quiet)
        EXPECT_EQ (q, -96.0f);

    // A NaN gives NaN whether it lands in a group of four or in the tail, so a
    // stage's output never depends on where a block's length cuts it.
    float withNaN[] = { 0.5f, std::nanf (""), -0.5f, 2.0f, std::nanf ("") };
    // Five values: one group of four (indices 0 to 3) and a tail of one (index 4), so one NaN
    // falls in each path.
    tanhOfValues (withNaN, 5);
    EXPECT_TRUE (std::isnan (withNaN[1]));
    EXPECT_TRUE (std::isnan (withNaN[4]));

    // Every level at or below -100 dB, including -250, must give a gain of exactly 0.
    float silent[] = { -100.0f, -140.0f, -100.0f, -250.0f, -100.5f };
    dynamicsmath::decibelsToGains (silent, silent, 5);
    for (const auto g : silent)
        EXPECT_EQ (g, 0.0f);
}

TEST (DynamicsRatio, SnapsPeakRatioAndClampsLevelRatio)
{
    // Peak ratios snap down to 4, 8, 12 or 20: 5.99 gives 4, 6 gives 8, and 16 gives 20. Anything
    // below 6 gives 4 and anything from 16 up gives 20.
    const std::pair<float, float> peakCases[] = { { 1.0f, 4.0f },   { 5.0f, 4.0f },   { 5.99f, 4.0f },
                                                  { 6.0f, 8.0f },   { 9.99f, 8.0f },  { 10.0f, 12.0f },
                                                  { 15.9f, 12.0f }, { 16.0f, 20.0f }, { 100.0f, 20.0f } };
    for (const auto& [in, expected] : peakCases)
        EXPECT_EQ (Dynamics::snapPeakRatio (in), expected) << in;

    // Level ratios are clamped to 2..5, and values between are kept as they are.
    const std::pair<float, float> levelCases[] = { { 1.0f, 2.0f }, { 3.3f, 3.3f }, { 7.0f, 5.0f } };
    for (const auto& [in, expected] : levelCases)
        EXPECT_EQ (Dynamics::clampLevelRatio (in), expected) << in;
}

TEST (DynamicsRatio, SetterSnapsBeforeProcessing)
{
    // A fresh Dynamics for each render, so one run's detector and glide state cannot leak into the
    // next.
    const auto render = [] (float ratio)
    {
        Dynamics dynamics;
        dynamics.prepare ({ rate, (juce::uint32) blockSize, 2 });
        std::vector<float> out;
        runCompressor (dynamics, ratio, out);
        return out;
    };

    // Exact equality: a ratio that snaps to the same step must give bit-identical output.
    EXPECT_EQ (render (5.0f), render (4.0f));
    EXPECT_EQ (render (15.9f), render (12.0f));
    // 6 snaps to 8, not 4, so this output must differ.
    EXPECT_NE (render (6.0f), render (4.0f));
}

TEST (DynamicsProcess, CompressesLoudSignalAndReportsMeters)
{
    Dynamics dynamics;
    dynamics.prepare ({ rate, (juce::uint32) blockSize, 2 });
    std::vector<float> out;
    runCompressor (dynamics, 8.0f, out);

    // Only the second half counts, so the attack does not weigh on the RMS.
    const auto tail = (int) out.size() / 2;
    const auto outputRms = dsptest::rms (out.data() + tail, tail);
    const auto input = dsptest::vowel (180.0, 2000.0, rate, (int) rate, 0.9f);
    const auto inputRms = dsptest::rms (input.data() + tail, tail);

    // 0.7 in RMS is about -3.1 dB.
    EXPECT_LT (outputRms, inputRms * 0.7f);
    EXPECT_LT (dynamics.getPeakReductionOut(), -1.0f);
    EXPECT_LT (dynamics.getLevelReductionOut(), -1.0f);
    // Total reduction is the sum of the two stage meters, but never below -30 dB.
    EXPECT_NEAR (dynamics.getTotalReductionOut(),
                 juce::jmax (-30.0f, dynamics.getPeakReductionOut() + dynamics.getLevelReductionOut()), 1.0e-4f);
    // A 0.9 peak is about -0.92 dB; the meter must be within 0.5 dB of it.
    EXPECT_NEAR (dynamics.getInputLevelOut(), 20.0f * std::log10 (0.9f), 0.5f);
    EXPECT_LT (dynamics.getAverageReductionOut(), -1.0f);
    EXPECT_GE (dynamics.getAverageReductionOut(), -30.0f);
}

TEST (DynamicsProcess, SilentDetectorGivesNoReduction)
{
    Dynamics dynamics;
    dynamics.prepare ({ rate, (juce::uint32) blockSize, 1 });
    // A -120 dB sine, with both stages at full amount and the strongest peak ratio, must leave
    // both reductions at exactly 0.
    dynamics.setParameters (Dynamics::styleHot, true, true, 1.0f, 1.0f, 1.0f, 20.0f, 5.0f, 0.1f, 120.0f, 10.0f, 800.0f,
                            true);
    juce::AudioBuffer<float> buffer (1, blockSize);
    for (int b = 0; b < 20; ++b)
    {
        dsptest::fill (buffer, dsptest::sine (200.0, rate, blockSize, 1.0e-6f)); // -120 dB
        juce::dsp::AudioBlock<float> block (buffer);
        dynamics.process (block);
    }
    EXPECT_EQ (dynamics.getPeakReduction(), 0.0f);
    EXPECT_EQ (dynamics.getLevelReduction(), 0.0f);
}

TEST (DynamicsProcess, MixZeroPassesInputAndBothOffDecaysMeters)
{
    Dynamics dynamics;
    dynamics.prepare ({ rate, (juce::uint32) blockSize, 2 });

    // Mix 0 after its 20 ms ramp: the untouched input comes out.
    std::vector<float> out;
    // Mix 0: the first 4096 samples are skipped, well past the 20 ms ramp (960 samples at 48 kHz).
    runCompressor (dynamics, 8.0f, out, 0.9f, Dynamics::styleStudio, 0.0f);
    const auto input = dsptest::vowel (180.0, 2000.0, rate, (int) rate, 0.9f);
    for (size_t i = 4096; i < out.size(); ++i)
        ASSERT_NEAR (out[i], input[i], 1.0e-6f) << i;

    // Both stages off: they fade out over their presence glide, then stop;
    // meters fall toward 0 with 5 ms and the input level toward -100 dB.
    runCompressor (dynamics, 8.0f, out);
    dynamics.setParameters (Dynamics::styleStudio, false, false, 0.0f, 0.0f, 1.0f, 8.0f, 3.0f, 0.1f, 120.0f, 10.0f,
                            800.0f, true);
    // One block as long as the presence glide, so the fade completes inside it.
    juce::AudioBuffer<float> fading (2, (int) (Dynamics::presenceSeconds * rate));
    dsptest::fill (fading, dsptest::vowel (180.0, 2000.0, rate, fading.getNumSamples(), 0.9f));
    juce::dsp::AudioBlock<float> fadingBlock (fading);
    dynamics.process (fadingBlock);

    const auto peakBefore = dynamics.getPeakReductionOut();
    const auto inputBefore = dynamics.getInputLevelOut();
    // The meters must still show reduction here, or the decay check below would pass trivially.
    ASSERT_LT (peakBefore, -1.0f);

    juce::AudioBuffer<float> buffer (2, 240);
    dsptest::fill (buffer, dsptest::sine (200.0, rate, 240, 0.9f));
    juce::dsp::AudioBlock<float> block (buffer);
    dynamics.process (block);

    // 5 ms at 48 kHz is 240 samples, so over this 240-sample block the decay factor is e^-1, about
    // 0.368.
    const auto b = std::exp (-240.0f / (0.005f * (float) rate));
    EXPECT_NEAR (dynamics.getPeakReductionOut(), peakBefore * b, 0.02f);
    // One-pole glide toward -100 dB: before * b + (1 - b) * (-100).
    EXPECT_NEAR (dynamics.getInputLevelOut(), b * inputBefore - (1.0f - b) * 100.0f, 0.02f);
    EXPECT_FLOAT_EQ (buffer.getSample (0, 10), dsptest::sine (200.0, rate, 240, 0.9f)[10]); // untouched
}

// Amounts, mix and ratio move without steps: each stage fades in when its
// amount leaves 0 and out when it returns there (then the block passes
// untouched), and what the stage does to the signal (output less input) moves
// between two samples no further than it does while the settings hold. Large
// blocks show the per-stretch glide inside a block.
TEST (DynamicsProcess, MovingSettingsGlideWithoutSteps)
{
    constexpr int block = 2048;
    constexpr int blocks = 40;
    const auto signal = dsptest::sine (220.0, rate, blocks * block, 0.5f);

    struct Move
    {
        const char* name;
        std::function<void (int blockIndex, float& peak, float& level, float& mix, float& ratio)> at;
    };
    // Each move changes one setting at blocks 4, 12 and, for some, 20; blocks 2 and 3 hold steady
    // as the reference.
    const Move moves[] {
        { "peak", [] (int b, float& peak, float&, float&, float&) { peak = b < 4 ? 1.0f : b < 12 ? 0.0f : b < 20 ? 1.0f : 0.3f; } },
        { "level", [] (int b, float&, float& level, float&, float&) { level = b < 4 ? 1.0f : b < 12 ? 0.0f : b < 20 ? 0.05f : 1.0f; } },
        { "mix", [] (int b, float&, float&, float& mix, float&) { mix = b < 4 ? 1.0f : b < 12 ? 0.0f : 1.0f; } },
        { "peak ratio", [] (int b, float&, float&, float&, float& ratio) { ratio = b < 4 ? 4.0f : b < 12 ? 20.0f : 4.0f; } },
    };

    for (const auto& move : moves)
    {
        Dynamics dynamics;
        dynamics.prepare ({ rate, (juce::uint32) block, 2 });
        juce::AudioBuffer<float> buffer (2, block);
        std::vector<float> added;

        for (int b = 0; b < blocks; ++b)
        {
            // Defaults for the settings a move does not touch.
            float peak = 1.0f, level = 1.0f, mix = 1.0f, ratio = 8.0f;
            move.at (b, peak, level, mix, ratio);
            // A stage is on only while its amount is above 0.001, so an amount of 0 also takes the
            // switched-off path.
            dynamics.setParameters (Dynamics::styleStudio, peak > 0.001f, level > 0.001f, peak, level, mix, ratio, 3.0f,
                                    0.08f, 120.0f, 10.0f, 1500.0f, true);
            dsptest::fill (buffer, signal, b * block);
            juce::dsp::AudioBlock<float> audio (buffer);
            dynamics.process (audio);
            for (int i = 0; i < block; ++i)
                added.push_back (buffer.getSample (0, i) - signal[(size_t) (b * block + i)]);
        }

        const auto largestStep = [&added] (int from, int to)
        {
            float largest = 0.0f;
            for (int i = from + 1; i < to; ++i)
                largest = std::max (largest, std::abs (added[(size_t) i] - added[(size_t) (i - 1)]));
            return largest;
        };

        const auto held = largestStep (2 * block, 4 * block);
        // A zero reference would make the 1.2 * held bound demand no change at all.
        ASSERT_GT (held, 0.0f) << move.name;
        EXPECT_LE (largestStep (4 * block, blocks * block), 1.2f * held) << move.name;
    }
}

TEST (DynamicsProcess, OddBlockSizesAndChannelCountsAreSafe)
{
    Dynamics dynamics;
    // Prepared for 64-sample blocks, then fed empty, 1-sample and 200-sample blocks, and one and
    // three channels.
    dynamics.prepare ({ 22050.0, 64, 2 });
    dynamics.setParameters (1, true, true, 0.8f, 0.8f, 0.5f, 8.0f, 3.0f, 0.1f, 120.0f, 10.0f, 800.0f, false);

    for (const auto& [channels, samples] : { std::pair { 2, 0 }, { 2, 1 }, { 1, 64 }, { 3, 64 }, { 2, 200 } })
    {
        juce::AudioBuffer<float> buffer (channels, samples);
        // At least one sample is generated, so the empty buffer still has a source to fill from.
        dsptest::fill (buffer, dsptest::sine (300.0, 22050.0, std::max (1, samples), 0.8f));
        juce::dsp::AudioBlock<float> block (buffer);
        dynamics.process (block);
        for (int ch = 0; ch < channels; ++ch)
        {
            for (int i = 0; i < samples; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
        }
        if (channels == 3 && samples > 0)
        {
            EXPECT_FLOAT_EQ (buffer.getSample (2, 5), dsptest::sine (300.0, 22050.0, samples, 0.8f)[5]);
        }
    }
}

// One and two channels run their detectors side by side in SIMD lanes, more
// channels one by one; with the same signal on every channel all give the
// same output. 509-sample blocks leave a tail after the four-at-a-time work.
TEST (DynamicsProcess, EveryChannelCountGivesTheSameOutputPerChannel)
{
    // 509 = 4 * 127 + 1, so every block leaves a one-sample tail after the groups of four.
    constexpr int oddBlock = 509;
    const auto signal = dsptest::vowel (180.0, 2000.0, rate, 40 * oddBlock, 0.9f);

    std::vector<std::vector<float>> outputs;
    for (const auto channels : { 2, 1, 3 })
    {
        Dynamics dynamics;
        dynamics.prepare ({ rate, (juce::uint32) oddBlock, (juce::uint32) channels });
        juce::AudioBuffer<float> buffer (channels, oddBlock);
        std::vector<float> out;
        for (int offset = 0; offset + oddBlock <= (int) signal.size(); offset += oddBlock)
        {
            // The last argument is true only on every other block, where the offset is a multiple
            // of 1018.
            dynamics.setParameters (Dynamics::styleHot, true, true, 1.0f, 1.0f, 1.0f, 12.0f, 4.0f, 0.1f, 120.0f,
                                    10.0f, 800.0f, offset % (2 * oddBlock) == 0);
            dsptest::fill (buffer, signal, offset);
            juce::dsp::AudioBlock<float> block (buffer);
            dynamics.process (block);
            for (int ch = 1; ch < channels; ++ch)
                for (int i = 0; i < oddBlock; ++i)
                    ASSERT_EQ (buffer.getSample (ch, i), buffer.getSample (0, i)) << channels << " channels";
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + oddBlock);
        }
        EXPECT_LT (dynamics.getLevelReduction() + dynamics.getPeakReduction(), -3.0f) << channels << " channels";
        outputs.push_back (std::move (out));
    }

    // Bit-identical to the stereo output.
    EXPECT_EQ (outputs[1], outputs[0]);
    EXPECT_EQ (outputs[2], outputs[0]);
}

TEST (DynamicsMakeupGain, NeverAboveTwelveDecibels)
{
    DynamicsMakeup makeup;
    makeup.prepare (rate);
    juce::AudioBuffer<float> buffer (2, blockSize);

    float highest = 0.0f;
    // 30 seconds of blocks, 30 * 48000 / 512 = 2812, with a single nonzero sample in each.
    for (int b = 0; b < (int) (30.0 * rate / blockSize); ++b)
    {
        buffer.clear();
        buffer.setSample (0, 0, 0.1f);
        // 30 dB of reduction would call for 30 dB of makeup, so the result must stop at the 12 dB
        // cap.
        makeup.process (buffer, true, -30.0f, -6.0f, 1.0f);
        highest = std::max (highest, makeup.getMakeupDb());
    }

    EXPECT_LE (highest, DynamicsMakeup::maximumMakeupDb);
    EXPECT_NEAR (makeup.getMakeupDb(), 12.0f, 0.01f);

    buffer.clear();
    for (int i = 0; i < blockSize; ++i)
        buffer.setSample (0, i, 0.1f);
    makeup.process (buffer, true, -30.0f, -6.0f, 1.0f);
    // The last sample is read after any ramp within the block: 0.1 * 10^(12/20) is about 0.398.
    EXPECT_NEAR (buffer.getSample (0, blockSize - 1), 0.1f * std::pow (10.0f, 12.0f / 20.0f), 1.0e-3f);
}

TEST (DynamicsMakeupGain, FollowsReductionScaledByMixAndHoldsBelowMinus55)
{
    DynamicsMakeup makeup;
    makeup.prepare (rate);
    juce::AudioBuffer<float> buffer (1, blockSize);
    buffer.clear();

    // 93 blocks per second, truncated from 93.75.
    const auto blocksPerSecond = (int) (rate / blockSize);
    for (int b = 0; b < 20 * blocksPerSecond; ++b)
        makeup.process (buffer, true, -8.0f, -20.0f, 0.5f);
    EXPECT_NEAR (makeup.getMakeupDb(), 4.0f, 0.05f); // 8 dB reduction at half mix

    const auto held = makeup.getMakeupDb();
    for (int b = 0; b < 5 * blocksPerSecond; ++b)
        makeup.process (buffer, true, 0.0f, -60.0f, 0.5f); // pause: reduction gone, input quiet
    EXPECT_EQ (makeup.getMakeupDb(), held);

    for (int b = 0; b < blocksPerSecond / 2; ++b)
        makeup.process (buffer, false, -8.0f, -20.0f, 0.5f); // auto gain off: back to 0 dB in 80 ms steps
    EXPECT_NEAR (makeup.getMakeupDb(), 0.0f, 0.01f);
}

TEST (DynamicsMakeupGain, RealCompressorDrivesMakeupWithinLimit)
{
    Dynamics dynamics;
    dynamics.prepare ({ rate, (juce::uint32) blockSize, 2 });
    DynamicsMakeup makeup;
    makeup.prepare (rate);

    const auto signal = dsptest::vowel (150.0, 2500.0, rate, (int) (10 * rate), 1.0f);
    juce::AudioBuffer<float> buffer (2, blockSize);

    for (int offset = 0; offset + blockSize <= (int) signal.size(); offset += blockSize)
    {
        dynamics.setParameters (Dynamics::styleHot, true, true, 1.0f, 1.0f, 1.0f, 20.0f, 5.0f, 0.1f, 120.0f, 10.0f,
                                800.0f, true);
        dsptest::fill (buffer, signal, offset);
        juce::dsp::AudioBlock<float> block (buffer);
        dynamics.process (block);
        // Each block, the makeup is driven by the compressor's meters and works in place on the
        // compressed buffer.
        makeup.process (buffer, true, dynamics.getAverageReductionOut(), dynamics.getInputLevelOut(), 1.0f);
        ASSERT_LE (makeup.getMakeupDb(), 12.0f);
    }

    // Real compression over ten seconds must earn more than 3 dB of makeup.
    EXPECT_GT (makeup.getMakeupDb(), 3.0f);
}
} // namespace dynamicstest
