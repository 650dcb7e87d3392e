#include "effects/TuningModule.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

// The tuning module at 48 kHz stereo on a voice-like tone 47 cents sharp of
// A4, so the shifter works all the time. LIVE arg 1: tuning on, 0: off (the
// module still analyses). "core" is the share of one core the module
// needs in real time; compare on with off.
namespace
{
void runTuning (benchmark::State& state, bool live)
{
    constexpr double rate = 48000.0;
    constexpr int block = 256;

    TuningModule module;
    module.prepare ({ rate, (juce::uint32) block, 2 });
    module.enabled = ! live || state.range (0) != 0;
    module.liveMode = live;
    module.autoKey = false;
    module.targetMode = 1;
    module.amount = 1.0f;

    // Four seconds of the voice, rendered once so the loop times the module
    // alone; it repeats on a whole number of blocks.
    constexpr int length = 750 * block;
    std::vector<float> voice ((size_t) length);
    double phase = 0.0;
    for (auto& v : voice)
    {
        const auto vibrato = 1.0 + 0.01 * std::sin (phase * 0.013);
        phase += 2.0 * juce::MathConstants<double>::pi * 452.0 * vibrato / rate;
        v = 0.2f * (float) (std::sin (phase) + 0.5 * std::sin (2.0 * phase) + 0.3 * std::sin (3.0 * phase));
    }

    juce::AudioBuffer<float> buffer (2, block);
    int position = 0;

    for (auto _ : state)
    {
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, voice.data() + position, block);
        position = (position + block) % length;

        module.process (buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.counters["core"] = benchmark::Counter ((double) state.iterations() * block / rate,
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

static void tuningLive (benchmark::State& state)
{
    runTuning (state, true);
}
BENCHMARK (tuningLive)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);

// The same voice through POST tuning: the stretcher shifts the mid signal
// and the side is delayed.
static void tuningPost (benchmark::State& state)
{
    runTuning (state, false);
}
BENCHMARK (tuningPost)->Unit (benchmark::kMicrosecond);

// One pitch analysis at 48 kHz (2208-sample frame, lags up to 686) with the
// time-domain difference function (arg 0) or the FFT route (arg 1, the one
// the module runs).
static void tuningDetector (benchmark::State& state)
{
    TuningModule module;
    module.prepare ({ 48000.0, 256u, 2 });
    module.useFftDifference = state.range (0) != 0;

    for (size_t i = 0; i < module.analysisRing.size(); ++i)
        module.analysisRing[i] = 0.2f * (float) std::sin (0.05 * (double) i) + 0.1f * (float) std::sin (0.1 * (double) i);

    for (auto _ : state)
    {
        module.pitchHz = 0.0f;
        module.detectPitch();
        benchmark::DoNotOptimize (module.pitchHz);
    }
}
BENCHMARK (tuningDetector)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);

// One pitch analysis on a voice-like frame (eight harmonics of 180 Hz with a
// formant-like lift) at 44.1, 48 and 96 kHz, through the route the module
// runs. "us" per call; a hop is max(128, frame / 4) samples.
static void tuningDetectorVoice (benchmark::State& state)
{
    const auto rate = (double) state.range (0);
    TuningModule module;
    module.prepare ({ rate, 256u, 2 });

    for (size_t i = 0; i < module.analysisRing.size(); ++i)
    {
        const auto phase = 2.0 * juce::MathConstants<double>::pi * 180.0 * (double) i / rate;
        double sum = 0.0;
        for (int h = 1; h <= 8; ++h)
            sum += (h == 3 ? 0.8 : 1.0 / h) * std::sin (h * phase + 0.7 * h);
        module.analysisRing[i] = 0.12f * (float) sum;
    }

    for (auto _ : state)
    {
        module.pitchHz = 0.0f;
        module.confidence = 0.0f;
        module.detectPitch();
        benchmark::DoNotOptimize (module.pitchHz);
    }
}
BENCHMARK (tuningDetectorVoice)->Arg (44100)->Arg (48000)->Arg (96000)->Unit (benchmark::kMicrosecond);
