/*
 * Benchmarks a vocoder pipeline on a ten-second synthetic voice. Dio estimates F0, StoneMask
 * refines it at the same frame positions, then CheapTrick builds a spectral envelope and D4C an
 * aperiodicity, both sized by CheapTrick's FFT. A synthesiser is fed one frame at a time. analyse
 * builds the per-frame arrays and row-pointer tables that both the synthesis benchmarks and the
 * stage benchmark use, and every benchmark reports rtf, the share of one core needed to keep up
 * with real time.
 */
#include "vocoder/CheapTrick.h"
#include "vocoder/D4C.h"
#include "vocoder/Dio.h"
#include "vocoder/StoneMask.h"
#include "vocoder/VocoderSynthesizer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

using namespace vocoder;

namespace
{
static constexpr double voiceSeconds = 10.0;
static constexpr double framePeriodMs = 5.0;
static constexpr int synthesisBufferSize = 64;
static constexpr int synthesisQueueCapacity = 100;

// A speech-like test voice: a formant-shaped harmonic tone whose F0 wanders between about
// 95 and 230 Hz, broken every 1.6 s by 0.25 s of breathy noise (unvoiced frames).
std::vector<double> makeVocoderVoice (int fs)
{
    const auto length = (size_t) (voiceSeconds * fs);
    std::vector<double> x (length);
    // Xorshift state for the noise, so the voice is the same on every run and at every rate.
    uint32_t seed = 20240601u;
    double phase = 0.0;

    for (size_t n = 0; n < length; ++n)
    {
        const double t = (double) n / fs;
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        // Dividing by 2^32 maps the 32-bit state into [0, 1), so the noise lies in [-0.5, 0.5).
        const double noise = (double) seed / 4294967296.0 - 0.5;
        const bool voiced = std::fmod (t, 1.6) < 1.35;
        // The slow and vibrato sines add at most ±68 Hz, so f0 stays between 82 and 218 Hz.
        const double f0 = 150.0 + 60.0 * std::sin (2.0 * M_PI * 0.35 * t) + 8.0 * std::sin (2.0 * M_PI * 5.5 * t);
        phase += 2.0 * M_PI * f0 / fs;
        double sample = 0.0;

        if (voiced)
        {
            // At 44.1 and 48 kHz the 30-harmonic cap ends the loop before the 0.45·fs limit does:
            // 30 × 218 Hz is about 6.5 kHz.
            for (int k = 1; k <= 30 && k * f0 < 0.45 * fs; ++k)
            {
                const double f = k * f0;
                // A 0.15 floor plus three Gaussian bumps at 650, 1150 and 2700 Hz; a harmonic at
                // exactly 650 Hz gets about 1.15.
                const double formants = 0.15 + std::exp (-0.5 * std::pow ((f - 650.0) / 140.0, 2.0))
                                        + 0.6 * std::exp (-0.5 * std::pow ((f - 1150.0) / 160.0, 2.0))
                                        + 0.3 * std::exp (-0.5 * std::pow ((f - 2700.0) / 220.0, 2.0));
                sample += formants / k * std::sin (k * phase);
            }

            sample = 0.25 * sample + 0.002 * noise;
        }
        else
        {
            sample = 0.05 * noise;
        }

        x[n] = sample;
    }

    return x;
}

// Per-frame analysis results. The envelope and aperiodicity are flat vectors of frames × bins.
// Each entry in the Rows vectors points at one frame's row inside them, in the form the vocoder
// functions take. A copied Analysis keeps pointers into the source's vectors, while moving one
// keeps them valid.
struct Analysis
{
    int fftSize = 0;
    std::vector<double> positions;
    std::vector<double> f0;
    std::vector<double> envelope;
    std::vector<double> aperiodicity;
    std::vector<double*> envelopeRows;
    std::vector<double*> aperiodicityRows;
};

Analysis analyse (const std::vector<double>& x, int fs)
{
    Analysis a;
    DioSettings dio;
    initDioSettings (dio);
    const int length = (int) x.size();
    const int frames = dioFrameCount (fs, length, dio.framePeriodMs);
    a.positions.resize ((size_t) frames);
    std::vector<double> coarse ((size_t) frames);
    estimateF0Dio (x.data(), length, fs, dio, a.positions.data(), coarse.data());
    a.f0.resize ((size_t) frames);
    // StoneMask refines Dio's coarse F0 at the positions Dio produced; the later stages use only
    // the refined a.f0.
    refineF0StoneMask (x.data(), length, fs, a.positions.data(), coarse.data(), frames, a.f0.data());

    CheapTrickSettings cheapTrick;
    initCheapTrickSettings (fs, cheapTrick);
    a.fftSize = cheapTrick.fftSize;
    // One row holds the bins up to Nyquist: an FFT size of 2048 gives 1025 bins.
    const auto bins = (size_t) a.fftSize / 2 + 1;
    a.envelope.resize ((size_t) frames * bins);
    a.aperiodicity.resize ((size_t) frames * bins);

    // The row pointers are taken after both vectors reach their final size, since a later resize
    // could move the data.
    for (size_t i = 0; i < (size_t) frames; ++i)
    {
        a.envelopeRows.push_back (a.envelope.data() + i * bins);
        a.aperiodicityRows.push_back (a.aperiodicity.data() + i * bins);
    }

    estimateEnvelopeCheapTrick (x.data(), length, fs, a.positions.data(), a.f0.data(), frames, cheapTrick, a.envelopeRows.data());

    D4CSettings d4c;
    initD4CSettings (d4c);
    // D4C uses CheapTrick's FFT size, so both tables have the same row length.
    estimateAperiodicityD4C (x.data(), length, fs, a.positions.data(), a.f0.data(), frames, a.fftSize, d4c, a.aperiodicityRows.data());
    return a;
}

// Queues one frame at a time and renders every buffer it allows, as the pitch shifter does.
double synthesise (const Analysis& a, int fs, VocoderSynthesizer& synth)
{
    // Resetting first lets every iteration render the same frames from the same starting state.
    resetSynthesizer (synth);
    double sum = 0.0;

    for (size_t i = 0; i < a.f0.size(); ++i)
    {
        queueSynthesisFrames (a.f0.data() + i, 1, a.envelopeRows.data() + i, a.aperiodicityRows.data() + i, synth);

        // Drains every buffer available after each queued frame. Summing each buffer's first
        // sample makes the result depend on the rendered audio.
        while (synthesizeNextBuffer (synth) == 1)
            sum += synth.buffer[0];
    }

    return sum;
}

// Example: if one iteration takes 0.5 s of CPU on the 10 s voice, the inverted rate gives an rtf
// of 0.05.
void setRealTimeFactor (benchmark::State& state)
{
    // CPU seconds per second of audio (rates divide by CPU time): the share of one core
    // the work needs to keep up with real time.
    state.counters["rtf"] = benchmark::Counter (voiceSeconds * (double) state.iterations(),
                                                benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

static void vocoderAnalysis (benchmark::State& state)
{
    const int fs = (int) state.range (0);
    const auto x = makeVocoderVoice (fs);

    for (auto _ : state)
    {
        // A fresh Analysis each iteration, so the time includes allocating its vectors.
        auto a = analyse (x, fs);
        benchmark::DoNotOptimize (a.aperiodicity.data());
    }

    setRealTimeFactor (state);
}
BENCHMARK (vocoderAnalysis)->Arg (44100)->Arg (48000)->Unit (benchmark::kMillisecond);

static void vocoderSynthesis (benchmark::State& state)
{
    const int fs = (int) state.range (0);
    // The analysis runs once outside the loop, so only synthesis is timed.
    const auto a = analyse (makeVocoderVoice (fs), fs);
    VocoderSynthesizer synth;
    initSynthesizer (fs, framePeriodMs, a.fftSize, synthesisBufferSize, synthesisQueueCapacity, synth);

    for (auto _ : state)
        benchmark::DoNotOptimize (synthesise (a, fs, synth));

    // Released only after the timing loop, so the release is not timed.
    releaseSynthesizer (synth);
    setRealTimeFactor (state);
}
BENCHMARK (vocoderSynthesis)->Arg (44100)->Arg (48000)->Unit (benchmark::kMillisecond);

static void vocoderAnalysisAndSynthesis (benchmark::State& state)
{
    const int fs = (int) state.range (0);
    const auto x = makeVocoderVoice (fs);
    VocoderSynthesizer synth;
    // The synthesiser is set up once before the loop with an FFT size of 2048; each iteration then
    // both analyses and synthesises.
    initSynthesizer (fs, framePeriodMs, 2048, synthesisBufferSize, synthesisQueueCapacity, synth);

    for (auto _ : state)
    {
        const auto a = analyse (x, fs);
        benchmark::DoNotOptimize (synthesise (a, fs, synth));
    }

    releaseSynthesizer (synth);
    setRealTimeFactor (state);
}
BENCHMARK (vocoderAnalysisAndSynthesis)->Arg (44100)->Arg (48000)->Unit (benchmark::kMillisecond);

// The analysis stages one by one, each on the F0 the full analysis gives.
static void vocoderStage (benchmark::State& state)
{
    const int fs = 48000;
    const int stage = (int) state.range (0);
    const auto x = makeVocoderVoice (fs);
    const int length = (int) x.size();
    // Stage 0 runs Dio alone and skips the full analysis. Its empty Analysis has fftSize 0, so
    // bins is 1 and the rows go unused.
    const auto a = stage == 0 ? Analysis {} : analyse (x, fs);
    const int frames = dioFrameCount (fs, length, framePeriodMs);
    // Stages 0 and 1 write F0 into out; stages 2 and 3 write their tables through rowPointers.
    std::vector<double> out ((size_t) frames);
    std::vector<double> positions ((size_t) frames);
    const auto bins = (size_t) (a.fftSize / 2 + 1);
    std::vector<double> rows ((size_t) frames * bins);
    std::vector<double*> rowPointers;

    for (size_t i = 0; i < (size_t) frames; ++i)
        rowPointers.push_back (rows.data() + i * bins);

    for (auto _ : state)
    {
        if (stage == 0)
        {
            DioSettings dio;
            initDioSettings (dio);
            estimateF0Dio (x.data(), length, fs, dio, positions.data(), out.data());
        }
        else if (stage == 1)
        {
            refineF0StoneMask (x.data(), length, fs, a.positions.data(), a.f0.data(), frames, out.data());
        }
        else if (stage == 2)
        {
            CheapTrickSettings cheapTrick;
            initCheapTrickSettings (fs, cheapTrick);
            estimateEnvelopeCheapTrick (x.data(), length, fs, a.positions.data(), a.f0.data(), frames, cheapTrick, rowPointers.data());
        }
        else
        {
            D4CSettings d4c;
            initD4CSettings (d4c);
            estimateAperiodicityD4C (x.data(), length, fs, a.positions.data(), a.f0.data(), frames, a.fftSize, d4c, rowPointers.data());
        }

        benchmark::DoNotOptimize (rows.data());
        benchmark::DoNotOptimize (out.data());
    }

    setRealTimeFactor (state);
}
// DenseRange gives four runs, numbered 0 to 3 in the order the arg name lists the stages.
BENCHMARK (vocoderStage)->ArgName ("dio_stonemask_cheaptrick_d4c")->DenseRange (0, 3)->Unit (benchmark::kMillisecond);
