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

// The sub alone needs no shifting, yet the output is late by the vocoder
// latency like any other character output: silent until then (once the
// stage's enable ramp has let go of the input), and then the voice that late
// with the sub added.
TEST (Character, SubAloneAddsAnOctaveDownToTheLateVoice)
{
    auto core = characterCore (2);
    core->character.sub = 0.5f;
    const auto input = voice (2, 1.0);
    auto output = input;
    run (*core, output);

    EXPECT_LT (output.getMagnitude (6000, vocoderLatency - 6000), 1.0e-3f);
    EXPECT_EQ (dsptest::bestCorrelatedLag (output, input, 24000, 48000, vocoderLatency - 100, vocoderLatency + 100), vocoderLatency);

    // Matched loudness aside, the output is the late input plus a sub.
    juce::AudioBuffer<float> difference (1, output.getNumSamples());
    float largest = 0.0f;
    for (int i = vocoderLatency; i < output.getNumSamples(); ++i)
    {
        difference.setSample (0, i, output.getSample (0, i) - input.getSample (0, i - vocoderLatency));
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

// Mix turned to 0 on the full path: while the mix glides down, and on once
// the shifting path has stopped, what is heard is the dry signal delayed by
// exactly the vocoder latency.
TEST (Character, MixZeroOnTheFullPathLeavesTheDryDelayedByTheVocoderLatency)
{
    auto core = characterCore (1);
    core->character.pitch = -12.0f;
    juce::Random random (5);
    juce::AudioBuffer<float> input (1, 48000);
    for (int i = 0; i < input.getNumSamples(); ++i)
        input.setSample (0, i, 0.3f * (random.nextFloat() - 0.5f));
    auto output = input;
    juce::AudioBuffer<float> first (output.getArrayOfWritePointers(), 1, 0, 12288);
    run (*core, first);
    core->character.mix = 0.0f;
    juce::AudioBuffer<float> second (output.getArrayOfWritePointers(), 1, 12288, 48000 - 12288);
    run (*core, second);

    // 6000 samples into the glide the wet share is below 5 %; 12000 samples
    // in, the mix is below 0.001 and the shifting path stops.
    for (const auto from : { 12288 + 6000, 12288 + 12000 + 2400 })
    {
        const auto to = from + 11712;
        EXPECT_GT (dsptest::correlationAt (output, input, vocoderLatency, from, to), 0.98) << from;
        EXPECT_LT (std::abs (dsptest::correlationAt (output, input, vocoderLatency - 1, from, to)), 0.1) << from;
        EXPECT_LT (std::abs (dsptest::correlationAt (output, input, vocoderLatency + 1, from, to)), 0.1) << from;
    }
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

namespace
{
struct KnobMove
{
    const char* name;
    float EffectsCore::Character::*knob;
    float value;      // the knob's working value, from 0 and back
    float pitch;      // held through the move
    int channels;
};
} // namespace

// Each knob that starts or stops the shifting path, moved from 0 to a working
// value for a second and back, in blocks of uneven length: before and after
// the move the output is the input exactly the vocoder latency late, as it
// is reported, and nothing clicks on the way (the shifting path starts from
// silence behind the late dry voice and crossfades out against it).
TEST (Character, KnobsLeavingAndReachingZeroKeepTheOutputLate)
{
    constexpr int second = (int) rate;
    const KnobMove moves[] {
        { "mix, with a pitch set", &EffectsCore::Character::mix, 1.0f, -5.0f, 2 },
        { "pitch", &EffectsCore::Character::pitch, -5.0f, 0.0f, 1 },
        { "shift", &EffectsCore::Character::shift, 0.5f, 0.0f, 2 },
        { "drive", &EffectsCore::Character::drive, 0.5f, 0.0f, 1 },
        { "Monster", &EffectsCore::Character::monster, 0.6f, 0.0f, 2 },
    };

    for (const auto& move : moves)
    {
        auto core = characterCore (move.channels);
        core->character.pitch = move.pitch;
        core->character.*move.knob = 0.0f;
        core->character.smoothedMix = core->character.mix;

        // A low tone (155 Hz and its octave) puts nothing near 2 kHz, and the
        // vocoder latency is no whole number of its periods.
        juce::AudioBuffer<float> input (move.channels, 3 * second);
        dsptest::fill (input, dsptest::vowel (155.0, 400.0, rate, input.getNumSamples(), 0.4f));
        auto output = input;
        juce::Random random (11);
        for (int start = 0; start < output.getNumSamples();)
        {
            core->character.*move.knob = start >= second && start < 2 * second ? move.value : 0.0f;
            const auto n = std::min (1 + random.nextInt (maxBlock), output.getNumSamples() - start);
            juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), move.channels, start, n);
            core->process (view);
            start += n;
        }

        for (const int from : { second / 2, 2 * second + second / 2 })
        {
            const auto to = from + second / 2;
            EXPECT_EQ (dsptest::bestCorrelatedLag (output, input, from, to, vocoderLatency - 100, vocoderLatency + 100), vocoderLatency)
                << move.name << " from " << from;
            EXPECT_GT (dsptest::correlationAt (output, input, vocoderLatency, from, to), 0.999) << move.name << " from " << from;
        }
        // Nothing but the late dry voice sounds until the restarted shifting
        // path gives its wet voice (after its warm-up, 0.24 s); the wet voice
        // then leaves against the late dry voice without adding above 2 kHz
        // more than it puts there itself.
        for (int ch = 0; ch < move.channels; ++ch)
        {
            const auto wet = dsptest::peakAboveDb (output, ch, second + second / 2, 2 * second, rate, 2000.0);
            EXPECT_LT (dsptest::peakAboveDb (output, ch, second - second / 20, second + second / 5, rate, 2000.0), -60.0) << move.name;
            EXPECT_LT (dsptest::peakAboveDb (output, ch, 2 * second - second / 20, 3 * second, rate, 2000.0), std::max (wet, -60.0) + 6.0)
                << move.name;
        }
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
