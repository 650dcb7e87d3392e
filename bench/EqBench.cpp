#include "dsp/eq/EqModule.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
// A few seconds of a voice-like signal: a gliding pitch with harmonics and a
// little breath noise, so every stage and detector has real work (a buffer
// marked clear would let the filters skip it).
std::vector<float> makeVoiceLoop (double rate, int numSamples)
{
    std::vector<float> out ((size_t) numSamples);
    juce::Random random (11);
    std::array<double, 24> phases {};
    const auto twoPi = juce::MathConstants<double>::twoPi;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto t = i / rate;
        const auto f0 = 140.0 * std::exp2 (0.4 * std::sin (twoPi * 0.5 * t));
        double v = 0.0;

        for (size_t h = 0; h < phases.size(); ++h)
        {
            phases[h] = std::fmod (phases[h] + twoPi * f0 * (double) (h + 1) / rate, twoPi);
            v += std::sin (phases[h]) / (double) (h + 1);
        }

        out[(size_t) i] = (float) (0.2 * v * (0.6 + 0.4 * std::sin (twoPi * 2.0 * t)))
                          + 0.01f * (random.nextFloat() - 0.5f);
    }

    return out;
}

// Every part on: tone bands boosted and cut, eight parametric bands, all four
// colour macros with "Dirty", and the MUD/BOX cleanup with the delta copy.
void configureEverything (EqModule& eq)
{
    eq.active = true;
    eq.cleanupMode = true;
    eq.cleanupDeltaActive = true;
    eq.setEqVoiceRange (1.0f / 3.0f);
    eq.setEqCleanupTune (0.1f);
    eq.setEqCleanupOffsets (0.0f, 0.0f);
    eq.setEqToneGains (0.4f, 0.3f, 0.5f);
    eq.setEqToneFrequencies (110.0f, 3000.0f, 11000.0f);
    eq.setEqToneQs (1.0f, 0.7f, 0.707f);
    eq.setEqToneTypes (0, 0, 2);
    eq.setEqCleanupBands (0.8f, 0.6f, 1.2f);
    eq.setEqColour (0.6f, 0.5f, 0.7f, 0.8f, 1);

    for (int i = 0; i < EqModule::numBands; ++i)
        eq.setEqBand (i, true, 80.0f * std::exp2 ((float) i), (i % 2 == 0 ? 3.0f : -3.0f), 1.2f, i == 0 ? 3 : 0);
}
} // namespace

// Blocks of the voice through an EqModule configured with everything on; the
// block road calls every setter each chunk. moveSettings (eq, block index) then
// changes what moves.
template <typename MoveSettings>
static void runEqModule (benchmark::State& state, MoveSettings&& moveSettings)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    constexpr int channels = 2;
    const auto voice = makeVoiceLoop (rate, (int) (4.0 * rate));

    EqModule eq;
    eq.prepare ({ rate, (juce::uint32) block, (juce::uint32) channels });
    juce::AudioBuffer<float> buffer (channels, block);
    size_t position = 0;
    int blocks = 0;

    for (auto _ : state)
    {
        if (position + block > voice.size())
            position = 0;

        for (int ch = 0; ch < channels; ++ch)
            buffer.copyFrom (ch, 0, voice.data() + position, block);

        position += block;
        configureEverything (eq);
        moveSettings (eq, ++blocks);
        eq.process (buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.SetItemsProcessed (state.iterations() * block);
    state.counters["realtime_x"] = benchmark::Counter ((double) block / rate * (double) state.iterations(),
                                                       benchmark::Counter::kIsRate);
}

static void eqModuleBlock (benchmark::State& state)
{
    runEqModule (state, [] (EqModule&, int) {});
}
BENCHMARK (eqModuleBlock)->Unit (benchmark::kMicrosecond);

// Settings moving all the time, as under automation: Air's gain, band 3's
// frequency, the Warmth amount and the cleanup tune take a new value every
// block, so their filters glide stretch by stretch throughout.
static void eqModuleGliding (benchmark::State& state)
{
    runEqModule (state, [] (EqModule& eq, int block)
    {
        const auto phase = (float) std::sin (0.05 * block);
        eq.setEqToneGains (0.4f, 0.3f, 0.5f * phase);
        eq.setEqBand (2, true, 320.0f * std::exp2 (phase), 3.0f, 1.2f, 0);
        eq.setEqColour (0.6f + 0.3f * phase, 0.5f, 0.7f, 0.8f, 1);
        eq.setEqCleanupTune (0.1f + 0.2f * phase);
    });
}
BENCHMARK (eqModuleGliding)->Unit (benchmark::kMicrosecond);

// The message-thread analysis of one listen (2.75 s pre-roll + 4 s).
static void cleanupAutoAnalysis (benchmark::State& state)
{
    constexpr double rate = 48000.0;
    const auto voice = makeVoiceLoop (rate, (int) (6.75 * rate));
    CleanupAutoAnalyzer analyzer;

    for (auto _ : state)
    {
        analyzer.analyse (voice, rate, 1.0f);
        benchmark::DoNotOptimize (analyzer.getResult().mudHz);
    }
}
BENCHMARK (cleanupAutoAnalysis)->Unit (benchmark::kMillisecond);
