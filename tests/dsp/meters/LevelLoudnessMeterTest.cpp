/*
 * Tests LevelLoudnessMeter by feeding generated signals through MeterDriver, which fills one
 * reusable buffer per chunk and passes that same buffer to measureInput and then measureOutput, so
 * input and output read-outs should match. Expected values come from sine amplitudes: RMS A/√2,
 * peak A, and loudness 20 log10 A - 3.01 LUFS per channel plus 3.01 for stereo. Other cases check
 * gating, silence, chunk-size independence, peak-hold decay, peak-maximum taking, deferred reset,
 * NaN recovery, unprepared and empty input, and that measureInputAndOutput reads out exactly what
 * two separate calls read out.
 */
#include "dsp/meters/LevelLoudnessMeter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace levelloudnessmetertest
{
namespace
{
constexpr double pi = juce::MathConstants<double>::pi;

// Feeds the meter chunk by chunk with a sine on one or both channels; the same
// buffer goes to the input and the metered side.
class MeterDriver
{
public:
    // The default chunk of 480 samples is 10 ms at 48 kHz; the buffer is allocated once here and
    // reused for every chunk.
    MeterDriver (LevelLoudnessMeter& m, double r, int ch, int chunk = 480)
        : meter (m), rate (r), buffer (ch, chunk)
    {
    }

    void sine (double seconds, float amplitude, double frequency = 1000.0)
    {
        feed (seconds, [&] (int, double t) { return amplitude * (float) std::sin (2.0 * pi * frequency * t); });
    }

    void silence (double seconds)
    {
        feed (seconds, [] (int, double) { return 0.0f; });
    }

    template <typename Generator>
    void feed (double seconds, Generator&& generator)
    {
        // Rounded to the nearest sample: 0.01 s at 48 kHz is 480 samples.
        auto remaining = (int) std::lround (seconds * rate);

        while (remaining > 0)
        {
            const auto n = juce::jmin (remaining, buffer.getNumSamples());
            // A view on the first n samples of the shared buffer, so a short last chunk uses the
            // same memory without copying.
            juce::AudioBuffer<float> chunk (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), n);

            for (int ch = 0; ch < chunk.getNumChannels(); ++ch)
                for (int i = 0; i < n; ++i)
                    chunk.setSample (ch, i, generator (ch, (double) (position + i) / rate));

            meter.measureInput (chunk);
            meter.measureOutput (chunk);
            position += n;
            remaining -= n;
        }
    }

private:
    LevelLoudnessMeter& meter;
    double rate;
    juce::AudioBuffer<float> buffer;
    juce::int64 position = 0;
};

float dbToAmplitude (double db)
{
    // For example, -20 dB gives an amplitude of 0.1.
    return (float) std::pow (10.0, db / 20.0);
}
} // namespace

// Sines at known levels: windowed RMS A/sqrt(2), peaks A, and the loudness of
// the standard (mean squares of left and right summed): 20 log10(A) - 3.01 LUFS
// on one channel, 3 dB more on two.
TEST (LevelLoudnessMeter, readsSinesAtKnownLevels)
{
    struct Case
    {
        double rate;
        int channels;
        float amplitude;
        float expectedLufs;
    };

    // Worked values: A = 0.1 mono gives -20 - 3.01 = -23.01; in stereo the +3.01 brings it to
    // -20.0; A = 0.5 stereo gives -6.02.
    const Case cases[] = {
        { 48000.0, 1, 0.1f, -23.01f },  { 48000.0, 2, 0.1f, -20.0f },  { 48000.0, 2, 0.5f, -6.02f },
        { 44100.0, 2, 0.0316f, -30.0f }, { 44100.0, 1, 1.0f, -3.01f }, { 192000.0, 2, 0.1f, -20.0f },
        { 22050.0, 1, 0.1f, -23.01f },  { 96000.0, 1, 0.01f, -43.01f },
    };

    for (const auto& c : cases)
    {
        LevelLoudnessMeter meter;
        meter.prepare (c.rate);
        MeterDriver driver (meter, c.rate, c.channels, 512);
        driver.sine (3.0, c.amplitude);

        // For A = 0.1 this is 0.0707.
        const auto rms = c.amplitude / std::sqrt (2.0f);
        const auto what = juce::String (c.rate) + " Hz, " + juce::String (c.channels) + " ch, A " + juce::String (c.amplitude);
        EXPECT_NEAR (meter.getOutputLoudness(), c.expectedLufs, 0.05f) << what;
        EXPECT_TRUE (meter.isOutputLoudnessValid());
        EXPECT_NEAR (meter.getInputLoudness(), meter.getOutputLoudness(), 1.0e-4f);
        EXPECT_NEAR (meter.getOutputRmsLeft(), rms, rms * 0.005f) << what;
        EXPECT_NEAR (meter.getOutputRmsRight(), rms, rms * 0.005f) << what << ": a mono right channel reads as the left";
        EXPECT_NEAR (meter.getOutputMidRms(), rms, rms * 0.005f) << what;
        // Block and smoothed RMS get a looser 2% tolerance than the windowed RMS's 0.5%.
        EXPECT_NEAR (meter.getInputBlockRmsLeft(), rms, rms * 0.02f) << what;
        EXPECT_NEAR (meter.getInputSmoothedRms(), rms, rms * 0.02f) << what;
        EXPECT_NEAR (meter.getOutputPeakLeft(), c.amplitude, c.amplitude * 0.02f) << what;
        EXPECT_NEAR (meter.getOutputPeakHold(), c.amplitude, c.amplitude * 0.02f) << what;

        // Mono input leaves the input's right peak at exactly 0.
        if (c.channels == 1)
            EXPECT_EQ (meter.getInputPeakRight(), 0.0f) << what;
        else
            EXPECT_NEAR (meter.getInputPeakRight(), c.amplitude, c.amplitude * 0.02f) << what;
    }
}

TEST (LevelLoudnessMeter, midOfOneSidedStereoIsHalfTheLevel)
{
    LevelLoudnessMeter meter;
    meter.prepare (48000.0);
    MeterDriver driver (meter, 48000.0, 2);
    driver.feed (1.0, [] (int ch, double t) { return ch == 0 ? 0.4f * (float) std::sin (2.0 * pi * 440.0 * t) : 0.0f; });

    // The left sine's RMS is 0.4/√2 ≈ 0.283; the mid read-out must be half of that, 0.2/√2 ≈
    // 0.141.
    EXPECT_NEAR (meter.getInputMidRms(), 0.2f / std::sqrt (2.0f), 1.0e-3f);
    EXPECT_NEAR (meter.getInputRmsRight(), 0.0f, 1.0e-6f);
    EXPECT_EQ (meter.getInputPeakRight(), 0.0f);
}

// Gating: blocks below -70 LUFS add nothing, and blocks more than 10 LU below
// the level of the whole measurement leave the relative sum, wherever they are.
TEST (LevelLoudnessMeter, gatesQuietPassages)
{
    struct Segment
    {
        double seconds;
        double lufs; // stereo 1 kHz sine at this loudness; below -200 is silence
    };

    struct Case
    {
        const char* name;
        std::vector<Segment> segments;
        float expected;
    };

    // Time-weighted mean in the power domain: -20 and -26 LUFS over 10 s each give (0.01 +
    // 0.00251) / 2 = 0.00626, about -22.04 LUFS.
    const auto powerMean = [] (double a, double wa, double b, double wb)
    { return (float) (10.0 * std::log10 ((wa * std::pow (10.0, a / 10.0) + wb * std::pow (10.0, b / 10.0)) / (wa + wb))); };

    const Case cases[] = {
        { "a part 15 LU below is gated out", { { 10.0, -20.0 }, { 10.0, -35.0 } }, -20.0f },
        { "a quiet start is gated out as well", { { 10.0, -35.0 }, { 10.0, -20.0 } }, -20.0f },
        { "a part 6 LU below counts", { { 10.0, -20.0 }, { 10.0, -26.0 } }, powerMean (-20.0, 10.0, -26.0, 10.0) },
        { "below the absolute gate only", { { 5.0, -75.0 } }, LevelLoudnessMeter::loudnessFloor },
    };

    for (const auto& c : cases)
    {
        LevelLoudnessMeter meter;
        meter.prepare (48000.0);
        MeterDriver driver (meter, 48000.0, 2);

        for (const auto& s : c.segments)
        {
            if (s.lufs < -200.0)
                driver.silence (s.seconds);
            else
                driver.sine (s.seconds, dbToAmplitude (s.lufs)); // -3 dB for the sine's RMS, +3 dB for two channels
        }

        EXPECT_NEAR (meter.getOutputLoudness(), c.expected, 0.1f) << c.name;
        // The reading counts as valid only when the expected value is above the floor, so the -75
        // LUFS case must report invalid.
        EXPECT_EQ (meter.isOutputLoudnessValid(), c.expected > LevelLoudnessMeter::loudnessFloor) << c.name;
    }
}

// Silent blocks fall below the absolute gate: once the last blocks that still
// hold signal have passed, silence leaves the integrated value as it is.
TEST (LevelLoudnessMeter, silenceKeepsTheIntegratedValue)
{
    LevelLoudnessMeter meter;
    meter.prepare (48000.0);
    MeterDriver driver (meter, 48000.0, 2);
    driver.sine (5.0, 0.1f);
    driver.silence (1.0);
    // Read after one second of silence, once every 400 ms block that still holds part of the sine
    // has been counted.
    const auto afterASecond = meter.getOutputLoudness();
    driver.silence (30.0);

    // 30 more seconds of silence must leave the value bit for bit unchanged.
    EXPECT_EQ (meter.getOutputLoudness(), afterASecond);
    EXPECT_NEAR (afterASecond, -20.0f, 0.2f) << "the blocks across the end lower it a little";
    EXPECT_TRUE (meter.isOutputLoudnessValid());
}

// The gating blocks are 400 ms of audio, so the host's chunk size does not change the reading.
TEST (LevelLoudnessMeter, loudnessDoesNotDependOnTheChunkSize)
{
    float readings[3] {};
    // 17 samples divides nothing evenly, while 4096 spans many 400 ms blocks, so block boundaries
    // fall inside chunks in different places.
    const int chunks[] = { 17, 480, 4096 };

    for (int k = 0; k < 3; ++k)
    {
        LevelLoudnessMeter meter;
        meter.prepare (44100.0);
        MeterDriver driver (meter, 44100.0, 2, chunks[k]);
        driver.feed (6.0, [] (int ch, double t)
                     { return (float) ((0.3 + 0.29 * std::sin (2.0 * pi * 0.7 * t)) * std::sin (2.0 * pi * (300.0 + 200.0 * ch) * t)); });
        readings[k] = meter.getOutputLoudness();
    }

    EXPECT_NEAR (readings[0], readings[1], 1.0e-3f);
    EXPECT_NEAR (readings[1], readings[2], 1.0e-3f);
}

TEST (LevelLoudnessMeter, peakHoldDecaysInTimeWhateverTheChunkSize)
{
    for (const int chunk : { 64, 512 })
    {
        LevelLoudnessMeter meter;
        meter.prepare (48000.0);
        MeterDriver driver (meter, 48000.0, 2, chunk);
        driver.feed (0.01, [] (int, double) { return 0.8f; });
        driver.silence (0.3);

        // After 10 ms at 0.8 and then 0.3 s of silence, both holds must read 0.8/e ≈ 0.294 for
        // either chunk size.
        EXPECT_NEAR (meter.getInputHoldLeft(), 0.8f * std::exp (-1.0f), 0.01f) << chunk;
        EXPECT_NEAR (meter.getOutputPeakHold(), 0.8f * std::exp (-1.0f), 0.01f) << chunk;
        // The plain peak follows only the latest silent chunk and reads 0.
        EXPECT_EQ (meter.getOutputPeakLeft(), 0.0f);
    }
}

TEST (LevelLoudnessMeter, inputPeakMaximumIsTakenOnce)
{
    LevelLoudnessMeter meter;
    meter.prepare (48000.0);
    MeterDriver driver (meter, 48000.0, 2);
    // After 5 ms the right channel jumps to -0.9; the maximum is taken by magnitude, and the later
    // 0.2 does not exceed it.
    driver.feed (0.01, [] (int ch, double t) { return ch == 1 && t > 0.005 ? -0.9f : 0.1f; });
    driver.feed (0.01, [] (int, double) { return 0.2f; });

    EXPECT_FLOAT_EQ (meter.takeInputPeakMaximum(), 0.9f);
    // Taking the maximum clears it, so a second call returns 0.
    EXPECT_EQ (meter.takeInputPeakMaximum(), 0.0f);
}

TEST (LevelLoudnessMeter, resetRequestClearsTheReadingsAtTheNextChunk)
{
    LevelLoudnessMeter meter;
    meter.prepare (48000.0);
    MeterDriver driver (meter, 48000.0, 2);
    driver.sine (2.0, 0.1f);
    ASSERT_TRUE (meter.isOutputLoudnessValid());

    meter.requestReset();
    EXPECT_TRUE (meter.isOutputLoudnessValid()) << "served by the audio thread, not at once";

    // The next chunk serves the reset: both loudness readings drop to the floor and the output
    // reading turns invalid.
    driver.sine (0.01, 0.1f);
    EXPECT_FALSE (meter.isOutputLoudnessValid());
    EXPECT_EQ (meter.getOutputLoudness(), LevelLoudnessMeter::loudnessFloor);
    EXPECT_EQ (meter.getInputLoudness(), LevelLoudnessMeter::loudnessFloor);

    driver.sine (0.5, 0.1f);
    // 0.5 s covers one full 400 ms block, so a stereo 0.1 sine reads -20 LUFS again.
    EXPECT_TRUE (meter.isOutputLoudnessValid()) << "valid again after one 400 ms block";
    EXPECT_NEAR (meter.getOutputLoudness(), -20.0f, 0.05f);
}

// A NaN from the host must not poison the running sums or the filters.
TEST (LevelLoudnessMeter, recoversFromNonFiniteInput)
{
    LevelLoudnessMeter meter;
    meter.prepare (48000.0);
    MeterDriver driver (meter, 48000.0, 2);
    // NaN samples for about 1 ms, around 48 samples at 48 kHz, on both channels.
    driver.feed (0.05, [] (int, double t) { return t > 0.02 && t < 0.021 ? std::numeric_limits<float>::quiet_NaN() : 0.1f; });
    driver.sine (3.0, 0.1f);

    // The following 3 s sine must read exactly as if the NaNs had never come: RMS 0.1/√2 and -20
    // LUFS.
    EXPECT_NEAR (meter.getInputRmsLeft(), 0.0707f, 0.001f);
    EXPECT_NEAR (meter.getInputLoudness(), -20.0f, 0.1f);
    EXPECT_TRUE (std::isfinite (meter.getInputPeakHold()));
}

TEST (LevelLoudnessMeter, unpreparedOrEmptyChunksPostNothing)
{
    LevelLoudnessMeter meter;
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    buffer.setSample (0, 3, 0.5f);
    // Before prepare, measuring must leave every read-out at zero and the loudness invalid.
    meter.measureInput (buffer);
    meter.measureOutput (buffer);
    EXPECT_EQ (meter.getInputRmsLeft(), 0.0f);
    EXPECT_FALSE (meter.isInputLoudnessValid());

    meter.prepare (0.0); // falls back to 44.1 kHz
    juce::AudioBuffer<float> empty (2, 0), noChannels (0, 64);
    // A chunk with no samples and one with no channels must post nothing either.
    meter.measureInput (empty);
    meter.measureOutput (noChannels);
    EXPECT_EQ (meter.getInputSmoothedRms(), 0.0f);
    EXPECT_EQ (meter.getOutputPeakLeft(), 0.0f);
}

// Measuring both signals in one call reads out exactly what measureInput and
// then measureOutput read out, for stereo and mono, chunks of changing length,
// a non-finite sample that restarts one side's loudness filters (so the two
// sides fall out of step) and a reset request between chunks.
TEST (LevelLoudnessMeter, measuringBothAtOnceMatchesMeasuringEachInTurn)
{
    for (const int channels : { 2, 1 })
    {
        LevelLoudnessMeter separate, together;
        separate.prepare (48000.0);
        together.prepare (48000.0);
        juce::Random random (9);
        int t = 0;

        for (int chunkIndex = 0; chunkIndex < 400; ++chunkIndex)
        {
            // Chunk lengths from 1 to 900, drawn from a fixed seed so every run sees the same
            // sequence.
            const auto n = 1 + random.nextInt (900);
            juce::AudioBuffer<float> input (channels, n), metered (channels, n);

            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < n; ++i)
                {
                    const auto x = 0.3f * (float) std::sin (0.01 * (t + i) * (ch + 1)) + 0.05f * (random.nextFloat() - 0.5f);
                    input.setSample (ch, i, x);
                    // The metered side is a different function of the input, so input and output
                    // read-outs differ and a mix-up between them would show.
                    metered.setSample (ch, i, 0.5f * x * x - 0.1f);
                }
            t += n;

            // The NaN goes into the metered side only, at chunk 150.
            if (chunkIndex == 150)
                metered.setSample (0, n / 2, std::numeric_limits<float>::quiet_NaN());

            if (chunkIndex == 300)
            {
                separate.requestReset();
                together.requestReset();
            }

            separate.measureInput (input);
            separate.measureOutput (metered);
            // Exact equality, not closeness: the combined call must produce the same floats as the
            // two calls in turn.
            together.measureInputAndOutput (input, metered);

            const std::pair<float, float> readOuts[] {
                { separate.getInputPeakHold(), together.getInputPeakHold() },
                { separate.getInputMidRms(), together.getInputMidRms() },
                { separate.getInputRmsRight(), together.getInputRmsRight() },
                { separate.getInputBlockRmsLeft(), together.getInputBlockRmsLeft() },
                { separate.getInputSmoothedRms(), together.getInputSmoothedRms() },
                { separate.getInputLoudness(), together.getInputLoudness() },
                { separate.getOutputPeakHold(), together.getOutputPeakHold() },
                { separate.getOutputMidRms(), together.getOutputMidRms() },
                { separate.getOutputBlockRmsRight(), together.getOutputBlockRmsRight() },
                { separate.getOutputLoudness(), together.getOutputLoudness() },
            };

            for (const auto& [expected, actual] : readOuts)
                ASSERT_EQ (expected, actual) << channels << " channels, chunk " << chunkIndex << " read-out " << (&expected - &readOuts[0].first);

            ASSERT_EQ (separate.isInputLoudnessValid(), together.isInputLoudnessValid());
            ASSERT_EQ (separate.isOutputLoudnessValid(), together.isOutputLoudnessValid());
        }

        EXPECT_TRUE (together.isOutputLoudnessValid()) << "the loudness must have been measured at all";
    }
}
} // namespace levelloudnessmetertest
