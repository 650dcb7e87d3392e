/*
 * Times the analysis step of the room, noise and click analyzers on one shared synthetic minute of
 * audio. capture feeds the take in host-sized blocks together with their sample positions, and
 * beginRun follows it. Only runAnalysis falls inside the timing, because building, capturing and
 * destroying the analyzer are paused out.
 */
#include "analysis/ClickAnalyzer.h"
#include "analysis/NoiseAnalyzer.h"
#include "analysis/RoomAnalyzer.h"

#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <random>

// Seconds of one core for a room, noise and click analysis of a full 60 s
// capture at 48 kHz, recorded in 512-sample host blocks: voiced phrases with
// decaying tails, hiss, a 50 Hz hum and a click every few seconds.
namespace
{
constexpr double analyzerRate = 48000.0;
constexpr int hostBlock = 512;

std::vector<float> sixtySecondVoice()
{
    std::mt19937 rng (4);
    std::normal_distribution<float> noise (0.0f, 1.0f);
    std::vector<float> x ((size_t) (analyzerRate * 60.0));
    for (size_t i = 0; i < x.size(); ++i)
    {
        const auto t = (double) i / analyzerRate;
        const auto inCycle = std::fmod (t, 2.0);
        // The gain holds at 1 for 1.2 s of each 2 s cycle and then decays. At 1.6 s it is
        // exp(-6.908), about 0.001, and it keeps falling until the cycle restarts.
        const auto gain = inCycle < 1.2 ? 1.0 : std::exp (-6.908 * (inCycle - 1.2) / 0.4);
        double v = 0.0;
        for (int h = 1; h <= 10; ++h)
            v += std::sin (2.0 * M_PI * 150.0 * h * t) / h;
        x[i] = (float) (0.1 * gain * v + 0.002 * noise (rng) + 0.003 * std::sin (2.0 * M_PI * 50.0 * t));
        // A single-sample step of 0.1 at sample 7000 and then every 150000 samples, about every
        // 3.1 s.
        if (i % 150000 == 7000)
            x[i] += 0.1f;
    }
    return x;
}

template <typename Analyzer>
void capture (Analyzer& analyzer, const std::vector<float>& take)
{
    analyzer.prepare (analyzerRate, 1);
    for (size_t at = 0; at < take.size(); at += hostBlock)
    {
        // The buffer wraps the take's memory without copying; the constructor needs non-const
        // pointers.
        float* channel = const_cast<float*> (take.data() + at);
        // The min shortens a final partial block. 60 s at 48 kHz is exactly 5625 blocks, so none
        // occurs here.
        juce::AudioBuffer<float> block (&channel, 1, (int) std::min<size_t> (hostBlock, take.size() - at));
        analyzer.captureBlock (block, (int64_t) at);
    }
}

template <typename Analyzer>
void analysis60s (benchmark::State& state)
{
    const auto take = sixtySecondVoice();
    for (auto _ : state)
    {
        state.PauseTiming();
        auto analyzer = std::make_unique<Analyzer>();
        capture (*analyzer, take);
        analyzer->beginRun();
        state.ResumeTiming();

        analyzer->runAnalysis (0.5f);
        benchmark::DoNotOptimize (analyzer->status.found.load());

        state.PauseTiming();
        analyzer.reset();
        state.ResumeTiming();
    }
}
} // namespace

// Reports wall-clock time instead of the calling thread's CPU time.
BENCHMARK_TEMPLATE (analysis60s, RoomAnalyzer)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE (analysis60s, NoiseAnalyzer)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE (analysis60s, ClickAnalyzer)->Unit (benchmark::kMillisecond)->UseRealTime();
