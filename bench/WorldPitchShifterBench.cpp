#include "effects/WorldPitchShifter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

// The vocoder pitch shifter at 48 kHz on a voice-like tone an octave down.
// "core" is the share of one core the measured side needs in real time.
namespace
{
constexpr double shifterRate = 48000.0;
constexpr int block = 512;
constexpr int blocks = 4 * (int) shifterRate / block; // four seconds, played in a loop

std::vector<float> voiceLoop()
{
    std::vector<float> x ((size_t) blocks * block);
    const auto twoPi = juce::MathConstants<double>::twoPi;
    double phase = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        const auto t = (double) i / shifterRate;
        const auto f0 = 150.0 + 40.0 * std::sin (twoPi * 0.37 * t);
        phase += f0 / shifterRate;
        double sum = 0.0;
        for (int h = 1; h * f0 < 6000.0; ++h)
            sum += std::sin (twoPi * h * phase) / h;
        const auto syllable = std::pow (std::abs (std::sin (juce::MathConstants<double>::pi * 3.9 * t)), 0.6);
        x[i] = (float) (0.15 * syllable * sum);
    }
    return x;
}

void setCoreShare (benchmark::State& state)
{
    state.counters["core"] = benchmark::Counter ((double) state.iterations() * block / shifterRate,
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Feeds the shifter an octave-down voice block by block; in background mode
// the analysis and synthesis run on its worker, else inline.
void runShifter (benchmark::State& state, bool background)
{
    const auto input = voiceLoop();
    std::vector<float> output ((size_t) block);
    float* outputs[] { output.data() };
    WorldPitchShifter shifter;
    shifter.prepare (shifterRate);
    shifter.setBackgroundMode (background);
    shifter.setVoiceRatios (0, 0.5f, 1.0f);
    int next = 0;

    for (auto _ : state)
    {
        shifter.exchangeAudio (input.data() + (size_t) next * block, outputs, block);
        next = (next + 1) % blocks;
        benchmark::DoNotOptimize (output.data());
    }

    setCoreShare (state);
}
} // namespace

// The worker's side: analysis and synthesis, run inline as in an offline render.
static void worldShifterAnalysisAndSynthesis (benchmark::State& state) { runShifter (state, false); }
BENCHMARK (worldShifterAnalysisAndSynthesis)->Unit (benchmark::kMicrosecond)->MinTime (3.0);

// The audio thread's side while the worker runs: two ring copies and a wake-up
// per block (CPU time of the calling thread only).
static void worldShifterAudioThread (benchmark::State& state) { runShifter (state, true); }
BENCHMARK (worldShifterAudioThread)->Unit (benchmark::kMicrosecond);
