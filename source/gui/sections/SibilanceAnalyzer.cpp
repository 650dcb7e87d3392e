/*
 * Finds sibilance in voice audio. analyzeSamples cuts a block into Hann-windowed frames,
 * analyzeFrameAt turns each frame into FFT magnitudes, and analyzeFrame measures band features,
 * tracks events, then scores bins and locates a band before accumulating the result. Frame counts,
 * the previous high-band level and event state live in stats and persist across passes until
 * clear. passWeight and recencyWeight hold only for the frame in progress and are reset to 1
 * afterwards.
 */
#include "gui/sections/SibilanceAnalyzer.h"

#include "dsp/core/Clamp.h"
#include "gui/sections/SibilanceBands.h"

#include <algorithm>
#include <cmath>

namespace
{
using dspcore::clamp01;

} // namespace

// work holds twice frameSize because JUCE's frequency-only transform needs a buffer of twice the
// transform size.
SibilanceAnalyzer::SibilanceAnalyzer()
    : window ((size_t) frameSize), work ((size_t) frameSize * 2), frame ((size_t) frameSize / 2),
      weighted ((size_t) frameSize / 2), plain ((size_t) frameSize / 2)
{
    // A symmetric Hann window that is 0 at both ends and 1 at its centre.
    for (int k = 0; k < frameSize; ++k)
        window[(size_t) k] = 0.5f - 0.5f * std::cos (juce::MathConstants<float>::twoPi * (float) k / (float) (frameSize - 1));
}

void SibilanceAnalyzer::clear()
{
    stats = {};
    histogram.clear();
    // The statistics and histogram are cleared, but the previous result stored by rememberResult
    // is kept.
    recencyWeight = passWeight = 1.0f;
}

void SibilanceAnalyzer::rememberResult (float freqHz, float width, float confidence)
{
    hasPrevious = true;
    previousFreqHz = freqHz;
    previousWidth = width;
    previousConfidence = confidence;
}

int SibilanceAnalyzer::framesInPass (int count)
{
    // Example: a block of frameSize + 3 * hopSize samples gives 4 frames. A block below
    // minimumSamples gives none.
    return count < minimumSamples ? 0 : (count - frameSize) / hopSize + 1;
}

bool SibilanceAnalyzer::analyzeSamples (const float* samples, int count, double sampleRate, float weight)
{
    recencyWeight = passWeight = 1.0f;
    if (count < minimumSamples || sampleRate <= 0.0)
        return false;
    for (int frameIndex = 0; frameIndex < framesInPass (count); ++frameIndex)
        analyzeFrameAt (samples, count, frameIndex * hopSize, sampleRate, weight);
    // This is true when any frame has been analysed since the last clear, not only in this pass.
    return stats.analysedFrames > 0;
}

void SibilanceAnalyzer::analyzeFrameAt (const float* samples, int count, int start, double sampleRate, float weight)
{
    if (start < 0 || start + frameSize > count || sampleRate <= 0.0)
        return;
    passWeight = clamp01 (weight);
    // Frames later in the block weigh more. A frame centred at the block's middle gives 0.34 +
    // 0.66 * 0.25 ≈ 0.51, and one at the end approaches 1.
    const auto position = (float) (start + frameSize / 2) / (float) std::max (count, 1);
    recencyWeight = 0.34f + 0.66f * clamp01 (position * position);
    std::fill (work.begin(), work.end(), 0.0f);
    for (int k = 0; k < frameSize; ++k)
    {
        const auto x = samples[start + k];
        // Non-finite samples are treated as 0 so the FFT stays finite.
        work[(size_t) k] = (std::isfinite (x) ? x : 0.0f) * window[(size_t) k];
    }
    fft.performFrequencyOnlyForwardTransform (work.data(), true);
    for (int k = 0; k < frameSize / 2; ++k)
    {
        const auto m = work[(size_t) k] / 1024.0f;
        frame[(size_t) k] = m < 1.0e-9f ? 0.0f : m;
    }
    analyzeFrame (frame.data(), frameSize / 2, sampleRate);
    // Both weights are reset so that frames fed directly to analyzeFrame count at full weight.
    recencyWeight = passWeight = 1.0f;
}

SibilanceAnalyzer::FrameFeatures SibilanceAnalyzer::measureFrame (const float* m, int n, double sampleRate)
{
    FrameFeatures f;
    const auto nyquist = (float) sampleRate * 0.5f;
    f.binHz = nyquist / (float) n;
    // At 48 kHz the high band runs from 3400 to 12000 Hz; at 8 kHz it runs from 3200 to 3680 Hz.
    f.hiLow = std::min (0.8f * nyquist, 3400.0f);
    f.hiTop = std::min (0.92f * nyquist, 12000.0f);
    if (f.hiLow + 8.0f * f.binHz > 12000.0f)
        f.hiTop = f.hiLow + 8.0f * f.binHz;
    const sibilance::Spectrum spectrum { m, n };
    const int bLow = sibilance::binForFrequency (120.0f, f.binHz, n);
    const int bMid = sibilance::binForFrequency (2500.0f, f.binHz, n);
    f.bHiLo = sibilance::binForFrequency (f.hiLow, f.binHz, n);
    f.bHiTop = sibilance::binForFrequency (f.hiTop, f.binHz, n);
    const auto lowRms = std::sqrt (spectrum.bandMeanSquare (bLow, bMid) + 1.0e-12f);
    const auto midRms = std::sqrt (spectrum.bandMeanSquare (bMid, f.bHiLo) + 1.0e-12f);
    f.hiRms = std::sqrt (spectrum.bandMeanSquare (f.bHiLo, f.bHiTop) + 1.0e-12f);

    // Rise is the growth of the high band since the previous frame, including frames from an
    // earlier pass. The first frame after a clear has no rise.
    const auto rise = stats.analysedFrames >= 1 ? std::max (f.hiRms - stats.prevHighRms, 0.0f) : 0.0f;
    stats.prevHighRms = f.hiRms;
    ++stats.analysedFrames;

    const auto hi2 = f.hiRms * f.hiRms;
    f.ratio = clamp01 ((f.hiRms / (0.85f * midRms + 0.65f * lowRms + 1.0e-12f) - 0.16f) / 0.64f);
    f.level = clamp01 ((f.hiRms - 2.0e-6f) / 2.0e-5f);
    f.share = clamp01 ((hi2 / (midRms * midRms + lowRms * lowRms + hi2 + 1.0e-12f) - 0.08f) / 0.30f);
    f.flat = clamp01 ((spectrum.spectralFlatness (f.bHiLo, f.bHiTop) - 0.12f) / 0.33f);
    // The four weights sum to 1, so the score stays in 0..1.
    f.score = clamp01 (0.30f * f.share + 0.34f * f.ratio + 0.24f * f.flat + 0.12f * f.level);
    // Example: a high RMS of 1e-5 after 0.5e-5 gives an onset of 0.5. A near-silent high band
    // gives 0.
    f.onset = f.hiRms > 2.0e-6f ? clamp01 (rise / (f.hiRms + 1.0e-12f)) : 0.0f;
    // A candidate only needs a moderately bright and noisy high band. A strong frame also needs a
    // higher score and a sudden rise.
    f.candidate = f.score >= 0.18f && f.flat >= 0.12f && f.ratio >= 0.10f && f.share >= 0.06f;
    f.strong = f.score >= 0.30f && f.flat >= 0.18f && f.ratio >= 0.18f && f.onset >= 0.12f;
    return f;
}

void SibilanceAnalyzer::trackEvents (const FrameFeatures& f)
{
    if (f.candidate)
    {
        // A new event is counted only when no event is open and the cooldown has run out. It is
        // set to 10 and decremented in the same frame, so the earliest next count is 10 frames
        // later. A candidate run that starts during the cooldown sets inEvent without being
        // counted.
        if (! stats.inEvent && stats.eventCooldown < 1)
        {
            ++stats.eventCount;
            stats.eventCooldown = 10;
            clearEvent();
        }
        stats.inEvent = true;
    }
    else if (stats.inEvent)
    {
        finalizeEvent();
        stats.inEvent = false;
    }
    if (stats.eventCooldown > 0)
        --stats.eventCooldown;
    if (f.strong)
        stats.strongSeen = true;
}

void SibilanceAnalyzer::analyzeFrame (const float* m, int n, double sampleRate)
{
    // Spectra with fewer than 64 bins are ignored.
    if (m == nullptr || n < 64 || sampleRate <= 0.0)
        return;
    if (m != frame.data())
    {
        // Frames fed from outside (the scope's spectrum) may carry non-finite
        // values; they count as 0 so one bad frame never poisons the listen.
        feed.assign (m, m + n);
        for (auto& v : feed)
            v = std::isfinite (v) ? v : 0.0f;
        m = feed.data();
    }
    const auto f = measureFrame (m, n, sampleRate);
    trackEvents (f);
    // trackEvents has already seen the frame, so quiet or weak frames still close events before
    // they skip band scoring.
    if (f.hiRms <= 2.0e-6f || f.score < 0.08f || f.flat < 0.04f)
        return;
    PeakBand band;
    if (! scoreBins (m, n, f, band) || ! locateBand (f, band))
        return;
    accumulate (f, band);
}
