#include "effects/EffectsCore.h"

#include "dsp/DspTestSignals.h"

#include <gtest/gtest.h>

#include <cmath>

namespace effectsharmonytest
{
// The harmony's interval choice, driven directly with a pitch context.

namespace
{
struct IntervalCase
{
    const char* name;
    float sungMidi;
    int voice;
    int key, scale;
    bool keyValid, scaleAware;
    float confidence;
    float semitones;
};
} // namespace

TEST (EffectsHarmony, IntervalLandsOnTheScaleNoteOrFallsBackToTheFixedOne)
{
    const IntervalCase cases[] {
        { "E a little sharp in C major, 3rd Up lands on G", 64.3f, 4, 0, 0, true, true, 0.9f, 2.7f },
        { "E a little sharp in C major, 5th Down lands on A", 64.3f, 2, 0, 0, true, true, 0.9f, -7.3f },
        { "A flat in G major, 3rd Down lands on F sharp", 68.8f, 3, 7, 0, true, true, 0.9f, -2.8f },
        { "C in A minor, 5th Up lands on G", 72.0f, 5, 9, 1, true, true, 0.9f, 7.0f },
        { "Oct Up is fixed even in key", 64.3f, 6, 0, 0, true, true, 0.9f, 12.0f },
        { "Oct Down is fixed even in key", 64.3f, 1, 0, 0, true, true, 0.9f, -12.0f },
        { "weak pitch: fixed, the third from Minor", 64.3f, 4, 0, 1, true, true, 0.1f, 3.0f },
        { "no valid key: fixed, the third from Min Penta", 64.3f, 4, 0, 9, false, true, 0.9f, 5.0f },
        { "IN KEY off: a major third", 64.3f, 3, 0, 1, true, false, 0.9f, -4.0f },
        { "Chromatic: a major third", 64.3f, 4, 0, 10, true, true, 0.9f, 4.0f },
        { "Off", 64.3f, 0, 0, 0, true, true, 0.9f, 0.0f },
        { "Double", 64.3f, 7, 0, 0, true, true, 0.9f, 0.0f },
    };

    for (const auto& c : cases)
    {
        EffectsCore core;
        core.detectedPitchHz = 440.0f * std::exp2 ((c.sungMidi - 69.0f) / 12.0f);
        core.pitchConfidence = c.confidence;
        core.key = c.key;
        core.scale = c.scale;
        core.keyValid = c.keyValid;
        core.harmony.scaleAware = c.scaleAware;
        EXPECT_NEAR (core.harmonyInterval (c.voice), c.semitones, 1.0e-3f) << c.name;
    }
}

namespace
{
struct OnsetCase
{
    const char* name;
    int voices[3];
    int channels;
    bool live;
    bool delayed;  // the lead comes the shifters' latency late
};
} // namespace

// Where the lead starts in the output, at uneven block sizes in mono and
// stereo: late by the shifters' latency exactly while a voice is shifted
// (voice levels at 0, so only the lead sounds), on time with Double voices
// only and on the LIVE chain.
TEST (EffectsHarmony, LeadIsDelayedOnlyWhileAVoiceIsShifted)
{
    constexpr double rate = 44100.0;
    constexpr int maxBlock = 300, toneAt = 5000;
    const OnsetCase cases[] {
        { "mono, Oct Up", { 6, 0, 0 }, 1, false, true },
        { "stereo, 5th Down beside Doubles", { 7, 2, 7 }, 2, false, true },
        { "mono, Doubles only", { 7, 0, 7 }, 1, false, false },
        { "stereo, Doubles only", { 0, 7, 0 }, 2, false, false },
        { "stereo, LIVE chain", { 6, 6, 6 }, 2, true, false },
    };

    for (const auto& c : cases)
    {
        EffectsCore core;
        core.on = true;
        core.liveChain = c.live;
        core.harmony.on = true;
        for (int i = 0; i < 3; ++i)
        {
            core.harmony.voices[i] = c.voices[i];
            core.harmony.levels[i] = c.voices[i] == 7 ? 1.0f : 0.0f;
        }
        core.prepare ({ rate, (juce::uint32) maxBlock, (juce::uint32) c.channels });

        juce::AudioBuffer<float> signal (c.channels, 20000);
        signal.clear();
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = toneAt; i < signal.getNumSamples(); ++i)
                signal.setSample (ch, i, 0.3f * (float) std::cos (6.283185307 * 200.0 * (i - toneAt) / rate));

        juce::Random random (5);
        for (int start = 0; start < signal.getNumSamples();)
        {
            const auto n = std::min (1 + random.nextInt (maxBlock), signal.getNumSamples() - start);
            juce::AudioBuffer<float> view (signal.getArrayOfWritePointers(), c.channels, start, n);
            core.process (view);
            start += n;
        }

        const auto expected = toneAt + (c.delayed ? 2940 : 0);
        for (int ch = 0; ch < c.channels; ++ch)
        {
            int first = 0;
            while (first < signal.getNumSamples() && std::abs (signal.getSample (ch, first)) < 1.0e-3f)
                ++first;
            EXPECT_EQ (first, expected) << c.name << ", channel " << ch;
        }
    }
}

namespace
{
// The largest difference between the output and the input lag samples earlier, over [from, to).
float largestMismatch (const juce::AudioBuffer<float>& output, const juce::AudioBuffer<float>& input, int lag, int from, int to)
{
    float largest = 0.0f;
    for (int ch = 0; ch < output.getNumChannels(); ++ch)
        for (int i = from; i < to; ++i)
            largest = std::max (largest, std::abs (output.getSample (ch, i) - input.getSample (ch, i - lag)));
    return largest;
}
} // namespace

// Voices at level 0, so only the lead sounds: the mix leaving 0 moves the lead
// to the shifters' latency and the mix back at 0 returns it on time, each by
// a crossfade of the two alignments instead of a jump in time, in mono and
// stereo, at a small and a large block.
TEST (EffectsHarmony, LeadCrossfadesWhenTheMixSwitchesTheVoicesInAndOut)
{
    constexpr double rate = 48000.0;
    constexpr int second = 48000;
    for (const int channels : { 1, 2 })
        for (const int block : { 64, 1024 })
        {
            EffectsCore core;
            core.on = true;
            core.harmony.on = true;
            core.harmony.voices[0] = 6;
            core.harmony.levels[0] = 0.0f;
            core.harmony.mix = 0.0f;
            core.prepare ({ rate, (juce::uint32) block, (juce::uint32) channels });

            juce::AudioBuffer<float> input (channels, 3 * second);
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < input.getNumSamples(); ++i)
                    input.setSample (ch, i, 0.3f * (float) std::sin (6.283185307 * 200.0 * i / rate));
            auto output = input;

            for (int start = 0; start < output.getNumSamples(); start += block)
            {
                core.harmony.mix = start >= second && start < 2 * second ? 0.5f : 0.0f;
                juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), channels, start,
                                               std::min (block, output.getNumSamples() - start));
                core.process (view);
            }

            const auto latency = core.harmonyShifterLatency;
            const auto sineBend = dsptest::largestBend (input, 2, second);
            const auto name = std::to_string (channels) + " channels, block " + std::to_string (block);
            EXPECT_LT (dsptest::largestBend (output, second / 2, 3 * second), 1.5f * sineBend) << name;
            EXPECT_LT (largestMismatch (output, input, latency, second + second / 10, 2 * second), 1.0e-3f) << name;
            EXPECT_LT (largestMismatch (output, input, 0, 2 * second + second / 10, 3 * second), 1.0e-3f) << name;
        }
}
} // namespace effectsharmonytest
