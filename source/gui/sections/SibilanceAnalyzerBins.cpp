/*
 * Scores each bin of a frame's high band for sibilant energy, then finds the frame's sibilant
 * centre frequency from those scores. scoreBins fills the member buffers weighted (score times a
 * frequency prior) and plain (score times the prior's square root) and records the best bin in a
 * PeakBand. locateBand reads the same buffers and PeakBand, so it has to run after scoreBins on
 * the same frame. Both take their band limits and bin width from a FrameFeatures measured
 * beforehand.
 */
#include "gui/sections/SibilanceAnalyzer.h"

#include "dsp/core/Clamp.h"
#include "gui/sections/SibilanceBands.h"

#include <algorithm>
#include <cmath>

namespace
{
using dspcore::clamp01;

// Weights a frequency by how typical it is of sibilance: a 0.52 base plus Gaussian bumps at 6400
// and 7900 Hz, damped at the edges and held to 0.3..1. At 6400 Hz the first bump adds its full
// 0.38 and the second about 0.08, giving about 0.98.
float frequencyPrior (float hz)
{
    auto prior = 0.52f + 0.38f * std::exp (-0.5f * std::pow ((hz - 6400.0f) / 1750.0f, 2.0f))
               + 0.10f * std::exp (-0.5f * std::pow ((hz - 7900.0f) / 2200.0f, 2.0f));
    // Below 4300 Hz the factor falls linearly to 0.55 at 3300 Hz and stays at 0.55 below that.
    if (hz < 4300.0f)
        prior *= 0.55f + 0.45f * (std::max (hz, 3300.0f) - 3300.0f) / 1000.0f;
    // Above 8600 Hz the factor falls linearly to 0.52 at 12000 Hz and stays there beyond it.
    if (hz > 8600.0f)
        prior *= 1.0f - 0.48f * (std::min (hz, 12000.0f) - 8600.0f) / 3400.0f;
    return std::clamp (prior, 0.3f, 1.0f);
}
} // namespace

// Scores every bin of the high band for a sibilant peak: energy above the
// local floor, contrast against the surrounding ring, penalties for single
// tonal peaks, and a prior around 6.4 and 7.9 kHz. Returns whether a peak
// was found.
bool SibilanceAnalyzer::scoreBins (const float* m, int n, const FrameFeatures& f, PeakBand& band)
{
    // The buffers only grow. Only their first n entries are zeroed, so bins outside the high band
    // read as 0 in locateBand and accumulate.
    if ((int) weighted.size() < n)
    {
        weighted.resize ((size_t) n);
        plain.resize ((size_t) n);
    }
    std::fill (weighted.begin(), weighted.begin() + n, 0.0f);
    std::fill (plain.begin(), plain.begin() + n, 0.0f);
    const sibilance::Spectrum spectrum { m, n };
    // The floor is 3.5% of the square of hiRms, so a bin in a quiet region can't score just by
    // standing above an even quieter neighbourhood.
    const auto floorPower = 0.035f * f.hiRms * f.hiRms;
    // Falls back to the middle of the band when no bin scores.
    band.peakBin = (f.bHiLo + f.bHiTop) / 2;
    for (int i = f.bHiLo; i <= f.bHiTop; ++i)
    {
        const auto p = std::pow (std::max (m[i], 0.0f), 2.0f);
        // The radii grow with the bin index so that they span a roughly constant share of
        // frequency, and r2 is always at least 4 bins wider than r1. At bin 300, r1 = 5 and r2 =
        // 40.
        const int r1 = std::max (2, (int) (0.018f * (float) i));
        const int r2 = std::max (r1 + 4, (int) (0.135f * (float) i));
        const auto J = spectrum.localMeanSquare (i, r1);
        const auto D = spectrum.ringMeanSquare (i, r1, r2) + 1.0e-12f;
        const auto K = spectrum.localMeanSquare (i, r2);
        // A bin counts only if its own power mixed with its close neighbours exceeds both the
        // floor and 58% of its wide neighbourhood. Bins that fail keep a score of 0.
        const auto excess = std::max (0.0f, 0.55f * p + 0.45f * J - std::max (floorPower, 0.58f * K));
        if (excess <= 1.0e-12f)
            continue;
        const auto contrast = (0.35f * p + 0.65f * J + 1.0e-12f) / D;
        // peaky and tonal rise when the bin alone stands far above the ring or above its close
        // neighbours. They cut the score by up to 36% and 30%, so narrow tonal lines score below
        // broad noise.
        const auto peaky = clamp01 ((p / D - 9.0f) / 30.0f);
        const auto tonal = clamp01 ((p / (J + 1.0e-12f) - 5.0f) / 28.0f);
        // Noise-like surroundings, with flatness from 0.08 up to 0.40, raise this factor from 0.58
        // toward 1.
        const auto localFlat = clamp01 ((spectrum.spectralFlatness (std::max (f.bHiLo, i - r1), std::min (i + r1, f.bHiTop)) - 0.08f) / 0.32f);
        const auto prior = frequencyPrior ((float) i * f.binHz);
        const auto s = std::sqrt (std::clamp (contrast, 0.35f, 6.0f)) * excess * (1.0f - 0.36f * peaky)
                     * (1.0f - 0.3f * tonal) * (0.58f + 0.42f * localFlat);
        weighted[(size_t) i] = s * prior;
        // plain uses the square root of the prior, so off-centre bins lose less. locateBand
        // weights each bin by the larger of the two values.
        plain[(size_t) i] = s * std::sqrt (prior);
        if (weighted[(size_t) i] > band.peakScore)
        {
            band.peakScore = weighted[(size_t) i];
            band.peakBin = i;
            band.peakContrast = contrast;
        }
    }
    return band.peakScore > 1.0e-12f;
}

// Refines the peak between bins, then takes the log-weighted centre of the
// strong bins within a third of an octave either side of it.
bool SibilanceAnalyzer::locateBand (const FrameFeatures& f, PeakBand& band)
{
    // Fits a parabola to the log scores of the peak and its two neighbours. This is done only for
    // an interior peak with all three scores positive, and it moves the peak by at most half a
    // bin.
    auto position = (float) band.peakBin;
    const auto k = (size_t) band.peakBin;
    if (band.peakBin > f.bHiLo && band.peakBin < f.bHiTop && weighted[k - 1] > 1.0e-12f
        && weighted[k] > 1.0e-12f && weighted[k + 1] > 1.0e-12f)
    {
        const auto a = std::log (weighted[k - 1]);
        const auto b = std::log (weighted[k]);
        const auto c = std::log (weighted[k + 1]);
        const auto curvature = a - 2.0f * b + c;
        if (std::abs (curvature) > 1.0e-9f)
            position += std::clamp (0.5f * (a - c) / curvature, -0.5f, 0.5f);
    }
    band.peakHz = position * f.binHz;
    // The band is clipped to the high band and keeps bins scoring at least 20% of the peak. A peak
    // at 6000 Hz spans 4688..7680 Hz.
    band.lo = std::max (band.peakHz / 1.28f, f.hiLow);
    band.hi = std::min (band.peakHz * 1.28f, f.hiTop);
    band.threshold = 0.2f * band.peakScore;

    double logSum = 0.0, weightSum = 0.0;
    for (int j = f.bHiLo; j <= f.bHiTop; ++j)
    {
        const auto hz = (float) j * f.binHz;
        if (weighted[(size_t) j] < band.threshold || hz < band.lo || hz > band.hi)
            continue;
        // The 0.72 power flattens the weights so that a few large bins don't dominate the log
        // mean. bandSum keeps the raw scores so that accumulate can normalise against them.
        const auto w = std::pow (std::max (weighted[(size_t) j], plain[(size_t) j]), 0.72f);
        logSum += std::log (hz) * w;
        weightSum += w;
        band.bandSum += weighted[(size_t) j];
    }
    if (weightSum <= 1.0e-12)
        return false;
    // Blends 62% of the geometric mean with 38% of the refined peak. A mean of 6000 Hz and a peak
    // of 7000 Hz give 6380 Hz.
    band.centre = std::clamp (0.62f * (float) std::exp (logSum / weightSum) + 0.38f * band.peakHz, f.hiLow, f.hiTop);
    return true;
}
