/*
 * Estimates a recording's noise from its captured samples. measureNoiseFrames runs a six-band
 * envelope follower over the capture and keeps one snapshot per 256 samples. runAnalysis takes the
 * 5th and 90th percentiles of the frame levels that are not silent as the noise and speech levels.
 * bandStatistics and bandWeights turn the frames into per-band weights, and suggest maps the level
 * ratio and the weights to a suggested amount, presence and smoothing. measureNoiseSpectrum, which
 * relies on the noiseLevel that runAnalysis has already set, averages the spectrum of noise-only
 * windows for hum detection. Progress is stored at fixed steps from 0.05 to 0.97 before the result
 * is published.
 */
#include "analysis/AnalysisBandSplit.h"
#include "analysis/BreathAnalyzer.h"
#include "analysis/NoiseAnalyzer.h"
#include "analysis/TimelineJumps.h"

#include "dsp/core/Decibels.h"
#include "dsp/core/OnePole.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
// Samples per analysis frame; the follower keeps one envelope snapshot for every 256 samples.
constexpr int noiseFrameSize = 256;
constexpr size_t noiseBandCount = NoiseAnalyzer::numBands;
using NoiseBandValues = std::array<float, noiseBandCount>;


float decibels (float value) { return dspcore::gainToDecibels (value); }

struct NoiseFrames
{
    // env holds the six band envelopes of each frame, and level holds their sum.
    std::vector<NoiseBandValues> env;
    std::vector<float> level;
};

// Five cascaded low-passes split each sample into six bands with an envelope
// each; all restart where the timeline jumps.
class NoiseSampleFollower
{
public:
    // Envelopes rise with a 5 ms pole and fall with a 30 ms pole.
    explicit NoiseSampleFollower (double rate) : attack ((float) dspcore::poleForTime (0.005, rate)), release ((float) dspcore::poleForTime (0.03, rate))
    {
        static constexpr float cutoffs[5] = { 80.0f, 300.0f, 1200.0f, 3500.0f, 9000.0f };
        analysisbands::prepareLowPasses (filters, cutoffs, rate, noiseFrameSize);
        restart();
    }

    void restart()
    {
        analysisbands::resetLowPasses (filters);
        // The 1e-10 floor, also kept by push, keeps the later ratios and decibels away from zero.
        env.fill (1e-10f);
    }

    void push (float x)
    {
        NoiseBandValues bands;
        analysisbands::splitSample (filters, x, bands.data());
        for (size_t b = 0; b < noiseBandCount; ++b)
            env[b] = std::max (dspcore::followAttackRelease (env[b], std::abs (bands[b]), attack, release), 1e-10f);
    }

    const NoiseBandValues& envelopes() const noexcept { return env; }

private:
    analysisbands::LowPasses<noiseBandCount - 1> filters;
    NoiseBandValues env {};
    float attack, release;
};

NoiseFrames measureNoiseFrames (const AnalysisCapture& capture, int64_t n, AnalysisStatus& status)
{
    NoiseFrames frames { std::vector<NoiseBandValues> ((size_t) n), std::vector<float> ((size_t) n) };
    NoiseSampleFollower follower (capture.captureRate);
    const auto jumps = timelineJumpOffsets (capture.chunks);
    size_t nextJump = 0, j = 0;

    for (int64_t i = 0; i < capture.writtenCount; ++i)
    {
        // Only the next offset is compared, so this relies on the jump offsets being in ascending
        // order.
        if (nextJump < jumps.size() && jumps[nextJump] == i)
        {
            follower.restart();
            ++nextJump;
        }
        follower.push (capture.samples[(size_t) i]);
        // A frame is stored after samples 255, 511, 767 and so on; 1000 samples give n = 3 frames,
        // and the 232 samples left over are followed but not stored.
        if ((i + 1) % noiseFrameSize != 0 || (int64_t) j >= n)
            continue;

        frames.env[j] = follower.envelopes();
        double sum = 0.0;
        for (const auto e : frames.env[j])
            sum += e;
        frames.level[j] = (float) sum;
        // Progress runs from 0.05 to 0.4 across the frames.
        if (j % 256 == 0)
            status.progress.store ((float) (0.05 + 0.35 * (double) j / (double) n));
        ++j;
    }
    return frames;
}

struct BandStatistics
{
    NoiseBandValues floor {}, high {}, mean {};
};

// For each band, floor is the 5th percentile and high the 90th percentile of the envelopes at or
// above 1e-10; with 100 values these are indices 5 and 90. mean averages only frames whose level
// lies between 0.3 and 6 times the noise level, and falls back to floor when no frame does.
BandStatistics bandStatistics (const NoiseFrames& frames, float noiseLevel)
{
    BandStatistics stats;
    std::vector<float> values;
    for (size_t b = 0; b < noiseBandCount; ++b)
    {
        values.clear();
        for (const auto& env : frames.env)
            values.push_back (env[b]);
        std::sort (values.begin(), values.end());
        const auto first = std::lower_bound (values.begin(), values.end(), 1e-10f);
        const auto m = (size_t) (values.end() - first);
        stats.floor[b] = m >= 2 ? first[(size_t) (0.05 * (double) m)] : 1e-10f;
        stats.high[b] = m >= 2 ? first[(size_t) (0.9 * (double) m)] : 1e-4f;
    }

    NoiseBandValues sum {};
    int count = 0;
    for (size_t j = 0; j < frames.level.size(); ++j)
    {
        if (frames.level[j] < 0.3f * noiseLevel || frames.level[j] > 6.0f * noiseLevel)
            continue;
        for (size_t b = 0; b < noiseBandCount; ++b)
            sum[b] += frames.env[j][b];
        ++count;
    }
    for (size_t b = 0; b < noiseBandCount; ++b)
        stats.mean[b] = count > 0 ? sum[b] / (float) count : stats.floor[b];
    return stats;
}

NoiseBandValues bandWeights (const BandStatistics& stats, float s)
{
    const auto g = 0.8f + (1.15f - 0.8f) * s;
    float total = 0.0f;
    for (const auto m : stats.mean)
        total += m;

    NoiseBandValues weights {};
    for (size_t b = 0; b < noiseBandCount; ++b)
    {
        const float snr = stats.floor[b] > 1e-10f ? decibels (stats.high[b] / stats.floor[b]) : 60.0f;
        float dominance = 1.0f;
        if (snr >= 30.0f)
            dominance = 0.0f;
        else if (snr > 4.0f)
        {
            const auto x = (snr - 4.0f) / 26.0f;
            dominance = 1.0f - (3.0f - 2.0f * x) * x * x;
        }
        if (total > 1e-10f)
            dominance *= std::clamp (6.0f * stats.mean[b] / total, 0.4f, 1.3f);
        weights[b] = std::clamp (dominance * g, 0.0f, 1.0f);
    }
    return weights;
}

struct Suggestions
{
    float amount = 0.0f, presence = 0.0f, smoothMs = 40.0f;
};

Suggestions suggest (float p, const NoiseBandValues& w)
{
    Suggestions out;
    float a = 0.05f;
    if (p <= 12.0f)
        a = 0.35f;
    else if (p <= 20.0f)
        a = 0.35f - 0.09f * (p - 12.0f) / 8.0f;
    else if (p <= 30.0f)
        a = 0.26f - (0.26f - 0.16f) * (p - 20.0f) / 10.0f;
    else if (p <= 45.0f)
        a = 0.16f - 0.11f * (p - 30.0f) / 15.0f;

    const auto low = (w[0] + w[1]) / 2.0f;
    const auto top = (w[3] + w[4] + w[5]) / 3.0f;
    const auto all = (w[0] + w[1] + w[2] + w[3] + w[4] + w[5]) / 6.0f;
    const auto b = std::clamp (0.08f * std::max (low, top) + 0.3f * all + 0.05f, 0.0f, 0.38f);
    out.amount = std::max (a, b);
    if (p > 42.0f)
        out.amount = std::min (out.amount, 0.14f);
    else if (p > 34.0f)
        out.amount = std::min (out.amount, 0.2f);

    // Presence starts from the mean weight of bands 2 to 4 and is raised for ratios below 25 dB
    // (×1.15 at 12 dB). It is then scaled from 0.45 up to 0.85 as the amount approaches 0.35, and
    // capped at 0.1.
    auto v = 0.25f * (w[2] + w[3] + w[4]) / 3.0f;
    if (p < 25.0f)
        v *= 1.15f - (1.15f - 1.0f) * (p - 12.0f) / 13.0f;
    v *= 0.45f + (0.85f - 0.45f) * out.amount / 0.35f;
    out.presence = std::clamp (v, 0.0f, 0.1f);

    out.smoothMs = p > 35.0f ? 65.0f : p > 25.0f ? 85.0f : p > 18.0f ? 110.0f : 140.0f;
    return out;
}

} // namespace

void NoiseAnalyzer::compactCapture()
{
    BreathAnalyzer::compactCapture (capture);
}

void NoiseAnalyzer::runAnalysis (float sensitivity)
{
    // Only a run whose state is still running is analysed; half a second of capture is the least
    // accepted.
    if (status.state.load() != AnalysisStatus::running)
        return;
    const auto rate = capture.captureRate;
    if (capture.writtenCount < (int64_t) (0.5 * rate))
        return returnToIdle (status);

    const auto s = std::clamp (sensitivity, 0.0f, 1.0f);
    compactCapture();
    // Chunks are sorted by transport position so that the front and back chunks bound the region
    // below.
    std::sort (capture.chunks.begin(), capture.chunks.end(), [] (const CaptureChunk& a, const CaptureChunk& b) { return a.transportPos < b.transportPos; });
    status.progress.store (0.05f);
    const auto n = capture.writtenCount / noiseFrameSize;
    if (n < 4)
        return returnToIdle (status);

    const auto frames = measureNoiseFrames (capture, n, status);
    status.progress.store (0.4f);
    auto sorted = frames.level;
    std::sort (sorted.begin(), sorted.end());
    // Frames below 1e-4 count as silent and are left out. With 200 frames that are not silent, the
    // noise level is the sorted level at silent + 10 and the speech level the one at silent + 180.
    const auto silent = (size_t) (std::lower_bound (sorted.begin(), sorted.end(), 1e-4f) - sorted.begin());
    const auto m = sorted.size() - silent;
    if (m < 4)
        return returnToIdle (status);
    noiseLevel = sorted[silent + (size_t) (0.05 * (double) m)];
    speechLevel = sorted[silent + (size_t) (0.9 * (double) m)];

    const auto stats = bandStatistics (frames, noiseLevel);
    NoiseMap result;
    result.sampleRate = rate;
    for (size_t b = 0; b < noiseBandCount; ++b)
    {
        result.floorDb[b] = decibels (stats.floor[b]);
        bandFloorDb[b].store (result.floorDb[b]);
    }
    status.progress.store (0.5f);
    const auto weights = bandWeights (stats, s);
    status.progress.store (0.7f);

    if (! capture.chunks.empty())
    {
        NoiseRegion region;
        region.start = capture.chunks.front().transportPos;
        region.end = capture.chunks.back().transportPos + capture.chunks.back().numSamples;
        // The core is trimmed by 35 ms at the start and 58 ms at the end; a region shorter than 93
        // ms keeps its full span.
        region.coreStart = region.start + (int64_t) (0.035 * rate);
        region.coreEnd = region.end - (int64_t) (0.058 * rate);
        if (region.coreStart >= region.coreEnd)
        {
            region.coreStart = region.start;
            region.coreEnd = region.end;
        }
        region.confidence = 1.0f;
        std::copy (weights.begin(), weights.end(), region.band);
        result.regions.push_back (region);
    }
    status.progress.store (0.75f);

    // The speech-to-noise ratio in dB; 60 dB stands in when either level is too small to divide.
    const auto p = noiseLevel > 1e-10f && speechLevel > 1e-10f ? decibels (speechLevel / noiseLevel) : 60.0f;
    snrDb.store (p);
    const auto suggestion = suggest (p, weights);
    suggestedAmount.store (suggestion.amount);
    suggestedPresence.store (suggestion.presence);
    suggestedSmoothMs.store (suggestion.smoothMs);
    status.progress.store (0.8f);

    if (measureNoiseSpectrum (frames.level))
        detectHum();
    // humHz and the harmonic levels are copied as they stand, whether or not detectHum ran in this
    // call.
    result.humHz = humHz;
    std::copy (std::begin (humHarmonicDb), std::end (humHarmonicDb), std::begin (result.humHarmonicDb));
    status.progress.store (0.97f);
    publishResult (std::move (result));
}

bool NoiseAnalyzer::measureNoiseSpectrum (const std::vector<float>& frameLevels)
{
    static constexpr int size = 2048;
    const auto count = capture.writtenCount;
    if (count < size)
        return false;

    // Order 11 gives a 2048-point transform; the buffer is twice that size for the real-only
    // transform.
    juce::dsp::FFT fft (11);
    std::vector<float> window (size), buffer (2 * size);
    for (int i = 0; i < size; ++i)
        window[(size_t) i] = 0.5f * (1.0f - (float) std::cos (juce::MathConstants<double>::twoPi * i / size));
    std::vector<double> sums (numBins);
    int noiseFrames = 0;
    const auto lastFrame = (int64_t) frameLevels.size() - 1;

    // Windows of 2048 samples are taken every 512 samples, and a window is used only when the
    // loudest 256-sample frame it covers lies between 0.3 and 4 times the noise level. The window
    // starting at 512 covers frames 2 to 9; frame indices are clamped to the last frame because
    // trailing samples have none.
    for (int64_t start = 0, frame = 0; start + size <= count; start += 512, ++frame)
    {
        if (frame % 256 == 0)
            status.progress.store ((float) (0.8 + 0.15 * (double) start / (double) count));
        float largest = 0.0f;
        for (auto l = std::clamp<int64_t> (start / noiseFrameSize, 0, lastFrame); l <= std::clamp<int64_t> ((start + size - 1) / noiseFrameSize, 0, lastFrame); ++l)
            largest = std::max (largest, frameLevels[(size_t) l]);
        if (largest < 0.3f * noiseLevel || largest > 4.0f * noiseLevel)
            continue;

        std::fill (buffer.begin(), buffer.end(), 0.0f);
        for (int i = 0; i < size; ++i)
            buffer[(size_t) i] = capture.samples[(size_t) (start + i)] * window[(size_t) i];
        fft.performRealOnlyForwardTransform (buffer.data(), true);
        for (size_t k = 0; k < numBins; ++k)
            sums[k] += (double) buffer[2 * k] * buffer[2 * k] + (double) buffer[2 * k + 1] * buffer[2 * k + 1];
        ++noiseFrames;
    }
    if (noiseFrames == 0)
        return false;

    noisePower.resize (numBins);
    for (size_t k = 0; k < numBins; ++k)
        noisePower[k] = (float) std::max (1e-20, sums[k] / noiseFrames);
    return true;
}
