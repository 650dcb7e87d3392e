/*
 * Checks TapeStage, with a speed choice, saturation, push, wow, flutter and an on switch, and the
 * asymmetric tanh from TapeTanh. The tests cover latency, saturation at each speed, the threshold
 * below which wow and flutter change nothing, the fade when the stage is switched off, output
 * across block sizes and channel counts while controls move, odd rates and buffers, and the tanh's
 * error bound. render() builds a fresh stage for each setting, prepares it at 48 kHz and processes
 * whole 480-sample stereo blocks, keeping the left channel.
 */
#include "dsp/tone/TapeStage.h"
#include "dsp/tone/TapeTanh.h"

#include "dsp/DspTestSignals.h"

#include <gtest/gtest.h>

namespace tapestagetest
{
namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 480;

// Field order matters: the braced settings in the tests below list speed, saturation, push,
// flutter and wow, in that order.
struct TapeSettings
{
    int speed = TapeStage::speed30;
    float saturation = 0.0f;
    float push = 0.0f;
    float flutter = 0.0f;
    float wow = 0.0f;
};

std::vector<float> render (const TapeSettings& s, const std::vector<float>& signal)
{
    TapeStage tape;
    // The stage is prepared with saturation, push, flutter and wow at zero; the test's own values
    // are set only after prepare().
    tape.setParameters (true, s.speed, 0.0f, 0.0f, 0.0f, 0.0f, 0.45f, 0.0f, 0.0f);
    tape.prepare (rate);
    tape.setParameters (true, s.speed, s.saturation, s.push, 0.0f, 0.0f, 0.45f, s.flutter, s.wow);

    std::vector<float> out;
    juce::AudioBuffer<float> buffer (2, blockSize);
    for (int offset = 0; offset + blockSize <= (int) signal.size(); offset += blockSize)
    {
        dsptest::fill (buffer, signal, offset);
        tape.process (buffer);
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
    }
    return out;
}

// One second of a 500 Hz sine at 0.5, measured over the last half second, which holds 250 whole
// periods of 96 samples.
double thdOf (const TapeSettings& s)
{
    const auto out = render (s, dsptest::sine (500.0, rate, (int) rate, 0.5f));
    const auto window = (int) (0.5 * rate);
    return dsptest::thd (out.data() + out.size() - (size_t) window, window, 500.0, rate);
}
} // namespace

TEST (TapeStage, AddsNoLatency)
{
    // A fixed seed, so the noise and the result are the same on every run.
    juce::Random random (3);
    std::vector<float> noise ((size_t) rate);
    for (auto& v : noise)
        v = 0.5f * (random.nextFloat() * 2.0f - 1.0f);

    for (const auto speed : { 0, 1, 2 })
    {
        TapeSettings settings;
        settings.speed = speed;
        settings.saturation = 0.5f;
        settings.wow = 0.5f;
        settings.flutter = 0.5f;
        const auto out = render (settings, noise);

        // 99 lies outside the searched lags, so it can never pass the check by chance.
        int bestLag = 99;
        double best = -1.0;
        for (int lag = -32; lag <= 32; ++lag)
        {
            double sum = 0.0;
            // Skipping 1000 samples at each end keeps i - lag inside the noise for every lag up to
            // plus or minus 32.
            for (int i = 1000; i < (int) out.size() - 1000; ++i)
                sum += (double) out[(size_t) i] * noise[(size_t) (i - lag)];
            if (sum > best)
            {
                best = sum;
                bestLag = lag;
            }
        }
        // The output must line up best with the input unshifted at every speed, even with
        // saturation, wow and flutter at 0.5.
        EXPECT_EQ (bestLag, 0) << "speed " << speed;
    }
}

TEST (TapeStage, SaturatesEvenAtZeroSaturation)
{
    // Each figure comes from its own fresh stage, so the three share no state.
    const auto thd30 = thdOf ({ TapeStage::speed30, 0.0f });
    const auto thd7 = thdOf ({ TapeStage::speed7_5, 0.0f });
    const auto thdFull = thdOf ({ TapeStage::speed30, 1.0f });

    EXPECT_GT (thd30, 1.0e-3);      // the speed's saturation offset keeps it running
    EXPECT_GT (thd7, thd30 * 1.2);  // slower tape saturates more
    EXPECT_GT (thdFull, thd30 * 2.0);
}

TEST (TapeStage, WowAndFlutterOnlyAboveTheirThreshold)
{
    const auto signal = dsptest::sine (1000.0, rate, (int) (0.5 * rate), 0.5f);
    // By field order these set flutter and wow: 0.002 of each must change nothing at all, while
    // 0.5 of either must move some sample by more than 0.002.
    const auto plain = render ({ TapeStage::speed7_5, 0.3f, 0.0f, 0.0f, 0.0f }, signal);
    const auto atThreshold = render ({ TapeStage::speed7_5, 0.3f, 0.0f, 0.002f, 0.002f }, signal);
    const auto wow = render ({ TapeStage::speed7_5, 0.3f, 0.0f, 0.0f, 0.5f }, signal);
    const auto flutter = render ({ TapeStage::speed7_5, 0.3f, 0.0f, 0.5f, 0.0f }, signal);

    EXPECT_EQ (atThreshold, plain);

    const auto largestDifference = [&plain] (const std::vector<float>& other)
    {
        float largest = 0.0f;
        for (size_t i = 0; i < plain.size(); ++i)
            largest = std::max (largest, std::abs (other[i] - plain[i]));
        return largest;
    };
    EXPECT_GT (largestDifference (wow), 2.0e-3f);
    EXPECT_GT (largestDifference (flutter), 2.0e-3f);
}

TEST (TapeStage, SwitchingOffFadesOutThenPassesThrough)
{
    TapeStage tape;
    // Set before prepare(), so isRunning() is already true right after it.
    tape.setParameters (true, TapeStage::speed15, 0.8f, 6.0f, 0.3f, 0.2f, 1.5f, 0.2f, 0.2f);
    tape.prepare (rate);
    EXPECT_TRUE (tape.isRunning());

    const auto signal = dsptest::sine (220.0, rate, (int) rate, 0.6f);
    juce::AudioBuffer<float> buffer (2, blockSize);
    dsptest::fill (buffer, signal);
    tape.process (buffer);

    // Switching off between blocks starts a fade rather than cutting straight to dry.
    tape.setParameters (false, TapeStage::speed15, 0.8f, 6.0f, 0.3f, 0.2f, 1.5f, 0.2f, 0.2f);
    dsptest::fill (buffer, signal, blockSize);
    tape.process (buffer);

    // The first output of the fade is still mostly processed, the end of a
    // 10 ms block is nearly dry.
    EXPECT_GT (tape.getEnable(), 0.1f);
    EXPECT_LT (tape.getEnable(), 0.2f);

    // Up to ten more 10 ms blocks; the loop stops as soon as the stage reports it has stopped, and
    // the check below fails if it never does.
    for (int b = 2; b < 12 && tape.isRunning(); ++b)
    {
        dsptest::fill (buffer, signal, b * blockSize);
        tape.process (buffer);
    }
    EXPECT_FALSE (tape.isRunning());

    // Once stopped, block 20 of the signal must come out bit for bit.
    dsptest::fill (buffer, signal, 20 * blockSize);
    tape.process (buffer);
    for (int i = 0; i < blockSize; ++i)
        ASSERT_EQ (buffer.getSample (0, i), signal[(size_t) (20 * blockSize + i)]);
}

TEST (TapeStage, BlockSizeAndChannelCountChangeNothingWhileControlsMove)
{
    // Controls that move during the run, so both the moving and the settled
    // paths run, split into blocks of different sizes, stereo and mono.
    const auto signal = dsptest::vowel (180.0, 8000.0, rate, (int) rate, 0.7f);
    const auto run = [&signal] (int channels, int block)
    {
        TapeStage tape;
        tape.setParameters (true, TapeStage::speed7_5, 0.2f, 0.0f, 0.0f, 0.0f, 0.45f, 0.0f, 0.0f);
        tape.prepare (rate);

        // The controls change at the same sample whatever the block size.
        const auto changeAt = (int) signal.size() / 3;
        std::vector<float> left;
        juce::AudioBuffer<float> buffer (channels, block);
        for (int offset = 0; offset < (int) signal.size();)
        {
            auto length = std::min (block, (int) signal.size() - offset);
            if (offset < changeAt && offset + length > changeAt)
                length = changeAt - offset;

            const auto late = offset >= changeAt;
            // Set on every chunk, with the same values until changeAt, so the only change lands on
            // one sample; saturation, push, flutter, wow and the fifth argument then all jump
            // together.
            tape.setParameters (true, TapeStage::speed7_5, late ? 0.9f : 0.2f, late ? 9.0f : 0.0f, late ? -0.5f : 0.4f,
                                0.3f, 1.4f, late ? 0.6f : 0.1f, late ? 0.2f : 0.7f);
            buffer.setSize (channels, length, false, false, true);
            dsptest::fill (buffer, signal, offset);
            tape.process (buffer);
            left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + length);
            offset += length;
        }
        return left;
    };

    const auto reference = run (2, 480);
    // Mono at 480 must match stereo exactly; other block sizes are held to 2e-4, as the note below
    // explains.
    EXPECT_EQ (run (1, 480), reference);

    for (const auto block : { 37, 64, 1000 })
    {
        const auto other = run (2, block);
        float largest = 0.0f;
        for (size_t i = 0; i < reference.size(); ++i)
            largest = std::max (largest, std::abs (other[i] - reference[i]));
        // The LFO phases are carried from block to block in float, which moves
        // the modulated read by float rounding only.
        EXPECT_LT (largest, 2.0e-4f) << "block " << block;
    }
}

TEST (TapeStage, OddChannelsBlocksAndRatesAreSafe)
{
    // A low and a very high rate, each with large control values.
    for (const auto sampleRate : { 22050.0, 384000.0 })
    {
        TapeStage tape;
        tape.setParameters (true, TapeStage::speed7_5, 1.0f, 18.0f, 1.0f, 1.0f, 2.0f, 1.0f, 1.0f);
        tape.prepare (sampleRate);

        // Three channels, a single sample, no samples at all, and a long 4096-sample block.
        for (const auto& [channels, samples] : { std::pair { 3, 64 }, { 1, 1 }, { 2, 0 }, { 2, 4096 } })
        {
            juce::AudioBuffer<float> buffer (channels, samples);
            // max(1, samples) keeps the sine at least one sample long for the empty buffer.
            dsptest::fill (buffer, dsptest::sine (440.0, sampleRate, std::max (1, samples), 0.9f));
            tape.process (buffer);
            // Only the first two channels are checked for finite output below 4.0.
            for (int ch = 0; ch < std::min (2, channels); ++ch)
            {
                for (int i = 0; i < samples; ++i)
                    ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)) && std::abs (buffer.getSample (ch, i)) < 4.0f);
            }
            if (channels == 3)
            {
                // The third channel must come back as the input.
                EXPECT_EQ (buffer.getSample (2, 9), dsptest::sine (440.0, sampleRate, samples, 0.9f)[9]);
            }
        }
    }
}

TEST (TapeStage, AsymmetricTanhStaysWithinItsErrorBoundOnEveryLane)
{
    // Magnitude ranges, swept geometrically on both sides of zero: tiny
    // arguments, the curve's bend, its approach to +-1 and far past the hold.
    const struct
    {
        float from, to;
    } ranges[] = { { 1.0e-7f, 1.0e-3f }, { 1.0e-3f, 1.0f }, { 1.0f, 12.0f }, { 12.0f, 1.0e6f } };

    // Worst relative error over every case, against a double-precision reference.
    double worst = 0.0;
    for (const auto& range : ranges)
        for (auto magnitude = range.from; magnitude < range.to; magnitude *= 1.0003f)
            for (const auto sign : { 1.0f, -1.0f })
                // Unscaled, and at a weight in the saturator's range (0.09 times its feedback).
                for (const auto scale : { 1.0f, 0.0189f })
                {
                    // The pair's second value has the other sign, so each lane's choice is exercised.
                    const auto a = sign * magnitude, b = -0.5f * a;
                    // The lanes hold a, b, a, b.
                    const auto shaped = tapetanh::asymmetricTanh (dspcore::Float4 (a, b, a, b), scale);
                    float lanes[4];
                    shaped.storeUnaligned (lanes);

                    // The reference curve: tanh with slope 0.78 for non-negative inputs and 0.84
                    // for negative ones, times the scale.
                    const auto expected = [scale] (float x)
                    { return (double) scale * std::tanh ((x >= 0.0f ? 0.78 : 0.84) * (double) x); };
                    for (int lane = 0; lane < 4; ++lane)
                    {
                        const auto exact = expected (lane % 2 == 0 ? a : b);
                        // Relative error; the smallest magnitude tested is 5e-8 (b at a = 1e-7),
                        // so the reference is never zero.
                        worst = std::max (worst, std::abs ((double) lanes[lane] - exact) / std::abs (exact));
                    }
                }
    EXPECT_LT (worst, 4.0e-7);
}
} // namespace tapestagetest
