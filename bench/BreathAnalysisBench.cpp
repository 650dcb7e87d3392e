#include "analysis/BreathAnalyzer.h"
#include "analysis/BreathFeatures.h"

#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <random>

// Seconds of one core for a breath analysis of a 60 s capture at 48 kHz:
// voiced phrases with breath-like noise bursts in the pauses. The model pass
// runs on a single scoring task, so the time is one core's; the CPU column
// counts the whole process, the scoring task's thread included.
namespace
{
constexpr double breathRate = 48000.0;

std::vector<float> sixtySecondTake()
{
    std::mt19937 rng (9);
    std::uniform_real_distribution<float> white (-1.0f, 1.0f);
    std::vector<float> x (static_cast<size_t> (breathRate * 60.0));
    float low = 0.0f;
    for (size_t i = 0; i < x.size(); ++i)
    {
        const auto t = static_cast<double> (i) / breathRate;
        const auto inPhrase = std::fmod (t, 2.2) < 1.4;
        const auto w = white (rng);
        low = 0.9f * low + 0.1f * w;
        double v = 0.0003 * w;
        if (inPhrase)
            for (int h = 1; h <= 10; ++h)
                v += 0.25 * std::sin (2 * M_PI * 140.0 * h * t) / h;
        else if (std::fmod (t, 2.2) > 1.6 && std::fmod (t, 2.2) < 1.95)
            v += 0.03 * std::sin (M_PI * (std::fmod (t, 2.2) - 1.6) / 0.35) * (w - low);
        x[i] = static_cast<float> (v);
    }
    return x;
}

void breathAnalysis60s (benchmark::State& state)
{
    const auto take = sixtySecondTake();
    juce::AudioBuffer<float> block (1, 4096);
    for (auto _ : state)
    {
        state.PauseTiming();
        BreathAnalyzer analyzer;
        analyzer.prepare (breathRate, 1);
        for (size_t at = 0; at < take.size(); at += 4096)
        {
            const auto n = static_cast<int> (std::min<size_t> (4096, take.size() - at));
            juce::AudioBuffer<float> part (1, n);
            part.copyFrom (0, 0, take.data() + at, n);
            analyzer.captureBlock (part, static_cast<int64_t> (at));
        }
        analyzer.useModel.store (state.range (0) != 0);
        analyzer.beginRun();
        state.ResumeTiming();

        analyzer.runAnalysis (0.5f, 1);
        benchmark::DoNotOptimize (analyzer.status.found.load());
    }
}

// The features of one 0.72 s window (a dense probe) resampled to 44.1 kHz.
void breathFeaturesOfProbe (benchmark::State& state)
{
    const auto take = sixtySecondTake();
    const auto count = static_cast<int32_t> (0.72 * BreathFeatures::modelRate);
    size_t at = 0;
    for (auto _ : state)
    {
        const auto features = extractBreathFeatures (take.data() + at, count, BreathFeatures::modelRate);
        benchmark::DoNotOptimize (features.data());
        at = (at + 4096) % (take.size() - static_cast<size_t> (count));
    }
}
} // namespace

BENCHMARK (breathAnalysis60s)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->Iterations (2)->MeasureProcessCPUTime();
BENCHMARK (breathFeaturesOfProbe)->Unit (benchmark::kMicrosecond);
