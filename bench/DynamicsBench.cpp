#include "dsp/dynamics/DeEsser.h"
#include "dsp/dynamics/Dynamics.h"
#include "dsp/dynamics/DynamicsMakeup.h"
#include "dsp/tone/MicPre.h"
#include "dsp/tone/TapeStage.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

// Per-block cost of the dynamics, de-esser, Mic Pre and tape modules at 48 kHz
// stereo in 512-sample blocks, fed with a speech-like signal: a voiced harmonic
// series with a moving pitch and bursts of band-limited hiss (sibilants). A
// buffer marked clear would let some work be skipped, so every block is real audio.
namespace
{
constexpr double dynamicsBenchRate = 48000.0;
constexpr int benchBlock = 512;
constexpr int benchChannels = 2;

std::vector<float> makeVoice (int numSamples)
{
    std::vector<float> out ((size_t) numSamples);
    juce::Random random (11);
    double phase = 0.0;
    float hissState = 0.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto t = i / dynamicsBenchRate;
        const auto f0 = 140.0 + 30.0 * std::sin (2.0 * juce::MathConstants<double>::pi * 1.3 * t);
        phase += 2.0 * juce::MathConstants<double>::pi * f0 / dynamicsBenchRate;

        double voiced = 0.0;
        for (int h = 1; h <= 12; ++h)
            voiced += std::sin (h * phase) / h;

        // Sibilant bursts: 120 ms of high-passed noise every 0.6 s.
        const auto white = random.nextFloat() * 2.0f - 1.0f;
        const auto highPassed = white - hissState;
        hissState += 0.3f * (white - hissState);
        const auto sibilant = std::fmod (t, 0.6) < 0.12 ? 0.25f * highPassed : 0.0f;

        out[(size_t) i] = 0.3f * (float) voiced + sibilant;
    }
    return out;
}

// Feeds the next block of the looping voice into the buffer.
struct BlockFeeder
{
    BlockFeeder() : voice (makeVoice ((int) dynamicsBenchRate * 4)), buffer (benchChannels, benchBlock) {}

    juce::AudioBuffer<float>& next()
    {
        for (int ch = 0; ch < benchChannels; ++ch)
            buffer.copyFrom (ch, 0, voice.data() + position, benchBlock);
        position = (position + benchBlock) % ((int) voice.size() - benchBlock);
        return buffer;
    }

    std::vector<float> voice;
    juce::AudioBuffer<float> buffer;
    int position = 0;
};

void reportRealtime (benchmark::State& state)
{
    state.SetItemsProcessed (state.iterations() * benchBlock);
    state.counters["realtime_x"] = benchmark::Counter ((double) benchBlock / dynamicsBenchRate * (double) state.iterations(),
                                                       benchmark::Counter::kIsRate);
}

const juce::dsp::ProcessSpec benchSpec { dynamicsBenchRate, (juce::uint32) benchBlock, (juce::uint32) benchChannels };

// A setting moving all the time, as automation draws it: a new target every
// block along a slow sine between low and high.
float automatedSetting (int block, float low, float high)
{
    return low + (high - low) * 0.5f * (1.0f + (float) std::sin (0.05 * block));
}
} // namespace

// Arg 0: mix 1; 1: mix 0.6; 2: level amount and mix moving all the time.
static void dynamicsWithMakeup (benchmark::State& state)
{
    BlockFeeder feeder;
    Dynamics dynamics;
    DynamicsMakeup makeup;
    dynamics.prepare (benchSpec);
    makeup.prepare (dynamicsBenchRate);
    const auto moving = state.range (0) == 2;
    int block = 0;

    for (auto _ : state)
    {
        const auto mix = moving ? automatedSetting (block, 0.5f, 1.0f) : (state.range (0) == 0 ? 1.0f : 0.6f);
        const auto level = moving ? automatedSetting (block, 0.2f, 0.9f) : 0.6f;
        ++block;
        dynamics.setParameters (Dynamics::styleStudio, true, true, 0.7f, level, mix, 8.0f, 3.0f, 0.1f, 120.0f, 10.0f,
                                800.0f, true);
        auto& buffer = feeder.next();
        dynamics.process (juce::dsp::AudioBlock<float> (buffer));
        makeup.process (buffer, true, dynamics.getAverageReductionOut(), dynamics.getInputLevelOut(), mix);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    reportRealtime (state);
}
BENCHMARK (dynamicsWithMakeup)->Arg (0)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);

// Arg 0: POST; 1: LIVE; 2: POST with the frequency moving all the time.
static void deEsser (benchmark::State& state)
{
    BlockFeeder feeder;
    DeEsser stage;
    stage.prepare (benchSpec);
    stage.setLiveMode (state.range (0) == 1);
    stage.setActive (true);
    const auto moving = state.range (0) == 2;
    int block = 0;

    for (auto _ : state)
    {
        stage.setAmount (0.6f);
        stage.setFrequency (moving ? automatedSetting (block++, 4000.0f, 9000.0f) : 6500.0f);
        stage.setWidth (0.62f);
        stage.setSensitivity (0.5f);
        stage.setReleaseMs (90.0f);
        auto& buffer = feeder.next();
        stage.process (juce::dsp::AudioBlock<float> (buffer));
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    reportRealtime (state);
}
BENCHMARK (deEsser)->Arg (0)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);

static void micPre (benchmark::State& state)
{
    BlockFeeder feeder;
    MicPre stage;
    stage.prepare (dynamicsBenchRate);

    for (auto _ : state)
    {
        stage.setParameters ((int) state.range (0), MicPre::voicingFull, 0.6f, 0.8f);
        auto& buffer = feeder.next();
        stage.process (buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    reportRealtime (state);
}
BENCHMARK (micPre)->Arg (MicPre::typeTube)->Arg (MicPre::typeTransformer)->Arg (MicPre::typeSolidState)
    ->Unit (benchmark::kMicrosecond);

// The tube model with drive and mix moving all the time.
static void micPreMoving (benchmark::State& state)
{
    BlockFeeder feeder;
    MicPre stage;
    stage.prepare (dynamicsBenchRate);
    int block = 0;

    for (auto _ : state)
    {
        stage.setParameters (MicPre::typeTube, MicPre::voicingFull, automatedSetting (block, 0.3f, 0.9f),
                             automatedSetting (block, 0.5f, 1.0f));
        ++block;
        auto& buffer = feeder.next();
        stage.process (buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    reportRealtime (state);
}
BENCHMARK (micPreMoving)->Unit (benchmark::kMicrosecond);

static void tapeStage (benchmark::State& state)
{
    BlockFeeder feeder;
    TapeStage stage;
    const auto modulation = state.range (0) == 1 ? 0.3f : 0.0f;
    stage.setParameters (true, TapeStage::speed15, 0.4f, 6.0f, 0.2f, 0.1f, 0.8f, modulation, modulation);
    stage.prepare (dynamicsBenchRate);

    for (auto _ : state)
    {
        stage.setParameters (true, TapeStage::speed15, 0.4f, 6.0f, 0.2f, 0.1f, 0.8f, modulation, modulation);
        auto& buffer = feeder.next();
        stage.process (buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    reportRealtime (state);
}
BENCHMARK (tapeStage)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
