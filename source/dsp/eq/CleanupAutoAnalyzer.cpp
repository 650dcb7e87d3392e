/*
 * Estimates a MUD and a BOX build-up from a mono recording. analyse takes RMS levels of
 * overlapping Hann-windowed frames, gates out quiet frames and averages the rest's dB spectra
 * weighted by level. It then fits the spectral tilt over 60..4000 Hz twice with fitTilt and
 * smooths the residual with a triangle that widens with frequency. For each region, estimateMudBox
 * scans candidate centres, refines a centroid, derives a Q and snaps the centre with
 * snapToTypicalCentre. The chosen values go into result, and the raw estimates into lastMud and
 * lastBox; fft and window are reused across calls, but the work vectors are allocated on every
 * call.
 */
#include "dsp/eq/CleanupAutoAnalyzer.h"
#include "dsp/core/Decibels.h"

#include <array>
#include <cmath>

namespace
{
// Typical centres the found build-ups are pulled toward (Hz).
constexpr std::array<double, 8> mudCandidates { 150.0, 170.0, 190.0, 215.0, 245.0, 280.0, 320.0, 365.0 };
constexpr std::array<double, 7> boxCandidates { 620.0, 690.0, 760.0, 840.0, 930.0, 1030.0, 1140.0 };

// Frames quieter than this share of the loudest one are left out.
constexpr float frameGateRatio = 0.035f;
constexpr double magnitudeFloorDb = -200.0; // bins below 1e-10 count as 1e-10

// Residual level (dB-like) that counts as standing above the tilt line.
constexpr double bumpFloor = 0.35;

// A bin whose first residual exceeds this is left out of the tilt refit.
constexpr double refitExcludeAbove = 2.8;

// A build-up is accepted at this prominence or more.
constexpr double acceptProminence = 0.55;

// Candidates are spaced evenly in log2 frequency from fLo to fHi inclusive; 140..380 Hz spans
// about 1.44 octaves, so they are about 0.02 octave apart.
constexpr int numCandidateCentres = 72;

double clampD (double v, double lo, double hi) { return juce::jlimit (lo, hi, v); }
} // namespace

CleanupAutoAnalyzer::CleanupAutoAnalyzer()
    : window ((size_t) frameLength, juce::dsp::WindowingFunction<float>::hann, true)
{
}

void CleanupAutoAnalyzer::reset() noexcept
{
    result.valid = true;
    result.mudProminence = 0.0f;
    result.boxProminence = 0.0f;
}

void CleanupAutoAnalyzer::storeDefault (float currentQ) noexcept
{
    result.mudHz = 250.0f;
    result.boxHz = 800.0f;
    result.mudProminence = 0.0f;
    result.boxProminence = 0.0f;
    result.suggestedQ = currentQ;
    result.valid = true;
}

CleanupAutoAnalyzer::Line CleanupAutoAnalyzer::fitTilt (const std::vector<double>& y, double binWidth, int lo, int hi,
                                                       const std::vector<bool>* skip)
{
    // With hi - lo below 2 the span is taken as 1, so the position weight below never divides by
    // zero.
    const double span = hi - lo < 2 ? 1.0 : (double) (hi - lo);
    double sw = 0.0, swx = 0.0, swy = 0.0, swxx = 0.0, swxy = 0.0;

    for (int b = lo; b <= hi; ++b)
    {
        if (skip != nullptr && (*skip)[(size_t) b])
            continue;

        // Mid-band bins count a little more than the ends.
        const auto w = 0.72 + 0.28 * std::sin (juce::MathConstants<double>::pi * clampD ((b - lo) / span, 0.0, 1.0));
        // x is the bin's frequency in octaves, so the slope is in the spectrum's units per octave;
        // lo must be at least 1 to keep log2 away from 0.
        const auto x = std::log2 ((double) b * binWidth);
        const auto v = y[(size_t) b];
        sw += w;
        swx += w * x;
        swy += w * v;
        swxx += w * x * x;
        swxy += w * x * v;
    }

    Line line;
    // When no bins were counted, or all counted bins share one x, the denominator is 0 and the
    // flat zero line is returned.
    const auto denominator = sw * swxx - swx * swx;

    if (denominator == 0.0)
        return line;

    line.slope = (sw * swxy - swx * swy) / denominator;
    line.intercept = sw > 0.0 ? (swy - line.slope * swx) / sw : 0.0;
    return line;
}

double CleanupAutoAnalyzer::snapToTypicalCentre (double centroidHz, double fLo, double fHi)
{
    const auto c0 = clampD (centroidHz, fLo, fHi);
    const auto logC0 = std::log2 (juce::jmax (c0, 1.0));
    // Which table is used depends only on fHi: below 500 Hz it is MUD, otherwise BOX.
    const double* candidates = fHi < 500.0 ? mudCandidates.data() : boxCandidates.data();
    const auto numCandidates = fHi < 500.0 ? mudCandidates.size() : boxCandidates.size();
    auto nearest = candidates[0];
    auto distance = std::abs (logC0 - std::log2 (nearest));

    for (size_t i = 1; i < numCandidates; ++i)
    {
        const auto d = std::abs (logC0 - std::log2 (candidates[i]));

        if (d < distance) // the first of equally near candidates wins
        {
            distance = d;
            nearest = candidates[i];
        }
    }

    // Example: a 200 Hz centroid is nearest 190 Hz (0.074 octave away, closer than 215 at 0.104),
    // so lambda is 0.78 and the result is about 192 Hz.
    const auto lambda = distance < 0.18 ? 0.78 : 0.45;
    return clampD (std::exp2 ((1.0 - lambda) * logC0 + lambda * std::log2 (nearest)), fLo, fHi);
}

CleanupAutoAnalyzer::Estimate CleanupAutoAnalyzer::estimateMudBox (const std::vector<double>& s, double binWidth,
                                                                  double fLo, double fHi, double defaultHz, double sigma)
{
    const auto lastBin = (int) s.size() - 1;
    // j0 starts at bin 1 so position never takes log2 of 0, and j1 is kept within the spectrum.
    const auto j0 = juce::jmax (1, (int) (fLo / binWidth));
    const auto j1 = juce::jmin (lastBin, (int) (fHi / binWidth));
    const auto position = [binWidth] (int j) { return std::log2 ((double) j * binWidth); };

    // Scan candidate centres evenly spaced in octaves.
    const auto logLo = std::log2 (fLo);
    const auto logHi = std::log2 (fHi);
    double bestScore = -1.0;
    double bestCentre = logLo;

    for (int i = 0; i < numCandidateCentres; ++i)
    {
        const auto c = logLo + ((double) i / (numCandidateCentres - 1)) * (logHi - logLo);
        double total = 0.0, weights = 0.0, positives = 0.0;

        for (int j = j0; j <= j1; ++j)
        {
            const auto z = (position (j) - c) / sigma;

            if (std::abs (z) > 2.4)
                continue;

            const auto g = std::exp (-0.5 * z * z);
            // Only the excess above bumpFloor counts, and each bin's share is capped at 12 so a
            // single spike cannot dominate.
            const auto e = juce::jmax (0.0, s[(size_t) j] - bumpFloor);
            total += juce::jmin (12.0, e) * g;
            weights += g;

            if (e > 0.0)
                positives += g;
        }

        if (weights <= 0.0)
            continue;

        // The score is the weighted mean excess times a factor from 0.7 to 1.0 that grows with the
        // share of the window's weight standing above the floor.
        const auto score = (total / weights) * (0.7 + 0.3 * clampD (positives / weights, 0.0, 1.0));

        // The comparison is strict, so on a tied score the lower-frequency candidate is kept.
        if (score > bestScore)
        {
            bestScore = score;
            bestCentre = c;
        }
    }

    // When no window had any excess, bestScore stays at -1 or 0 and the default estimate is
    // returned.
    if (bestScore <= 0.0)
        return { defaultHz, 0.0, 1.0, 0.0 };

    // Refine: weighted centroid of what stands above the floor near the best centre.
    double h = 0.0, m = 0.0, sum = 0.0, peakLevel = 0.0;
    int count = 0;

    for (int j = j0; j <= j1; ++j)
    {
        const auto p = position (j);
        const auto z = (p - bestCentre) / sigma;
        const auto v = s[(size_t) j];

        // The refinement uses a narrower window of 2 sigma and only the bins above the floor.
        if (std::abs (z) > 2.0 || v <= bumpFloor)
            continue;

        const auto weight = std::pow (v - bumpFloor, 1.15) * std::exp (-0.5 * z * z);
        h += weight;
        m += p * weight;
        ++count;
        sum += v;
        peakLevel = juce::jmax (peakLevel, v);
    }

    // A positive score can come from bins between 2 and 2.4 sigma out; if those are the only ones
    // above the floor, the unsnapped best centre is returned with its score as prominence and a
    // centroid of 0.
    if (h <= 0.0)
        return { clampD (std::exp2 (bestCentre), fLo, fHi), clampD (bestScore, 0.0, 12.0), 1.0, 0.0 };

    const auto mu = m / h;
    double spread = 0.0;

    // The weighted variance in octaves squared is taken around the refined centroid mu, with the
    // same weighting as above.
    for (int j = j0; j <= j1; ++j)
    {
        const auto p = position (j);
        const auto z = (p - mu) / sigma;
        const auto v = s[(size_t) j];

        if (v <= bumpFloor || std::abs (z) > 2.0)
            continue;

        spread += std::pow (v - bumpFloor, 1.15) * std::exp (-0.5 * z * z) * (p - mu) * (p - mu);
    }

    spread /= h;

    // Bandwidth in octaves, turned into a bell's Q.
    const auto bandwidth = clampD (juce::jmax (2.35 * std::sqrt (spread), 0.85 * sigma), 0.35, 1.45);
    // The bandwidth is 2.35 standard deviations (about a Gaussian's width at half height) but no
    // less than 0.85 sigma, held to 0.35..1.45 octaves, and it becomes an edge-frequency ratio.
    // Example: 1 octave gives ratio 2 and Q = sqrt(2) / 1, about 1.41. At 0.35 octave Q would be
    // about 4.1 and is clamped to 3.5.
    const auto ratio = std::exp2 (bandwidth);
    const auto q = clampD (std::sqrt (ratio) / (ratio - 1.0), 0.4, 3.5);

    const auto c0 = clampD (std::exp2 (mu), fLo, fHi);
    const auto centre = snapToTypicalCentre (c0, fLo, fHi);

    const auto meanLevel = count >= 1 ? sum / count : 0.0;
    // Example: a mean level of 1, a peak of 2 and a score of 1.5 give 0.35 + 0.9 + 0.3 = 1.55.
    const auto prominence = clampD (0.35 * meanLevel + 0.45 * peakLevel + 0.2 * bestScore, 0.0, 12.0);

    return { centre, prominence, q, c0 };
}

void CleanupAutoAnalyzer::analyse (const std::vector<float>& x, double sampleRate, float currentQ)
{
    const auto total = (int) x.size();
    // Frames overlap by half; 10240 samples give exactly minFrames (4), and anything shorter falls
    // back to the default result.
    const auto numFrames = (total - frameLength) / hopLength + 1;

    if (numFrames < minFrames || sampleRate <= 0.0)
    {
        storeDefault (currentQ);
        return;
    }

    // Frame levels and the gate relative to the loudest frame.
    std::vector<float> levels ((size_t) numFrames);
    float peak = 0.0f;

    for (int k = 0; k < numFrames; ++k)
    {
        const auto* frame = x.data() + (size_t) k * hopLength;
        double sum = 0.0;

        for (int i = 0; i < frameLength; ++i)
            sum += (double) frame[i] * frame[i];

        levels[(size_t) k] = (float) std::sqrt (sum / frameLength);
        peak = juce::jmax (peak, levels[(size_t) k]);
    }

    // For an all-silent input the peak is 0, so every frame passes the gate and gets the minimum
    // weight of 0.15.
    const auto gate = frameGateRatio * peak;

    // Weighted average of the frames' log-magnitude spectra.
    std::vector<double> accumulated ((size_t) numBins, 0.0);
    // The real-only FFT works in place on an array of twice its size.
    std::vector<float> work ((size_t) frameLength * 2);
    int usedFrames = 0;
    double weightSum = 0.0;

    for (int k = 0; k < numFrames; ++k)
    {
        const auto level = levels[(size_t) k];

        if (level < gate)
            continue;

        // Example: a frame at half the loudest frame's level counts 0.5, and quieter frames never
        // count below 0.15.
        const auto weight = juce::jlimit (0.15f, 1.0f, level / juce::jmax (1.0e-9f, peak));
        const auto* frame = x.data() + (size_t) k * hopLength;
        std::copy (frame, frame + frameLength, work.begin());
        std::fill (work.begin() + frameLength, work.end(), 0.0f);
        window.multiplyWithWindowingTable (work.data(), (size_t) frameLength);
        fft.performRealOnlyForwardTransform (work.data());

        for (int b = 0; b < numBins; ++b)
        {
            const auto re = work[(size_t) (2 * b)];
            const auto im = work[(size_t) (2 * b + 1)];
            const auto magnitude = std::sqrt (re * re + im * im);
            // Averaging in dB weights the magnitudes geometrically, and the -200 dB floor keeps
            // silent bins finite.
            accumulated[(size_t) b] += weight * dspcore::gainToDecibels ((double) magnitude, magnitudeFloorDb);
        }

        ++usedFrames;
        weightSum += weight;
    }

    // The gate alone can leave fewer than minFrames frames even when the recording was long
    // enough.
    if (usedFrames < minFrames || weightSum <= 0.0)
    {
        storeDefault (currentQ);
        return;
    }

    std::vector<double> average ((size_t) numBins);
    for (int b = 0; b < numBins; ++b)
        average[(size_t) b] = accumulated[(size_t) b] / weightSum;

    // Example at 48 kHz: bins are about 11.7 Hz wide, so lo is bin 5 and hi is bin 341.
    const auto binWidth = sampleRate / frameLength;
    const auto lo = juce::jmax (1, (int) (60.0 / binWidth));
    const auto hi = juce::jmin (numBins - 1, (int) (4000.0 / binWidth));

    // Tilt: fit, then refit without the bins that stood well above the first line.
    std::vector<double> residual ((size_t) numBins, 0.0);
    const auto computeResidual = [&] (const Line& line)
    {
        // Bin 0 is left at 0 because its log2 position is undefined.
        residual[0] = 0.0;
        for (int b = 1; b < numBins; ++b)
            residual[(size_t) b] = average[(size_t) b] - (line.slope * std::log2 (b * binWidth) + line.intercept);
    };

    computeResidual (fitTilt (average, binWidth, lo, hi));

    std::vector<bool> skip ((size_t) numBins, false);
    // Bins standing more than 2.8 above the first line are marked so a strong bump cannot tilt the
    // refit; fitTilt reads only lo..hi of this mask.
    for (int b = 0; b < numBins; ++b)
        skip[(size_t) b] = residual[(size_t) b] > refitExcludeAbove;

    computeResidual (fitTilt (average, binWidth, lo, hi, &skip));

    // Triangular smoothing over a window that widens with frequency.
    std::vector<double> smoothed ((size_t) numBins, 0.0);

    for (int b = 1; b < numBins; ++b)
    {
        // The half-width is about 4.5 % of the bin index, held to 2..24 bins. Example: bin 20
        // gives 2, bin 200 gives 9, bin 1000 gives 24. Weights fall linearly to 0 at half + 1 bins
        // away.
        const auto half = juce::jlimit (2, 24, (int) std::nearbyint (0.045f * (float) b));
        double sum = 0.0, weights = 0.0;

        for (int k = juce::jmax (1, b - half); k <= juce::jmin (numBins - 1, b + half); ++k)
        {
            const auto w = 1.0 - std::abs (k - b) / (double) (half + 1);
            sum += w * residual[(size_t) k];
            weights += w;
        }

        smoothed[(size_t) b] = weights > 0.0 ? sum / weights : residual[(size_t) b];
    }

    const auto mud = estimateMudBox (smoothed, binWidth, 140.0, 380.0, 250.0, 0.54);
    const auto box = estimateMudBox (smoothed, binWidth, 600.0, 1100.0, 800.0, 0.52);
    lastMud = mud;
    lastBox = box;

    // A region below the acceptance prominence reports its default centre and enters the Q blend
    // with Q 1.
    const auto mudAccepted = mud.prominence >= acceptProminence;
    const auto boxAccepted = box.prominence >= acceptProminence;
    const auto qMud = mudAccepted ? clampD (mud.q, 0.55, 2.4) : 1.0;
    const auto qBox = boxAccepted ? clampD (box.q, 0.55, 2.4) : 1.0;

    result.mudHz = mudAccepted ? (float) clampD (mud.centreHz, 140.0, 380.0) : 250.0f;
    result.boxHz = boxAccepted ? (float) clampD (box.centreHz, 600.0, 1100.0) : 800.0f;
    result.mudProminence = (float) mud.prominence;
    result.boxProminence = (float) box.prominence;

    // Example: an accepted MUD estimate with prominence 2 and Q 1.5, and a rejected BOX with
    // prominence 0.2, give (0.2 × 1 + 2 × 1.5) / 2.2, about 1.45.
    const auto wMud = juce::jmax (mud.prominence, 0.1);
    const auto wBox = juce::jmax (box.prominence, 0.1);
    result.suggestedQ = (float) clampD ((qBox * wBox + qMud * wMud) / (wBox + wMud), 0.4, 3.5);
    result.valid = true;
}
