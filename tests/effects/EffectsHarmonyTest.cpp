#include "effects/EffectsCore.h"

#include "dsp/DspTestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace effectsharmonytest
{
// The harmony inside the effects core, driven directly: its intervals with a
// pitch context, and where its lead sits in time.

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
    float mix;
    int channels;
    bool live;
    bool delayed;  // the lead comes the shifters' latency late
};
} // namespace

// Where the lead starts in the output, at uneven block sizes in mono and
// stereo: late by the shifters' latency exactly while a voice is shifted,
// whatever the mix (voice levels at 0, so only the lead sounds), on time with
// Double voices only and on the LIVE chain.
TEST (EffectsHarmony, LeadIsDelayedWhileAVoiceIsShiftedWhateverTheMix)
{
    constexpr double rate = 44100.0;
    constexpr int maxBlock = 300, toneAt = 5000;
    const OnsetCase cases[] {
        { "mono, Oct Up", { 6, 0, 0 }, 0.5f, 1, false, true },
        { "mono, Oct Up at mix 0", { 6, 0, 0 }, 0.0f, 1, false, true },
        { "stereo, 5th Down beside Doubles", { 7, 2, 7 }, 0.5f, 2, false, true },
        { "stereo, 5th Down beside Doubles at mix 0", { 7, 2, 7 }, 0.0f, 2, false, true },
        { "mono, Doubles only", { 7, 0, 7 }, 0.5f, 1, false, false },
        { "stereo, Doubles only", { 0, 7, 0 }, 0.5f, 2, false, false },
        { "stereo, LIVE chain", { 6, 6, 6 }, 0.5f, 2, true, false },
    };

    for (const auto& c : cases)
    {
        EffectsCore core;
        core.on = true;
        core.liveChain = c.live;
        core.harmony.on = true;
        core.harmony.mix = c.mix;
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
constexpr double rate = 48000.0;
constexpr int second = 48000;

// Renders the input through the core in blocks of uneven length up to
// maxBlock, calling change with each block's first sample before it.
juce::AudioBuffer<float> render (EffectsCore& core, const juce::AudioBuffer<float>& input, int maxBlock,
                                 const std::function<void (int)>& change)
{
    auto output = input;
    juce::Random random (3);
    for (int start = 0; start < output.getNumSamples();)
    {
        change (start);
        const auto n = std::min (1 + random.nextInt (maxBlock), output.getNumSamples() - start);
        juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), output.getNumChannels(), start, n);
        core.process (view);
        start += n;
    }
    return output;
}

// How late the output is over [from, to), looked for within 100 samples of
// around (less than a period of the tone away).
int lagAround (const juce::AudioBuffer<float>& output, const juce::AudioBuffer<float>& input, int from, int to, int around)
{
    return dsptest::bestCorrelatedLag (output, input, from, to, around - 100, around + 100);
}
} // namespace

// The mix leaving 0 for 0.4 and coming back, in mono and stereo, a 3rd Up
// and an Oct Up sounding (or at level 0, so that only the lead sounds): the
// lead stays late by the shifters' latency throughout, as it is reported, and
// the voices come and go without a click.
TEST (EffectsHarmony, MixLeavingAndReachingZeroKeepsTheLeadLate)
{
    for (const int channels : { 1, 2 })
        for (const float level : { 0.0f, 0.8f })
        {
            EffectsCore core;
            core.on = true;
            core.harmony.on = true;
            core.harmony.voices[0] = 4;
            core.harmony.voices[1] = 6;
            core.harmony.voices[2] = 0;
            core.harmony.levels[0] = core.harmony.levels[1] = level;
            core.prepare ({ rate, 512u, (juce::uint32) channels });

            // A low tone (155 Hz and its octave) puts nothing near 2 kHz, and
            // the shifters' latency is no whole number of its periods.
            juce::AudioBuffer<float> input (channels, 3 * second);
            dsptest::fill (input, dsptest::vowel (155.0, 400.0, rate, input.getNumSamples(), 0.4f));
            const auto output = render (core, input, 512, [&] (int start) {
                core.harmony.mix = start >= second && start < 2 * second ? 0.4f : 0.0f;
            });

            const auto name = std::to_string (channels) + " channels, level " + std::to_string (level);
            const auto latency = core.harmonyShifterLatency;
            for (const int from : { second / 2, 2 * second + second / 2 })
            {
                EXPECT_EQ (lagAround (output, input, from, from + second / 2, latency), latency) << name << " from " << from;
                EXPECT_GT (dsptest::correlationAt (output, input, latency, from, from + second / 2), 0.999) << name << " from " << from;
            }
            if (level == 0.0f)
            {
                EXPECT_GT (dsptest::correlationAt (output, input, latency, second, 2 * second), 0.999) << name;
            }

            // Voices of a low tone put little above 2 kHz, coming and going;
            // a jump of the lead in time would put some -20 dBFS there.
            for (int ch = 0; ch < channels; ++ch)
                EXPECT_LT (dsptest::peakAboveDb (output, ch, second / 2, 3 * second, rate, 2000.0), -60.0) << name;
        }
}

// Voices at level 0, so only the lead sounds: the only shifted voice switched
// Off brings the lead on time once its voice has faded out, and switched back
// makes it late again, each by a crossfade of the two alignments instead of a
// jump in time, in mono and stereo, in blocks of uneven length up to 64 or
// up to 1024 samples.
TEST (EffectsHarmony, LeadCrossfadesWhenTheVoiceChoicesStartOrStopTheShifting)
{
    for (const int channels : { 1, 2 })
        for (const int block : { 64, 1024 })
        {
            EffectsCore core;
            core.on = true;
            core.harmony.on = true;
            core.harmony.levels[0] = 0.0f;
            core.prepare ({ rate, (juce::uint32) block, (juce::uint32) channels });

            juce::AudioBuffer<float> input (channels, 3 * second);
            dsptest::fill (input, dsptest::vowel (155.0, 400.0, rate, input.getNumSamples(), 0.4f));
            const auto output = render (core, input, block, [&] (int start) {
                core.harmony.voices[0] = start >= second && start < 2 * second ? 0 : 6;
            });

            const auto latency = core.harmonyShifterLatency;
            const auto name = std::to_string (channels) + " channels, block " + std::to_string (block);
            EXPECT_LT (dsptest::largestBend (output, second / 2, 3 * second), 1.5f * dsptest::largestBend (input, 2, second)) << name;
            struct Stretch
            {
                int from, to, lag;
            };
            const Stretch stretches[] { { second / 2, second, latency },
                                        { second + second / 5, 2 * second, 0 },
                                        { 2 * second + second / 5, 3 * second, latency } };
            for (const auto& stretch : stretches)
            {
                const auto where = name + " from " + std::to_string (stretch.from);
                EXPECT_EQ (lagAround (output, input, stretch.from, stretch.to, stretch.lag), stretch.lag) << where;
                EXPECT_GT (dsptest::correlationAt (output, input, stretch.lag, stretch.from, stretch.to), 0.99) << where;
            }
        }
}
} // namespace effectsharmonytest
