/*
 * Checks MicPre, a colouring stage with three models, three voicings, a drive and a wet/dry mix,
 * on 48 kHz audio fed in 480-sample blocks. The tests cover exact passthrough at negligible drive,
 * glides of drive and mix without steps, an equal-power mix law, distortion that rises with drive,
 * fallback for out-of-range type and voicing, output that does not depend on block size or channel
 * count, bounded noise that prepare() makes repeatable, and the scope taps. Each test builds a
 * fresh MicPre, calls prepare() and setParameters(), then processes whole blocks through render()
 * or its own loop.
 */
#include "dsp/tone/MicPre.h"
#include "processor/ScopeFifo.h"

#include "dsp/DspTestSignals.h"

#include <gtest/gtest.h>

#include <memory>

namespace micpretest
{
namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 480;

// Processes only whole 480-sample blocks and drops any shorter tail; every channel is refilled
// from the signal at each offset and processed, and only the chosen channel is kept.
std::vector<float> render (MicPre& pre, const std::vector<float>& signal, int channel = 0, int channels = 2)
{
    std::vector<float> out;
    juce::AudioBuffer<float> buffer (channels, blockSize);
    for (int offset = 0; offset + blockSize <= (int) signal.size(); offset += blockSize)
    {
        dsptest::fill (buffer, signal, offset);
        pre.process (buffer);
        out.insert (out.end(), buffer.getReadPointer (channel), buffer.getReadPointer (channel) + blockSize);
    }
    return out;
}

// One second of a 200 Hz sine at 0.5, fully wet; the distortion is measured over the last half
// second only, after the start has settled.
double thdAt (int type, int mode, float drive)
{
    MicPre pre;
    pre.prepare (rate);
    pre.setParameters (type, mode, drive, 1.0f);
    const auto out = render (pre, dsptest::sine (200.0, rate, (int) rate, 0.5f));
    // 24000 samples, and a 200 Hz period is 240 samples at 48 kHz.
    const auto window = (int) (0.5 * rate); // 100 whole periods
    return dsptest::thd (out.data() + out.size() - (size_t) window, window, 200.0, rate);
}
} // namespace

TEST (MicPre, DriveBelowThresholdLeavesBlockUntouched)
{
    const auto signal = dsptest::vowel (170.0, 8000.0, rate, 4 * blockSize, 0.7f);
    // Drive 0 and drive 0.0009 must both leave every sample unchanged bit for bit, for each model,
    // even with the mix at 0.3.
    for (const auto type : { 0, 1, 2 })
        for (const auto drive : { 0.0f, 0.0009f })
        {
            MicPre pre;
            pre.prepare (rate);
            pre.setParameters (type, 1, drive, 0.3f);
            const auto out = render (pre, signal);
            for (size_t i = 0; i < out.size(); ++i)
                ASSERT_EQ (out[i], signal[i]) << "type " << type << " drive " << drive;
        }
}

// Drive glides: a drive set to 0 fades the colouring out over the glide and
// then passes the block untouched, one set from 0 fades it in, and a change of
// drive or mix between blocks moves the colouring without a step. What the
// stage adds (output less input) must never move between two samples by more
// than it does while the settings hold.
TEST (MicPre, DriveAndMixGlideWithoutSteps)
{
    const auto glide = (int) (MicPre::glideSeconds * rate);
    const auto signal = dsptest::sine (220.0, rate, 24 * blockSize, 0.5f);

    for (const auto type : { MicPre::typeTube, MicPre::typeTransformer, MicPre::typeSolidState })
    {
        MicPre pre;
        pre.prepare (rate);
        // Full drive and mix for blocks 0 to 3; block 4 sets drive 0, block 10 drive 0.8, and
        // block 16 drive 0.3 with mix 0.2.
        pre.setParameters (type, 1, 1.0f, 1.0f);

        std::vector<float> added;
        juce::AudioBuffer<float> buffer (2, blockSize);
        for (int block = 0; block < 24; ++block)
        {
            if (block == 4) pre.setParameters (type, 1, 0.0f, 1.0f);
            if (block == 10) pre.setParameters (type, 1, 0.8f, 1.0f);
            if (block == 16) pre.setParameters (type, 1, 0.3f, 0.2f);
            dsptest::fill (buffer, signal, block * blockSize);
            pre.process (buffer);
            for (int i = 0; i < blockSize; ++i)
                added.push_back (buffer.getSample (0, i) - signal[(size_t) (block * blockSize + i)]);
        }

        // Largest change of the added signal between neighbouring samples in [from, to); starting
        // at 1 keeps i - 1 in range.
        const auto largestStep = [&added] (int from, int to)
        {
            float largest = 0.0f;
            for (int i = std::max (1, from); i < to; ++i)
                largest = std::max (largest, std::abs (added[(size_t) i] - added[(size_t) (i - 1)]));
            return largest;
        };

        // Blocks 2 and 3 run at settled full drive and give the step size the stage shows with
        // nothing changing; every later step, through all three changes, must stay within 120 % of
        // it.
        const auto held = largestStep (2 * blockSize, 4 * blockSize);
        EXPECT_LE (largestStep (4 * blockSize, 24 * blockSize), 1.2f * held) << type;

        // Once the glide to drive 0 has run its course, and up to block 10, the output must equal
        // the input exactly.
        for (int i = 4 * blockSize + glide; i < 10 * blockSize; ++i)
            ASSERT_EQ (added[(size_t) i], 0.0f) << type << " untouched once the drive has reached 0, sample " << i;
    }
}

TEST (MicPre, MixControlsEqualPowerBlend)
{
    const auto signal = dsptest::vowel (170.0, 8000.0, rate, 8 * blockSize, 0.7f);

    for (const auto type : { 0, 1, 2 })
    {
        MicPre dryOnly, wetOnly, half;
        for (auto* p : { &dryOnly, &wetOnly, &half })
            p->prepare (rate);
        // Mix 0 must return the input exactly; mix 0.5 must give about 0.7071 times the sum of the
        // fully wet output and the input, the equal-power weight on each side at half mix.
        dryOnly.setParameters (type, 1, 1.0f, 0.0f);
        wetOnly.setParameters (type, 1, 1.0f, 1.0f);
        half.setParameters (type, 1, 1.0f, 0.5f);

        const auto dry = render (dryOnly, signal);
        const auto wet = render (wetOnly, signal);
        const auto mixed = render (half, signal);

        bool coloured = false;
        for (size_t i = 0; i < signal.size(); ++i)
        {
            ASSERT_EQ (dry[i], signal[i]);
            ASSERT_NEAR (mixed[i], 0.70710678f * (wet[i] + signal[i]), 1.0e-5f);
            // Guards against a model that leaves the signal unchanged, which would make the blend
            // check pass trivially.
            coloured = coloured || std::abs (wet[i] - signal[i]) > 1.0e-3f;
        }
        EXPECT_TRUE (coloured) << type;
    }
}

TEST (MicPre, HarmonicsGrowWithDriveForEveryModel)
{
    for (const auto type : { (int) MicPre::typeTube, (int) MicPre::typeTransformer, (int) MicPre::typeSolidState })
        for (const auto mode : { 0, 1, 2 })
        {
            // Starts at 0, so at drive 0.1 the check asks only for some distortion; each later
            // drive must then add more than 10 %.
            double previous = 0.0;
            for (const auto drive : { 0.1f, 0.3f, 0.6f, 1.0f })
            {
                const auto distortion = thdAt (type, mode, drive);
                EXPECT_GT (distortion, previous * 1.1) << "type " << type << " mode " << mode << " drive " << drive;
                previous = distortion;
            }
            // 0.005 is 0.5 % THD.
            EXPECT_GT (previous, 0.005) << "type " << type << " mode " << mode; // clearly audible at full drive
        }
}

TEST (MicPre, UnknownTypeAndModeActAsTransformerAndFull)
{
    const auto signal = dsptest::vowel (170.0, 8000.0, rate, 4 * blockSize, 0.7f);
    MicPre known, unknown;
    known.prepare (rate);
    unknown.prepare (rate);
    known.setParameters (MicPre::typeTransformer, MicPre::voicingFull, 0.7f, 1.0f);
    // Type 7 and mode -3 are out of range, and the output must match the transformer model with
    // full voicing sample for sample.
    unknown.setParameters (7, -3, 0.7f, 1.0f);
    EXPECT_EQ (render (known, signal), render (unknown, signal));
}

TEST (MicPre, BlockSizeAndChannelCountChangeNothing)
{
    // The shaper works in chunks; splitting the audio differently, or running
    // one channel instead of two, must not change a single sample.
    const auto signal = dsptest::vowel (150.0, 9000.0, rate, 2000, 0.8f);
    // Runs the 2000 samples in chunks of block, the last chunk cut to what is left; setSize with
    // avoidReallocating set reuses the buffer for that short chunk. Only channel 0 is returned.
    const auto run = [&signal] (int type, int mode, int channels, int block)
    {
        MicPre pre;
        pre.prepare (rate);
        pre.setParameters (type, mode, 0.8f, 0.7f);
        std::vector<float> left;
        juce::AudioBuffer<float> buffer (channels, block);
        for (int offset = 0; offset < (int) signal.size(); offset += block)
        {
            const auto length = std::min (block, (int) signal.size() - offset);
            buffer.setSize (channels, length, false, false, true);
            dsptest::fill (buffer, signal, offset);
            pre.process (buffer);
            left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + length);
        }
        return left;
    };

    for (const auto type : { MicPre::typeTube, MicPre::typeTransformer, MicPre::typeSolidState })
    {
        for (const auto mode : { MicPre::voicingLow, MicPre::voicingFull, MicPre::voicingHigh })
        {
            // Stereo at 512 is the reference; mono, one-sample blocks and 45-sample blocks (44
            // full ones and a final 20) must all match it exactly.
            const auto reference = run (type, mode, 2, 512);
            EXPECT_EQ (run (type, mode, 1, 512), reference) << type << " " << mode;
            EXPECT_EQ (run (type, mode, 2, 1), reference) << type << " " << mode;
            EXPECT_EQ (run (type, mode, 2, 45), reference) << type << " " << mode;
        }
    }
}

TEST (MicPre, NoiseIsBoundedVanishesWithSignalAndRepeatsAfterPrepare)
{
    const auto signal = dsptest::vowel (170.0, 8000.0, rate, 20 * blockSize, 0.7f);

    for (const auto type : { 0, 1, 2 })
    {
        const auto drive = 0.8f;
        // Noise bound per channel, scaling with drive squared: at drive 0.8 it is 2.56e-6 for
        // solid state and 5.12e-6 for the other models.
        const auto bound = (type == MicPre::typeSolidState ? 4.0e-6f : 8.0e-6f) * drive * drive;

        // Both channels carry the same input; only their noise seeds differ.
        MicPre pre;
        pre.prepare (rate);
        pre.setParameters (type, 1, drive, 1.0f);
        const auto left = render (pre, signal, 0);
        // The test relies on prepare() restoring the starting state while keeping the settings, so
        // channel 1 sees the same history that channel 0 did.
        pre.prepare (rate);
        const auto right = render (pre, signal, 1);

        float largest = 0.0f;
        for (size_t i = 0; i < left.size(); ++i)
            largest = std::max (largest, std::abs (left[i] - right[i]));
        EXPECT_GT (largest, 0.0f) << type;
        // Both channels got the same input, so their difference is noise alone: it must be
        // non-zero and at most the sum of two per-channel bounds, with 0.1 % slack.
        EXPECT_LE (largest, 2.0f * bound * 1.001f) << type;

        // A second run from prepare repeats the first exactly.
        pre.prepare (rate);
        // A second run from prepare() must reproduce channel 0 bit for bit, noise included.
        EXPECT_EQ (render (pre, signal, 0), left) << type;

        // Silence: the shapers' bias leaves a DC step that the DC blocker
        // removes; as the output dies away, so does the noise riding on it.
        pre.prepare (rate);
        // Four seconds is 400 whole blocks; the check covers the last half second, where the
        // output must have died below 1e-6.
        const std::vector<float> silence ((size_t) (4 * rate), 0.0f);
        const auto silentLeft = render (pre, silence, 0);
        pre.prepare (rate);
        const auto silentRight = render (pre, silence, 1);
        for (auto i = silentLeft.size() - (size_t) (rate / 2); i < silentLeft.size(); ++i)
        {
            ASSERT_LT (std::abs (silentLeft[i]), 1.0e-6f) << type;
            // In this window the output is below 1e-6, so the allowed channel difference is 8 ×
            // bound × |output|, plus a 1e-12 floor for exact zeros.
            ASSERT_LE (std::abs (silentLeft[i] - silentRight[i]),
                       2.0f * bound * std::min (1.0f, 4.0f * std::abs (silentLeft[i])) + 1.0e-12f)
                << type;
        }
    }
}

TEST (MicPre, OnlyFirstTwoChannelsAreColouredAndScopesGetTheBlock)
{
    MicPre pre;
    pre.prepare (rate);
    pre.setParameters (0, 1, 1.0f, 1.0f);

    const auto signal = dsptest::sine (300.0, rate, blockSize, 0.5f);
    // Three channels: only channels 0 and 1 are coloured, and channel 2 must come back untouched.
    juce::AudioBuffer<float> buffer (3, blockSize);
    dsptest::fill (buffer, signal);

    auto before = std::make_unique<ScopeFifo>();
    auto after = std::make_unique<ScopeFifo>();
    pre.pushInputScope (buffer); // no FIFOs yet: nothing happens
    pre.setScopeFifos (before.get(), after.get());
    pre.pushInputScope (buffer);
    pre.process (buffer);
    pre.pushOutputScope (buffer);

    // Each FIFO holds exactly one block, pushed after the FIFOs were set.
    EXPECT_EQ (before->getNumReady(), blockSize);
    EXPECT_EQ (after->getNumReady(), blockSize);
    EXPECT_NE (buffer.getSample (0, 100), signal[100]);
    EXPECT_NE (buffer.getSample (1, 100), signal[100]);
    for (int i = 0; i < blockSize; ++i)
        ASSERT_EQ (buffer.getSample (2, i), signal[(size_t) i]);

    // A zero-length buffer and a one-channel, one-sample buffer must both process, the latter
    // leaving a finite sample.
    juce::AudioBuffer<float> empty (2, 0);
    pre.process (empty);
    juce::AudioBuffer<float> one (1, 1);
    one.setSample (0, 0, 0.5f);
    pre.process (one);
    EXPECT_TRUE (std::isfinite (one.getSample (0, 0)));
}
} // namespace micpretest
