#include "gui/sections/DeEsserSection.h"
#include "gui/sections/SibilanceAnalyzer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

// Cost of one De-esser AUTO history pass: 6 s of a speech-like signal at
// 48 kHz (about 550 frames of 4096 points), and of the slice of that pass
// (DeEsserSection::closingFramesPerTick frames) that the card's closing pass
// works through in one 33 ms timer tick.
namespace
{
std::vector<float> makeSibilantVoice (int numSamples)
{
    std::vector<float> out ((size_t) numSamples);
    juce::Random random (5);
    double phase = 0.0;
    float previous = 0.0f;
    for (int i = 0; i < numSamples; ++i)
    {
        const bool sibilant = (i / 12000) % 4 == 3;
        phase += juce::MathConstants<double>::twoPi * 150.0 / 48000.0;
        const auto noise = random.nextFloat() * 2.0f - 1.0f;
        const auto hiss = noise - previous;
        previous = noise;
        out[(size_t) i] = sibilant ? 0.1f * hiss : 0.2f * (float) (std::sin (phase) + 0.3 * std::sin (3.0 * phase));
    }
    return out;
}

void sibilanceHistoryPass (benchmark::State& state)
{
    const auto voice = makeSibilantVoice (6 * 48000);
    SibilanceAnalyzer analyzer;
    for (auto _ : state)
    {
        analyzer.clear();
        benchmark::DoNotOptimize (analyzer.analyzeSamples (voice.data(), (int) voice.size(), 48000.0, 1.0f));
    }
}
BENCHMARK (sibilanceHistoryPass)->Unit (benchmark::kMillisecond);

void sibilanceClosingPassSlice (benchmark::State& state)
{
    const auto voice = makeSibilantVoice (6 * 48000);
    const int count = (int) voice.size();
    SibilanceAnalyzer analyzer;
    int frame = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < DeEsserSection::closingFramesPerTick; ++i)
        {
            if (frame == SibilanceAnalyzer::framesInPass (count))
            {
                analyzer.clear();
                frame = 0;
            }
            analyzer.analyzeFrameAt (voice.data(), count, frame++ * SibilanceAnalyzer::hopSize, 48000.0, 1.0f);
        }
    }
}
BENCHMARK (sibilanceClosingPassSlice)->Unit (benchmark::kMillisecond);
} // namespace
