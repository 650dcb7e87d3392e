#include "effects/EffectsCore.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>

// Feeds the core one block after another from a second of input made up front,
// so the loop times only the effects; "core" is the share of one core it needs.
// beforeBlock, when given, changes the settings before each block.
static void runBlocks (benchmark::State& state, EffectsCore& core, const juce::AudioBuffer<float>& source, int block,
                       double rate, const std::function<void (EffectsCore&, int)>& beforeBlock = {})
{
    const int blocks = source.getNumSamples() / block;
    juce::AudioBuffer<float> buffer (2, block);
    int next = 0;

    for (auto _ : state)
    {
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, source, ch, next * block, block);
        if (beforeBlock)
            beforeBlock (core, next);
        next = (next + 1) % blocks;

        core.process (buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.counters["core"] = benchmark::Counter ((double) state.iterations() * block / rate,
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The effects section at 48 kHz stereo on a voice-like tone with the delay
// (Tape voicing, feedback, ducking) and the reverb (Hall, ducking) settled on.
// Arg: 1 delay only, 2 reverb only, 3 both. "core" is the share of one core
// the section needs in real time.
static constexpr double delayReverbRate = 48000.0;
static constexpr int delayReverbBlock = 256;

static void prepareDelayReverb (EffectsCore& core, bool delayOn, bool reverbOn)
{
    core.on = true;
    core.delay.on = delayOn;
    core.delay.mode = 2;
    core.delay.feedback = 0.5f;
    core.delay.duck = 0.5f;
    core.delay.width = 0.5f;
    core.delay.saturation = 0.3f;
    core.reverb.on = reverbOn;
    core.reverb.mode = 1;
    core.reverb.duck = 0.5f;
    core.prepare ({ delayReverbRate, (juce::uint32) delayReverbBlock, 2 });
}

// One second of input made up front, so the loop times only the effects.
static juce::AudioBuffer<float> delayReverbSource()
{
    constexpr int blocks = (int) delayReverbRate / delayReverbBlock;
    juce::AudioBuffer<float> source (2, blocks * delayReverbBlock);
    for (int i = 0; i < source.getNumSamples(); ++i)
    {
        const auto phase = 2.0 * juce::MathConstants<double>::pi * 220.0 * i / delayReverbRate;
        const auto v = 0.2f * (float) (std::sin (phase) + 0.5 * std::sin (2.0 * phase));
        source.setSample (0, i, v);
        source.setSample (1, i, v);
    }
    return source;
}

static void effectsDelayReverb (benchmark::State& state)
{
    EffectsCore core;
    prepareDelayReverb (core, (state.range (0) & 1) != 0, (state.range (0) & 2) != 0);
    runBlocks (state, core, delayReverbSource(), delayReverbBlock, delayReverbRate);
}
BENCHMARK (effectsDelayReverb)->Arg (1)->Arg (2)->Arg (3)->Unit (benchmark::kMicrosecond);

// effectsDelayReverb/3 with settings that never settle: before every block the
// delay's feedback and tone and the reverb's tone and duck move to new values,
// so their glides always run (loop and wet-path filters set up every 32
// samples, their gains and the duck amounts stepped per sample). Beside
// effectsDelayReverb/3 it tells what gliding costs.
static void effectsDelayReverbGliding (benchmark::State& state)
{
    EffectsCore core;
    prepareDelayReverb (core, true, true);
    runBlocks (state, core, delayReverbSource(), delayReverbBlock, delayReverbRate, [] (EffectsCore& c, int block) {
        const auto up = (block & 1) != 0;
        c.delay.feedback = up ? 0.6f : 0.4f;
        c.delay.tone = up ? 0.7f : 0.3f;
        c.reverb.tone = up ? 0.7f : 0.3f;
        c.reverb.duck = up ? 0.6f : 0.4f;
    });
}
BENCHMARK (effectsDelayReverbGliding)->Unit (benchmark::kMicrosecond);

// The pitch effects (harmony, character) on a 220 Hz voice-like tone at
// 48 kHz stereo. "core" is the share of one core they need.
static constexpr double pitchEffectsRate = 48000.0;
static constexpr int pitchEffectsBlock = 256;

static juce::AudioBuffer<float> pitchEffectsSource()
{
    constexpr int blocks = (int) pitchEffectsRate / pitchEffectsBlock;
    juce::AudioBuffer<float> source (2, blocks * pitchEffectsBlock);
    for (int i = 0; i < source.getNumSamples(); ++i)
    {
        const auto phase = 2.0 * juce::MathConstants<double>::pi * 220.0 * i / pitchEffectsRate;
        const auto v = 0.2f * (float) (std::sin (phase) + 0.5 * std::sin (2.0 * phase) + 0.25 * std::sin (3.0 * phase));
        source.setSample (0, i, v);
        source.setSample (1, i, v);
    }
    return source;
}

// The harmony with three shifted voices (3rd Up, 5th Up, Oct Up, in key in
// C major) at the given mix.
static void prepareThreeVoices (EffectsCore& core, float mix)
{
    core.on = true;
    core.harmony.on = true;
    core.harmony.voices[0] = 4;
    core.harmony.voices[1] = 5;
    core.harmony.voices[2] = 6;
    core.harmony.mix = mix;
    core.detectedPitchHz = 220.0f;
    core.pitchConfidence = 0.9f;
    core.key = 0;
    core.scale = 0;
    core.keyValid = true;
    core.prepare ({ pitchEffectsRate, (juce::uint32) pitchEffectsBlock, 2 });
}

// At mix 0.7: one pitch tracker and three grain shifters per block.
static void effectsHarmonyThreeVoices (benchmark::State& state)
{
    EffectsCore core;
    prepareThreeVoices (core, 0.7f);
    runBlocks (state, core, pitchEffectsSource(), pitchEffectsBlock, pitchEffectsRate);
}
BENCHMARK (effectsHarmonyThreeVoices)->Unit (benchmark::kMicrosecond);

// At mix 0 the voices are silent, so the tracker and shifters rest and the
// lead only passes through the delay line that keeps it late by their latency.
static void effectsHarmonyMixZero (benchmark::State& state)
{
    EffectsCore core;
    prepareThreeVoices (core, 0.0f);
    runBlocks (state, core, pitchEffectsSource(), pitchEffectsBlock, pitchEffectsRate);
}
BENCHMARK (effectsHarmonyMixZero)->Unit (benchmark::kMicrosecond);

// The character. Arg 0: on with nothing to shift, the voice only passing
// through the delay line that keeps it late by the vocoder latency; 1: the
// sub-octave alone on top; 2: 9 semitones down with drive, body and the sub,
// which runs the grain path and the vocoder's exchange (its analysis works on
// its own thread, outside this measure).
static void effectsCharacter (benchmark::State& state)
{
    EffectsCore core;
    core.on = true;
    core.character.on = true;
    core.character.sub = state.range (0) >= 1 ? 0.3f : 0.0f;
    if (state.range (0) == 2)
    {
        core.character.pitch = -9.0f;
        core.character.drive = 0.2f;
        core.character.monster = 0.3f;
        core.character.mix = core.character.smoothedMix = 0.7f;
    }
    core.prepare ({ pitchEffectsRate, (juce::uint32) pitchEffectsBlock, 2 });
    runBlocks (state, core, pitchEffectsSource(), pitchEffectsBlock, pitchEffectsRate);
}
BENCHMARK (effectsCharacter)->Arg (0)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);

// The framework reverb tank alone on the same block, for comparison with the
// reverb's whole cost above.
static void effectsReverbTankOnly (benchmark::State& state)
{
    constexpr int block = 256;
    juce::Reverb tank;
    tank.setSampleRate (48000.0);
    juce::Reverb::Parameters parameters;
    parameters.roomSize = 0.66f;
    parameters.wetLevel = 1.0f;
    parameters.dryLevel = 0.0f;
    tank.setParameters (parameters);
    juce::AudioBuffer<float> buffer (2, block);
    for (int i = 0; i < block; ++i)
        for (int ch = 0; ch < 2; ++ch)
            buffer.setSample (ch, i, 0.1f * (float) std::sin (0.03 * i));

    for (auto _ : state)
    {
        tank.processStereo (buffer.getWritePointer (0), buffer.getWritePointer (1), block);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
}
BENCHMARK (effectsReverbTankOnly)->Unit (benchmark::kMicrosecond);
