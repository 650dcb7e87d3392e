#include "effects/TuningModule.h"

#include <benchmark/benchmark.h>

#include <cmath>

// The tuning module in LIVE at 48 kHz stereo on a voice-like tone 47 cents
// sharp of A4, so the shifter works all the time. Arg 1: tuning on, 0: off
// (the module still analyses). "core" is the share of one core the module
// needs in real time; compare on with off.
static void tuningLive (benchmark::State& state)
{
    constexpr double rate = 48000.0;
    constexpr int block = 256;

    TuningModule module;
    module.prepare ({ rate, (juce::uint32) block, 2 });
    module.enabled = state.range (0) != 0;
    module.liveMode = true;
    module.autoKey = false;
    module.targetMode = 1;
    module.amount = 1.0f;

    juce::AudioBuffer<float> buffer (2, block);
    double phase = 0.0;

    for (auto _ : state)
    {
        for (int i = 0; i < block; ++i)
        {
            const auto vibrato = 1.0 + 0.01 * std::sin (phase * 0.013);
            phase += 2.0 * juce::MathConstants<double>::pi * 452.0 * vibrato / rate;
            const auto v = 0.2f * (float) (std::sin (phase) + 0.5 * std::sin (2.0 * phase) + 0.3 * std::sin (3.0 * phase));
            buffer.setSample (0, i, v);
            buffer.setSample (1, i, v);
        }

        module.process (buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.counters["core"] = benchmark::Counter ((double) state.iterations() * block / rate,
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (tuningLive)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
