#include "effects/EffectsCore.h"

#include "dsp/DspTestSignals.h"
#include "effects/AutocorrelationPitch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace effectscharactertest
{
// The character effect inside the effects core, with the vocoder working
// inline (as in an offline render) so results are deterministic.

namespace
{
constexpr double rate = 48000.0;
constexpr int maxBlock = 512;
constexpr int vocoderLatency = 8192;

std::unique_ptr<EffectsCore> characterCore (int channels)
{
    auto core = std::make_unique<EffectsCore>();
    core->on = true;
    core->character.on = true;
    core->prepare ({ rate, (juce::uint32) maxBlock, (juce::uint32) channels });
    core->setVocoderBackgroundMode (false);
    return core;
}

// A steady harmonic voice at f0 Hz on every channel.
juce::AudioBuffer<float> voice (int channels, double seconds, double f0 = 200.0)
{
    juce::AudioBuffer<float> out (channels, (int) (seconds * rate));
    for (int i = 0; i < out.getNumSamples(); ++i)
    {
        double sum = 0.0;
        for (int h = 1; h * f0 < 4000.0; ++h)
            sum += std::sin (juce::MathConstants<double>::twoPi * h * f0 * i / rate) / h;
        for (int ch = 0; ch < channels; ++ch)
            out.setSample (ch, i, (float) (0.2 * sum));
    }
    return out;
}

void run (EffectsCore& core, juce::AudioBuffer<float>& signal)
{
    for (int start = 0; start < signal.getNumSamples(); start += maxBlock)
    {
        const auto n = std::min (maxBlock, signal.getNumSamples() - start);
        juce::AudioBuffer<float> view (signal.getArrayOfWritePointers(), signal.getNumChannels(), start, n);
        core.process (view);
    }
}

// Normalised correlation of the output over [from, to) with the input lag samples earlier.
double correlationAt (const juce::AudioBuffer<float>& output, const juce::AudioBuffer<float>& input, int lag, int from, int to)
{
    double dot = 0.0, e0 = 0.0, e1 = 0.0;
    for (int i = from; i < to; ++i)
    {
        const auto a = (double) output.getSample (0, i), b = (double) input.getSample (0, i - lag);
        dot += a * b;
        e0 += a * a;
        e1 += b * b;
    }
    return dot / std::sqrt (e0 * e1 + 1e-30);
}
} // namespace

TEST (Character, FullPathFollowsPitchFormantAndDrive)
{
    struct Case
    {
        const char* what;
        float shift, pitch, drive, body;
        bool full;
    };
    const Case cases[] = {
        { "neutral", 0.0f, 0.0f, 0.0f, 0.0f, false },
        { "pitch within 0.1", 0.0f, -0.05f, 0.0f, 0.0f, false },
        { "pitch", 0.0f, -12.0f, 0.0f, 0.0f, true },
        { "light drive", 0.0f, 0.0f, 0.02f, 0.0f, true },
        { "shift", 1.0f, 0.0f, 0.0f, 0.0f, true },
        { "body alone moves formants", 0.0f, 0.0f, 0.0f, 1.0f, true },
        { "tiny shift", 0.01f, 0.0f, 0.0f, 0.0f, false },
    };
    for (const auto& c : cases)
    {
        EffectsCore core;
        core.character.shift = c.shift;
        core.character.pitch = c.pitch;
        core.character.drive = c.drive;
        core.character.monster = c.body;
        EXPECT_EQ (core.isCharacterFullPath(), c.full) << c.what;
    }
}

// Deep downward shifts crossfade from the grain shifter to the vocoder between
// -9.1 and -9.9 semitones, gliding there in about 30 ms.
TEST (Character, PitchChoosesTheBlendOfTheShifters)
{
    struct Case
    {
        float pitch, blend;
    };
    for (const auto& c : { Case { -12.0f, 1.0f }, Case { -9.5f, 0.5f }, Case { -9.0f, 0.0f }, Case { 5.0f, 0.0f } })
    {
        auto core = characterCore (2);
        core->character.pitch = c.pitch;
        EXPECT_EQ (core->getCharacterWorldBlend(), 0.0f);
        auto signal = voice (2, 0.2);
        run (*core, signal);
        if (c.blend == 0.0f)
            EXPECT_EQ (core->getCharacterWorldBlend(), 0.0f) << c.pitch; // exactly: the vocoder is not heard at all
        else
            EXPECT_NEAR (core->getCharacterWorldBlend(), c.blend, 0.02f) << c.pitch;
    }
}

TEST (Character, SubAloneAddsAnOctaveDownWithoutDelay)
{
    auto core = characterCore (2);
    core->character.sub = 0.5f;
    const auto input = voice (2, 1.0);
    auto output = input;
    run (*core, output);

    // Matched loudness aside, the output is the input plus a sub: it is not
    // delayed, so it stays close to the input from the first sample on.
    juce::AudioBuffer<float> difference (1, output.getNumSamples());
    float largest = 0.0f;
    for (int i = 0; i < output.getNumSamples(); ++i)
    {
        difference.setSample (0, i, output.getSample (0, i) - input.getSample (0, i));
        largest = std::max (largest, std::abs (difference.getSample (0, i)));
    }
    EXPECT_LT (largest, 0.25f);
    EXPECT_NEAR (testpitch::dominantPitch (difference.getReadPointer (0, 24000), 4800, rate), 100.0, 3.0);
}

// After the blend's glide and the latency, the voice sits at the new pitch:
// from the vocoder an octave down, from the grain shifter above -9.1.
TEST (Character, PitchMovesTheVoice)
{
    struct Case
    {
        float pitch;
        double hz;
    };
    for (const auto& c : { Case { -12.0f, 100.0 }, Case { -9.0f, 200.0 * std::exp2 (-9.0 / 12.0) }, Case { 5.0f, 200.0 * std::exp2 (5.0 / 12.0) } })
    {
        auto core = characterCore (1);
        core->character.pitch = c.pitch;
        auto output = voice (1, 1.5);
        run (*core, output);
        EXPECT_EQ (core->vocoderLatency, vocoderLatency);
        EXPECT_NEAR (testpitch::dominantPitch (output.getReadPointer (0, 48000), 4800, rate), c.hz, c.hz * 0.03) << c.pitch;
    }
}

// Mix turned to 0 on the full path: while the mix glides down, what is heard
// is the dry signal delayed by exactly the vocoder latency.
TEST (Character, MixZeroOnTheFullPathLeavesTheDryDelayedByTheVocoderLatency)
{
    auto core = characterCore (1);
    core->character.pitch = -12.0f;
    juce::Random random (5);
    juce::AudioBuffer<float> input (1, 24000);
    for (int i = 0; i < input.getNumSamples(); ++i)
        input.setSample (0, i, 0.3f * (random.nextFloat() - 0.5f));
    auto output = input;
    juce::AudioBuffer<float> first (output.getArrayOfWritePointers(), 1, 0, 12288);
    run (*core, first);
    core->character.mix = 0.0f;
    juce::AudioBuffer<float> second (output.getArrayOfWritePointers(), 1, 12288, 24000 - 12288);
    run (*core, second);

    // 6000 samples into the glide the wet share is below 5 %.
    const auto correlation = [&] (int lag) {
        double dot = 0.0, e0 = 0.0, e1 = 0.0;
        for (int i = 12288 + 6000; i < 24000; ++i)
        {
            const auto a = (double) output.getSample (0, i), b = (double) input.getSample (0, i - lag);
            dot += a * b;
            e0 += a * a;
            e1 += b * b;
        }
        return dot / std::sqrt (e0 * e1 + 1e-30);
    };
    EXPECT_GT (correlation (vocoderLatency), 0.98);
    EXPECT_LT (std::abs (correlation (vocoderLatency - 1)), 0.1);
    EXPECT_LT (std::abs (correlation (vocoderLatency + 1)), 0.1);
}

TEST (Character, ReturningToTheFullPathReplaysNoOldAudio)
{
    auto core = characterCore (1);
    core->character.pitch = -12.0f;
    core->character.mix = core->character.smoothedMix = 0.5f;
    auto loud = voice (1, 0.5);
    run (*core, loud);

    // Sub only for a while on silence, then the full path again: what the dry
    // and alignment rings and the vocoder held from the loud part must not
    // come back.
    core->character.pitch = 0.0f;
    core->character.sub = 0.3f;
    juce::AudioBuffer<float> quiet (1, 24000);
    quiet.clear();
    run (*core, quiet);
    core->character.pitch = -12.0f;
    quiet.clear();
    run (*core, quiet);
    EXPECT_LT (quiet.getMagnitude (0, 0, quiet.getNumSamples()), 1e-3f);
}

// The full path's output is late by the vocoder latency. The mix leaving 0
// crossfades from the on-time voice to the late dry voice (the shifted voice
// follows once the pitch engines give it from the new audio); the mix back
// at 0 glides the shifted voice out and then crossfades to the on-time voice.
// A sine stays as smooth as itself throughout, instead of jumping in time.
TEST (Character, MixLeavingAndReachingZeroCrossfadesTheAlignment)
{
    constexpr int second = (int) rate;
    for (const int block : { 64, maxBlock })
    {
        auto core = characterCore (1);
        core->character.pitch = -5.0f;
        core->character.mix = core->character.smoothedMix = 0.0f;

        juce::AudioBuffer<float> input (1, 3 * second);
        for (int i = 0; i < input.getNumSamples(); ++i)
            input.setSample (0, i, 0.3f * (float) std::sin (juce::MathConstants<double>::twoPi * 200.0 * i / rate));
        auto output = input;
        for (int start = 0; start < output.getNumSamples(); start += block)
        {
            core->character.mix = start >= second && start < 2 * second ? 1.0f : 0.0f;
            juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), 1, start, std::min (block, output.getNumSamples() - start));
            core->process (view);
        }

        // A jump between the two alignments would bend the sine by about 0.24,
        // hundreds of times its own bend.
        const auto sineBend = dsptest::largestBend (input, 2, second);
        // Switching in: smooth, then the dry voice exactly the vocoder latency late.
        EXPECT_LT (dsptest::largestBend (output, second / 2, second + second / 5), 3.0f * sineBend) << block;
        EXPECT_GT (correlationAt (output, input, vocoderLatency, second + second / 20, second + second / 5), 0.999) << block;
        EXPECT_LT (correlationAt (output, input, vocoderLatency + 6, second + second / 20, second + second / 5), 0.99) << block;
        // Switching out once the mix has glided (35 ms) from 1 below 0.001,
        // which takes the shifted voice out first (its grains bend far more
        // than the sine): smooth from 10 ms before, then on time.
        const auto switchOut = 2 * second + (int) (0.035 * std::log (1000.0) * rate);
        EXPECT_LT (dsptest::largestBend (output, switchOut - second / 100, 3 * second), 3.0f * sineBend) << block;
        EXPECT_GT (correlationAt (output, input, 0, 2 * second + second / 2, 3 * second), 0.999) << block;
    }
}

TEST (Character, LiveChainLeavesTheVoiceUntouched)
{
    auto core = characterCore (2);
    core->liveChain = true;
    core->character.pitch = -12.0f;
    core->character.sub = 1.0f;
    const auto input = voice (2, 0.3);
    auto output = input;
    run (*core, output);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_NEAR (output.getSample (ch, i), input.getSample (ch, i), 1e-6f) << ch << " " << i;
}
} // namespace effectscharactertest
