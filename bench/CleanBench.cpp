#include "dsp/clean/CleanModule.h"

#include <benchmark/benchmark.h>

#include <cmath>

// CleanModule with the gate and the de-clicker on (POST), stereo at 48 kHz, fed
// with a voice-like tone plus noise and an occasional click so that both the
// detector and the repairs run.
static void cleanGateAndDeClick (benchmark::State& state)
{
    const int block = (int) state.range (0);
    const double rate = 48000.0;

    CleanModule clean;
    clean.prepare ({ rate, (juce::uint32) block, 2 });
    CleanModule::EnableInputs in;
    in.cleanOn = true;
    in.post = true;
    in.gateAmount = 0.5f;
    in.clickSensitivity = 0.8f;
    clean.setStageEnables (in);
    clean.setLive (false);

    juce::AudioBuffer<float> buffer (2, block);
    juce::Random random (7);
    double phase = 0.0;
    int64_t sample = 0;

    for (auto _ : state)
    {
        for (int i = 0; i < block; ++i, ++sample)
        {
            auto v = 0.1f * (float) std::sin (phase) + 0.005f * (random.nextFloat() - 0.5f);
            if (sample % 4801 == 0)
                v += 0.4f;
            phase += 2.0 * juce::MathConstants<double>::pi * 180.0 / rate;
            buffer.setSample (0, i, v);
            buffer.setSample (1, i, v);
        }

        clean.setCleanParameters (0.5f, 1.5f, 120.0f, true, 0.0f, 120.0f, 0.0f, 0.0f, 40.0f, 0.0f, 0.8f, 20.0f, 0.0f, 0.5f);
        benchmark::DoNotOptimize (clean.process (buffer));
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.SetItemsProcessed (state.iterations() * block);
    state.counters["realtime_x"] = benchmark::Counter ((double) block / rate * (double) state.iterations(),
                                                       benchmark::Counter::kIsRate);
}
BENCHMARK (cleanGateAndDeClick)->Arg (64)->Arg (512)->Unit (benchmark::kMicrosecond);
