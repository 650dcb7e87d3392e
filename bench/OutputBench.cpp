#include "dsp/meters/LevelLoudnessMeter.h"
#include "dsp/output/OutputStage.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
constexpr double outputBenchRate = 48000.0;

// A voice-like test signal: a pitched tone with a slow level swell and a
// little noise, loud enough to keep the limiter working part of the time.
void fillOutputVoice (juce::AudioBuffer<float>& buffer, double& phase, juce::Random& random)
{
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const auto swell = 0.6 + 0.6 * std::sin (phase * 0.004);
        const auto v = (float) (swell * std::sin (phase)) + 0.02f * (random.nextFloat() - 0.5f);
        phase += 2.0 * juce::MathConstants<double>::pi * 180.0 / outputBenchRate;

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            buffer.setSample (ch, i, ch == 0 ? v : 0.9f * v);
    }
}

void reportRealtime (benchmark::State& state, int block)
{
    state.SetItemsProcessed (state.iterations() * block);
    state.counters["realtime_x"] = benchmark::Counter ((double) block / outputBenchRate * (double) state.iterations(),
                                                       benchmark::Counter::kIsRate);
}
} // namespace

// The whole output stage (trim, level ramp, 2 ms look-ahead limiter, clamp)
// per block; with the second argument 1 the ceiling moves all the time (a new
// target every block along a slow sine), so the limiter eases throughout.
static void outputStageBlock (benchmark::State& state)
{
    const int block = (int) state.range (0);
    const auto ceilingMoving = state.range (1) == 1;
    OutputStage stage;
    stage.prepare ({ outputBenchRate, (juce::uint32) block, 2 });
    stage.getGainModule().setGainLinear (1.5f);

    // Prepared audio, copied into the work buffer block by block (the stage
    // works in place); the copy is a small part of the time.
    constexpr int stretchBlocks = 64;
    juce::AudioBuffer<float> stretch (2, block * stretchBlocks), buffer (2, block);
    juce::Random random (3);
    double phase = 0.0;
    fillOutputVoice (stretch, phase, random);
    int index = 0;

    for (auto _ : state)
    {
        if (ceilingMoving)
            stage.getLimiter().setCeilingDb (-4.0f + 3.0f * (float) std::sin (0.05 * index));
        const auto offset = (index++ % stretchBlocks) * block;
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, stretch, ch, offset, block);

        juce::dsp::AudioBlock<float> audio (buffer);
        stage.process (audio);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    reportRealtime (state, block);
}
BENCHMARK (outputStageBlock)->Args ({ 64, 0 })->Args ({ 512, 0 })->Args ({ 64, 1 })->Args ({ 512, 1 })->Unit (benchmark::kMicrosecond);

// The meter per block: input and metered side, peaks, RMS windows and loudness.
static void levelLoudnessMeterBlock (benchmark::State& state)
{
    const int block = (int) state.range (0);
    LevelLoudnessMeter meter;
    meter.prepare (outputBenchRate);

    // A long stretch of prepared audio, read block by block, so the timing
    // holds only the meter's own work.
    constexpr int stretchBlocks = 64;
    juce::AudioBuffer<float> stretch (2, block * stretchBlocks);
    juce::Random random (5);
    double phase = 0.0;
    fillOutputVoice (stretch, phase, random);
    int index = 0;

    for (auto _ : state)
    {
        const juce::AudioBuffer<float> view (stretch.getArrayOfWritePointers(), 2, (index % stretchBlocks) * block, block);
        meter.measureInput (view);
        meter.measureOutput (view);
        ++index;
    }

    benchmark::DoNotOptimize (meter.getOutputLoudness());
    reportRealtime (state, block);
}
BENCHMARK (levelLoudnessMeterBlock)->Arg (64)->Arg (512)->Unit (benchmark::kMicrosecond);
