#include "dsp/dynamics/DeEsser.h"
#include "dsp/core/BiquadCascade.h"

#include "dsp/DspTestSignals.h"

#include <gtest/gtest.h>

namespace deessertest
{
namespace
{
constexpr int blockSize = 256;

struct DeEsserRig
{
    DeEsserRig (double rate, bool live, float amount, int channels = 2)
        : sampleRate (rate)
    {
        deEsser.prepare ({ rate, (juce::uint32) blockSize, (juce::uint32) channels });
        deEsser.setLiveMode (live);
        deEsser.setActive (true);
        setAmount (amount);

        // Let the smoothers reach their targets on silence (no detection, no
        // change to the zeroed filters and delay).
        run (std::vector<float> ((size_t) (0.1 * rate), 0.0f), channels);
    }

    void setAmount (float amount)
    {
        deEsser.setAmount (amount);
        deEsser.setFrequency (6500.0f);
        deEsser.setWidth (0.62f);
        deEsser.setSensitivity (0.5f);
        deEsser.setReleaseMs (90.0f);
    }

    // Runs the whole signal through in blocks and returns channel 0.
    std::vector<float> run (const std::vector<float>& signal, int channels = 2)
    {
        std::vector<float> out;
        juce::AudioBuffer<float> buffer (channels, blockSize);
        for (int offset = 0; offset + blockSize <= (int) signal.size(); offset += blockSize)
        {
            dsptest::fill (buffer, signal, offset);
            juce::dsp::AudioBlock<float> block (buffer);
            deEsser.process (block);
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
        }
        return out;
    }

    double sampleRate;
    DeEsser deEsser;
};

// Linkwitz-Riley (two cascaded Butterworth) magnitudes at f for a crossover c,
// with the bilinear warping the filters use. Both outputs are in phase.
std::pair<double, double> crossoverMagnitudes (double f, double c, double rate)
{
    const auto r = std::tan (juce::MathConstants<double>::pi * f / rate)
                   / std::tan (juce::MathConstants<double>::pi * c / rate);
    const auto r4 = r * r * r * r;
    return { r4 / (1.0 + r4), 1.0 / (1.0 + r4) };
}
} // namespace

TEST (DeEsser, CutsSibilantBurstByTheFloorOfItsAmount)
{
    constexpr double rate = 48000.0;
    const auto burst = dsptest::sine (6500.0, rate, (int) (0.5 * rate), 0.3f);

    DeEsserRig reference (rate, false, 0.0f);
    const auto untouched = reference.run (burst);
    const auto window = (int) (0.2 * rate);
    const auto start = (int) untouched.size() - window;
    const auto referenceRms = dsptest::rms (untouched.data() + start, window);

    for (const auto amount : { 0.25f, 0.5f, 1.0f })
    {
        DeEsserRig rig (rate, false, amount);
        const auto out = rig.run (burst);

        // Strong sibilance sits at the floor -20 x amount dB; only the high band
        // is cut, so the low band's share of the tone stays.
        const auto floorGain = std::pow (10.0, -20.0 * amount / 20.0);
        const auto [high, low] = crossoverMagnitudes (6500.0, 0.65 * 6500.0, rate);
        const auto expectedDb = 20.0 * std::log10 (floorGain * high + low);
        const auto measuredDb = 20.0 * std::log10 (dsptest::rms (out.data() + start, window) / referenceRms);

        EXPECT_NEAR (measuredDb, expectedDb, 0.3) << "amount " << amount;
        EXPECT_NEAR (rig.deEsser.getReductionOut(), -20.0f * amount, 0.3f) << "amount " << amount;
        EXPECT_GT (rig.deEsser.getDetectorOut(), 0.5f);
    }
}

TEST (DeEsser, LeavesVowelBelowTheSplitUntouched)
{
    constexpr double rate = 48000.0;
    auto voice = dsptest::vowel (140.0, 1500.0, rate, (int) rate, 0.8f);
    const auto onset = (int) (0.02 * rate); // a voiced onset, not a click
    for (int i = 0; i < onset; ++i)
        voice[(size_t) i] *= 0.5f - 0.5f * (float) std::cos (juce::MathConstants<double>::pi * i / onset);

    DeEsserRig reference (rate, false, 0.0f);
    DeEsserRig full (rate, false, 1.0f);
    full.deEsser.setSensitivity (1.0f);

    const auto a = reference.run (voice);
    const auto b = full.run (voice);

    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_NEAR (a[i], b[i], 1.0e-6f) << i;

    EXPECT_GT (full.deEsser.getReductionOut(), -0.01f);

    // The crossover sums flat: the level below the split is kept. The rig
    // renders whole blocks only, so the output may be shorter than the voice.
    const auto tail = (int) rate / 2;
    const auto tailLength = (int) b.size() - tail;
    EXPECT_NEAR (dsptest::rms (b.data() + tail, tailLength), dsptest::rms (voice.data() + tail, tailLength), 0.01f * 0.8f);
}

TEST (DeEsser, PostDelaysByLookAheadAndLiveDoesNot)
{
    for (const auto rate : { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        const auto expectedDelay = std::max (1, (int) (0.002 * rate));
        const auto signal = dsptest::vowel (200.0, 9000.0, rate, 16 * blockSize, 0.5f);

        DeEsserRig live (rate, true, 0.0f);
        DeEsserRig post (rate, false, 0.0f);
        EXPECT_EQ (live.deEsser.getLookAheadInUse(), 0);
        EXPECT_EQ (post.deEsser.getLookAheadInUse(), expectedDelay) << rate;

        const auto l = live.run (signal);
        const auto p = post.run (signal);

        for (size_t i = 0; i < (size_t) expectedDelay; ++i)
            ASSERT_EQ (p[i], 0.0f);
        for (size_t i = (size_t) expectedDelay; i < p.size(); ++i)
            ASSERT_NEAR (p[i], l[i - (size_t) expectedDelay], 1.0e-6f) << rate << " at " << i;
    }
}

TEST (DeEsser, DeltaIsWhatTheStageRemoves)
{
    constexpr double rate = 48000.0;
    auto signal = dsptest::vowel (160.0, 1800.0, rate, (int) rate, 0.4f);
    const auto hiss = dsptest::sine (7000.0, rate, (int) rate, 0.25f);
    for (size_t i = (size_t) (0.3 * rate); i < (size_t) (0.6 * rate); ++i)
        signal[i] += hiss[i];

    // Amount 0: the delta is silent.
    DeEsserRig silent (rate, false, 0.0f);
    silent.deEsser.setDelta (true);
    for (const auto v : silent.run (signal))
        ASSERT_EQ (v, 0.0f);

    // Otherwise processed + delta = the untouched (crossover-summed) signal.
    DeEsserRig reference (rate, false, 0.0f);
    DeEsserRig processed (rate, false, 0.8f);
    DeEsserRig delta (rate, false, 0.8f);
    delta.deEsser.setDelta (true);
    EXPECT_TRUE (delta.deEsser.isDeltaOn());

    const auto r = reference.run (signal);
    const auto p = processed.run (signal);
    const auto d = delta.run (signal);

    double deltaEnergy = 0.0;
    for (size_t i = 0; i < r.size(); ++i)
    {
        ASSERT_NEAR (p[i] + d[i], r[i], 1.0e-5f) << i;
        deltaEnergy += (double) d[i] * d[i];
    }
    EXPECT_GT (deltaEnergy, 1.0);
}

TEST (DeEsser, InactiveOrOversizedBlocksPassUntouched)
{
    DeEsser deEsser;
    deEsser.prepare ({ 48000.0, (juce::uint32) blockSize, 2 });
    deEsser.setAmount (1.0f);

    const auto signal = dsptest::sine (6500.0, 48000.0, 2 * blockSize, 0.5f);
    juce::AudioBuffer<float> buffer (2, blockSize);
    dsptest::fill (buffer, signal);
    deEsser.process (juce::dsp::AudioBlock<float> (buffer));
    EXPECT_EQ (buffer.getSample (1, 17), signal[17]);
    EXPECT_EQ (deEsser.getReductionOut(), 0.0f);

    deEsser.setActive (true);
    juce::AudioBuffer<float> longBuffer (2, 2 * blockSize);
    dsptest::fill (longBuffer, signal);
    deEsser.process (juce::dsp::AudioBlock<float> (longBuffer));
    EXPECT_EQ (longBuffer.getSample (0, 300), signal[300]);

    juce::AudioBuffer<float> empty (2, 0);
    deEsser.process (juce::dsp::AudioBlock<float> (empty));
}

// The de-esser runs its crossover branches and band-passes as lanes of one
// section: every lane computes exactly what a float section with the same
// design does.
TEST (DeEsser, LaneSectionsMatchFloatSectionsExactly)
{
    namespace design = dspcore::biquadDesign;
    struct LaneCase
    {
        const char* shape;
        dspcore::BiquadCoefficients coefficients;
    };
    const LaneCase cases[] = {
        { "high-pass", design::highPass (48000.0, 4225.0, 0.7071068) },
        { "low-pass", design::lowPass (96000.0, 1500.0, 0.7071068) },
        { "band-pass", design::bandPass (44100.0, 6500.0, 2.59) },
        { "band-pass near Nyquist", design::bandPass (22050.0, 9922.5, 0.5) },
    };

    juce::Random random (3);
    for (const auto& c : cases)
    {
        dspcore::BiquadSection<dspcore::Float4> lanes;
        std::array<dspcore::BiquadSection<float>, 4> filters;
        for (int lane = 0; lane < 4; ++lane)
        {
            lanes.setLaneCoefficients (lane, c.coefficients);
            filters[(size_t) lane].setCoefficients (c.coefficients);
        }

        for (int i = 0; i < 200; ++i)
        {
            const float x[4] { random.nextFloat() - 0.5f, random.nextFloat() - 0.5f, random.nextFloat() - 0.5f,
                               random.nextFloat() - 0.5f };
            const auto y = lanes.processSample ({ x[0], x[1], x[2], x[3] });
            for (int lane = 0; lane < 4; ++lane)
                ASSERT_EQ (y.get (lane), filters[(size_t) lane].processSample (x[lane]))
                    << c.shape << ", lane " << lane << ", sample " << i;
        }
    }
}

// Channels are processed in pairs: with the same signal on every channel, a
// mono, stereo and three-channel de-esser give every channel the same output.
TEST (DeEsser, EveryChannelCountGivesTheSameOutputPerChannel)
{
    std::vector<float> signal = dsptest::vowel (160.0, 4000.0, 48000.0, 4 * 4800, 0.3f);
    juce::Random random (5);
    for (size_t i = 0; i < signal.size(); ++i)
        if ((i / 2400) % 2 == 1)
            signal[i] += 0.3f * (random.nextFloat() - 0.5f); // sibilant bursts

    std::vector<std::vector<float>> outputs;
    for (const auto channels : { 2, 1, 3 })
    {
        DeEsserRig rig (48000.0, false, 0.8f, channels);
        juce::AudioBuffer<float> buffer (channels, blockSize);
        std::vector<float> out;
        float deepest = 0.0f;
        for (int offset = 0; offset + blockSize <= (int) signal.size(); offset += blockSize)
        {
            dsptest::fill (buffer, signal, offset);
            rig.deEsser.process (juce::dsp::AudioBlock<float> (buffer));
            deepest = std::min (deepest, rig.deEsser.getReductionOut());
            for (int ch = 1; ch < channels; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    ASSERT_EQ (buffer.getSample (ch, i), buffer.getSample (0, i)) << channels << " channels";
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
        }
        EXPECT_LT (deepest, -1.0f) << channels << " channels"; // it did cut
        outputs.push_back (std::move (out));
    }

    EXPECT_EQ (outputs[1], outputs[0]);
    EXPECT_EQ (outputs[2], outputs[0]);
}

TEST (DeEsser, SplitIsLimitedByTheRate)
{
    const std::tuple<double, float, float> cases[] = {
        { 22050.0, 12000.0f, 9922.5f }, // 0.45 x rate
        { 48000.0, 12000.0f, 12000.0f },
        { 48000.0, 500.0f, 2000.0f },   // the target clamps to 2 kHz
    };

    for (const auto& [rate, split, expected] : cases)
    {
        DeEsserRig rig (rate, false, 0.5f);
        rig.deEsser.setFrequency (split);
        rig.run (dsptest::sine (1000.0, rate, (int) (0.1 * rate), 0.2f));
        EXPECT_FLOAT_EQ (rig.deEsser.getSplitOut(), expected) << rate << " " << split;
    }
}
// The frequency glides inside a block: a change lands in the block it is set
// (the glide is shorter than this block), and a tone through the crossover
// moves on without a step while the filters follow. Its largest second
// difference may grow a little where the crossover's phase starts and stops
// moving (a glide's corners), not by the many times a step in it brings.
TEST (DeEsser, FrequencyGlidesWithinTheBlockWithoutSteps)
{
    constexpr double rate = 48000.0;
    constexpr int block = 2048;
    DeEsser deEsser;
    deEsser.prepare ({ rate, (juce::uint32) block, 2 });
    deEsser.setLiveMode (false);
    deEsser.setActive (true);
    deEsser.setAmount (0.5f);
    deEsser.setFrequency (2000.0f);

    const auto signal = dsptest::sine (220.0, rate, 12 * block, 0.5f);
    juce::AudioBuffer<float> buffer (2, block);
    juce::AudioBuffer<float> out (1, 12 * block);
    for (int b = 0; b < 12; ++b)
    {
        if (b == 4)
            deEsser.setFrequency (12000.0f);
        if (b == 8)
            deEsser.setFrequency (2000.0f);
        dsptest::fill (buffer, signal, b * block);
        juce::dsp::AudioBlock<float> audio (buffer);
        deEsser.process (audio);
        out.copyFrom (0, b * block, buffer, 0, 0, block);
        if (b == 4)
        {
            EXPECT_FLOAT_EQ (deEsser.getSplitOut(), 12000.0f) << "in the block it was set";
        }
    }

    const auto held = dsptest::largestBend (out, 2 * block + 2, 4 * block);
    EXPECT_LE (dsptest::largestBend (out, 4 * block + 2, 12 * block), 2.0f * held);
}
} // namespace deessertest
