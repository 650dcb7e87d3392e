/*
 * Times the denoiser, de-breather and de-room stages on stereo blocks at 48 kHz, fed a 180 Hz tone
 * with light noise. Each benchmark first publishes a result into its own analyzer, then prepares
 * the stage and points it at that analyzer. runStage drives the loop: it refills the buffer and
 * clears the delta outside the timed span, then sets the timeline position and processes. With
 * argument 1 the published result carries regions; with argument 0 it carries none.
 */
#include "analysis/BreathAnalyzer.h"
#include "analysis/NoiseAnalyzer.h"
#include "analysis/RoomAnalyzer.h"
#include "dsp/clean/DeBreather.h"
#include "dsp/clean/DeRoom.h"
#include "dsp/clean/Denoiser.h"

#include <benchmark/benchmark.h>

#include <cmath>

// Cost of the analysis-driven Clean stages per stereo block at 48 kHz, fed with
// a voice-like signal. Argument 0 is the block size, argument 1 the path: 0 the
// stage's own detector, 1 the path driven by a ready analysis with regions.
namespace
{
constexpr double cleanBenchRate = 48000.0;

void fillVoiceLike (juce::AudioBuffer<float>& buffer, double& phase, juce::Random& random)
{
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        // The phase is passed by reference, so each block continues the previous block's tone
        // without a jump.
        const auto v = 0.3f * (float) std::sin (phase) + 0.01f * (random.nextFloat() - 0.5f);
        phase += juce::MathConstants<double>::twoPi * 180.0 / cleanBenchRate;
        buffer.setSample (0, i, v);
        buffer.setSample (1, i, v);
    }
}

template <typename Stage>
void runStage (benchmark::State& state, Stage& stage)
{
    const int block = (int) state.range (0);
    juce::AudioBuffer<float> buffer (2, block);
    juce::AudioBuffer<float> delta (2, block);
    juce::Random random (7);
    double phase = 0.0;
    int64_t position = 0;

    for (auto _ : state)
    {
        // Generating the signal and clearing the delta are kept out of the measured time, so only
        // the stage's own work is counted.
        state.PauseTiming();
        fillVoiceLike (buffer, phase, random);
        delta.clear();
        state.ResumeTiming();

        stage.delta = &delta;
        // The position grows by one block per iteration, so the stage walks forward through the
        // published regions as a host's timeline would.
        stage.setTimelinePosition (position);
        juce::dsp::AudioBlock<float> audio (buffer);
        stage.process (audio);
        position += block;
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.SetItemsProcessed (state.iterations() * block);
    // This is audio seconds per wall-clock second; a 512-sample block adds 512 / 48000 ≈ 10.7 ms
    // of audio per iteration.
    state.counters["realtime_x"] = benchmark::Counter ((double) block / cleanBenchRate * (double) state.iterations(),
                                                       benchmark::Counter::kIsRate);
}
} // namespace

static void denoiserBlock (benchmark::State& state)
{
    NoiseAnalyzer analyzer;
    NoiseMap result;
    result.sampleRate = cleanBenchRate;
    result.humHz = 50.0f;
    for (auto& db : result.humHarmonicDb)
        db = 10.0f;
    for (auto& db : result.floorDb)
        db = -70.0f;
    if (state.range (1) == 1)
        result.regions.push_back ({});
    analyzer.publishResult (std::move (result));

    Denoiser stage;
    stage.prepare ({ cleanBenchRate, (juce::uint32) state.range (0), 2 });
    stage.setNoiseAnalyzer (&analyzer);
    stage.setAmount (0.8f);
    stage.setPresence (0.5f);
    runStage (state, stage);
}

static void deBreatherBlock (benchmark::State& state)
{
    BreathAnalyzer analyzer;
    std::vector<BreathRegion> regions;
    if (state.range (1) == 1)
        for (int64_t start = 0; start < (int64_t) 10000 * 96000; start += 96000)
            regions.push_back ({ start + 40000, start + 60000, start + 42000, start + 58000, 0.9f, 0.0f });
    analyzer.publishResult (std::move (regions), cleanBenchRate);

    DeBreather stage;
    stage.prepare ({ cleanBenchRate, (juce::uint32) state.range (0), 2 });
    stage.setBreathAnalyzer (&analyzer);
    stage.setAmount (0.8f);
    stage.setSensitivity (0.5f);
    runStage (state, stage);
}

static void deRoomBlock (benchmark::State& state)
{
    RoomAnalyzer analyzer;
    std::vector<RoomRegion> regions;
    if (state.range (1) == 1)
        for (int64_t start = 0; start < (int64_t) 10000 * 96000; start += 96000)
            regions.push_back ({ start + 30000, start + 80000, start + 35000, start + 70000, 1.0f, { 0.8f, 0.6f, 0.4f, 0.2f } });
    analyzer.publishResult (std::move (regions), cleanBenchRate);

    DeRoom stage;
    stage.prepare ({ cleanBenchRate, (juce::uint32) state.range (0), 2 });
    stage.setRoomAnalyzer (&analyzer);
    stage.setAmount (0.8f);
    stage.setTailMs (200.0f);
    stage.setPresence (0.5f);
    runStage (state, stage);
}

// Each stage runs four times: block sizes 64 and 512, each with path 0 and path 1.
BENCHMARK (denoiserBlock)->ArgsProduct ({ { 64, 512 }, { 0, 1 } });
BENCHMARK (deBreatherBlock)->ArgsProduct ({ { 64, 512 }, { 0, 1 } });
BENCHMARK (deRoomBlock)->ArgsProduct ({ { 64, 512 }, { 0, 1 } });
