/*
 * Times the whole processor's processBlock at 64 and 512 samples, writing fresh tone and noise
 * into the buffer before every call, and reports items per second plus realtime_x, the seconds of
 * audio handled per second of time.
 */
#include "processor/KestrelDuneAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>

// Whole-processor cost per block at the default settings, fed with a voice-like
// signal (a buffer marked clear would let JUCE skip the work).
static void processorBlock (benchmark::State& state)
{
    // Declared before the processor so JUCE stays initialised until the processor has been
    // destroyed.
    const juce::ScopedJuceInitialiser_GUI juce;
    const int block = (int) state.range (0);
    const double rate = 48000.0;

    KestrelDuneAudioProcessor processor;
    processor.prepareToPlay (rate, block);

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    juce::Random random (7);
    double phase = 0.0;

    for (auto _ : state)
    {
        // Refilled every iteration because processBlock overwrites the buffer in place.
        for (int i = 0; i < block; ++i)
        {
            const auto v = 0.3f * (float) std::sin (phase) + 0.01f * (random.nextFloat() - 0.5f);
            phase += 2.0 * juce::MathConstants<double>::pi * 180.0 / rate;
            buffer.setSample (0, i, v);
            buffer.setSample (1, i, v);
        }

        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.SetItemsProcessed (state.iterations() * block);
    // Example: 512 samples at 48 kHz are about 10.7 ms of audio, so 100 µs per block gives a
    // realtime_x near 107.
    state.counters["realtime_x"] = benchmark::Counter ((double) block / rate * (double) state.iterations(),
                                                       benchmark::Counter::kIsRate);
}
BENCHMARK (processorBlock)->Arg (64)->Arg (512)->Unit (benchmark::kMicrosecond);
