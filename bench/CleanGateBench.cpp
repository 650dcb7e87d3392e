#include "dsp/clean/CleanGate.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

// Cost of the Clean gate alone per stereo block of 512 at 48 kHz, on a tone
// that comes and goes (so the gate opens, holds and closes) over a noise floor.
// Argument 0: 0 POST (with look-ahead), 1 LIVE.
static void cleanGateBlock (benchmark::State& state)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    const int length = (int) rate * 4;

    std::vector<float> signal ((size_t) length);
    juce::Random random (11);
    for (int i = 0; i < length; ++i)
    {
        const auto t = (double) i / rate;
        const auto on = std::fmod (t, 0.7) < 0.4 ? 1.0f : 0.0f;
        signal[(size_t) i] = on * 0.3f * (float) std::sin (juce::MathConstants<double>::twoPi * 180.0 * t)
                             + 0.002f * (random.nextFloat() - 0.5f);
    }

    CleanGate gate;
    gate.prepare ({ rate, (juce::uint32) block, 2 });
    gate.setLive (state.range (0) == 1);
    gate.setTargets (-45.0f, -40.0f, 2.0f, 150.0f, 80.0f, true);

    juce::AudioBuffer<float> buffer (2, block);
    juce::AudioBuffer<float> delta (2, block);
    int offset = 0;

    for (auto _ : state)
    {
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, signal.data() + offset, block);
        offset = offset + 2 * block <= length ? offset + block : 0;

        gate.delta = &delta;
        juce::dsp::AudioBlock<float> audio (buffer);
        gate.process (audio);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.counters["rtf"] = benchmark::Counter ((double) state.iterations() * block / rate,
                                                benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (cleanGateBlock)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
