/*
 * Folds each scored frame into running statistics, the current S/SH/CH event and the frequency
 * histogram, then turns the totals into de-esser targets. accumulate takes the PeakBand that
 * locateBand filled and reads the same weighted buffer. While stats.inEvent is set, candidate
 * frames add to the open event, and finalizeEvent folds a closed event into the event sums and the
 * histogram. finish closes any open event and runs decide, which derives the targets and checks
 * them in accept against any remembered result. The statistics are cleared afterwards.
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

// A frame's weight G is the product of its score, high-band RMS, clarity, flatness, an onset boost
// of up to 55%, stability and the recency and pass weights. A zero or NaN G drops the frame.
void SibilanceAnalyzer::accumulate (const FrameFeatures& f, const PeakBand& band)
{
    float stability = 1.0f;
    // A centre that jumps from the previous frame's by more than a factor of 1.34 counts at 0.78,
    // and by more than 1.7 at 0.58. The first frame after a clear counts fully.
    if (stats.prevCentreHz > 0.0f)
    {
        const auto d = std::abs (std::log (band.centre / stats.prevCentreHz));
        stability = d > std::log (1.7f) ? 0.58f : (d > std::log (1.34f) ? 0.78f : 1.0f);
    }
    // Updated even when this frame is dropped below, so the next jump is measured from here.
    stats.prevCentreHz = band.centre;
    // Falls back to the peak score so that the histogram shares below never divide by zero.
    const auto bandSum = band.bandSum <= 1.0e-12f ? band.peakScore : band.bandSum;
    const auto onsetBoost = f.hiRms > 2.0e-6f ? std::clamp (f.onset, 0.0f, 0.55f) : 0.0f;
    // A contrast of 0.9 maps to 0 and 3.5 to 1, so clarity runs from 0.5 to 1.
    const auto contrast = clamp01 ((band.peakContrast - 0.9f) / 2.6f);
    const auto clarity = 0.5f + 0.5f * contrast;
    const auto G = (0.3f + 0.7f * f.score) * f.hiRms * clarity * (0.45f + 0.55f * f.flat) * (1.0f + onsetBoost)
                 * stability * recencyWeight * passWeight;
    if (! (G > 1.0e-12f))
        return;

    stats.centreSum += band.centre * G;
    stats.weightSum += G;
    // These two sums are not weighted by G. decide rejects a listen unless they exceed 1.05 and
    // 0.08.
    stats.clarityScoreSum += clarity * f.score;
    stats.maxContrast = std::max (stats.maxContrast, contrast * f.score);
    stats.contrastSum += contrast * G;
    stats.flatnessSum += f.flat * G;
    stats.scoreSum += f.score * G;
    stats.shareSum += f.share * G;
    ++stats.scoredFrames;

    if (f.candidate && stats.inEvent)
    {
        stats.eventWeight += G;
        const auto strength = clarity * f.score * (0.8f + 0.2f * f.onset);
        const auto a = (0.45f + 0.55f * strength) * G;
        stats.eventLogSum += std::log (band.centre) * a;
        stats.eventLogWeight += a;
        if (strength > stats.eventPeakStrength)
        {
            stats.eventPeakStrength = strength;
            stats.eventPeakHz = band.centre;
        }
    }

    // The centre gets the frame's full weight. Strong in-band bins share a further 30% of G by
    // their part of bandSum, visited one bin per stride, with one stride step added for every 120
    // bins of span.
    histogram.add (band.centre, G);
    const int stride = std::max (1, (f.bHiTop - f.bHiLo) / 120);
    for (int j = f.bHiLo; j <= f.bHiTop; j += stride)
    {
        const auto hz = (float) j * f.binHz;
        if (weighted[(size_t) j] < band.threshold || hz < band.lo || hz > band.hi)
            continue;
        const auto v = weighted[(size_t) j] / bandSum * 0.3f * G;
        if (v > 1.0e-12f)
            histogram.add (hz, v);
    }
}

// Resets only the open event's sums. inEvent, eventCount and the closed-event totals are kept.
void SibilanceAnalyzer::clearEvent()
{
    stats.eventPeakHz = stats.eventWeight = stats.eventPeakStrength = 0.0f;
    stats.eventLogSum = stats.eventLogWeight = 0.0;
}

void SibilanceAnalyzer::finalizeEvent()
{
    // An event's frequency is the strength-weighted geometric mean of its frames' centres. Without
    // any log weight it is the strongest frame's centre.
    const auto centre = stats.eventLogWeight > 1.0e-12 ? (float) std::exp (stats.eventLogSum / stats.eventLogWeight)
                                                       : stats.eventPeakHz;
    if (centre > 0.0f && stats.eventWeight > 1.0e-12f)
    {
        ++stats.eventsClosed;
        // Weighs the event at 1.65 to 2.75 times its collected weight, so that events count more
        // than single frames in the histogram and in the event frequency.
        const auto b = (1.65f + 1.1f * clamp01 (stats.eventPeakStrength)) * stats.eventWeight;
        stats.eventFreqSum += b * centre;
        stats.eventWeightSum += b;
        histogram.add (centre, b);
    }
    clearEvent();
}

std::optional<SibilanceAnalyzer::Targets> SibilanceAnalyzer::finish()
{
    if (stats.inEvent)
    {
        finalizeEvent();
        stats.inEvent = false;
    }
    auto result = decide();
    // Runs after decide, which still needs the statistics and histogram. The remembered previous
    // result survives.
    clear();
    return result;
}

std::optional<SibilanceAnalyzer::Targets> SibilanceAnalyzer::decide()
{
    // Requires two events, or a strong frame plus ten scored frames, and also at least six scored
    // frames and enough unweighted clarity and contrast.
    const bool enough = stats.eventCount >= 2 || (stats.strongSeen && stats.scoredFrames >= 10);
    if (! enough || stats.scoredFrames < 6 || ! (stats.weightSum > 0.0f) || stats.clarityScoreSum <= 1.05f
        || stats.maxContrast <= 0.08f)
        return std::nullopt;

    const auto summary = histogram.summarize();
    // Starts from the frame-weighted mean, moves 90% of the way to the histogram centroid, then
    // blends on a log scale toward the event mean. With 6000 Hz and an event mean of 7000 Hz from
    // two events, the blend goes 58% of the way and gives about 6560 Hz.
    auto f = stats.centreSum / stats.weightSum;
    if (summary.centroidHz > 0.0f)
        f = 0.9f * summary.centroidHz + 0.1f * f;
    if (stats.eventWeightSum > 1.0e-12f)
        f = sibilance::geometricBlend (f, stats.eventFreqSum / stats.eventWeightSum, stats.eventsClosed > 2 ? 0.32f : 0.58f);

    Targets t;
    t.freqHz = std::clamp (f, 2000.0f, 12000.0f);
    const auto k = 1.0f / std::max (stats.weightSum, 1.0e-12f);
    const auto contrastMean = clamp01 (stats.contrastSum * k), flatMean = clamp01 (stats.flatnessSum * k);
    const auto scoreMean = clamp01 (stats.scoreSum * k), shareMean = clamp01 (stats.shareSum * k);
    const auto coverage = clamp01 ((float) stats.scoredFrames / (float) std::max (stats.analysedFrames, 1));

    // The amount stays within 0.10..0.25 and rises with score, share, coverage and flatness.
    t.amount = std::clamp (0.10f + 0.06f * scoreMean + 0.04f * shareMean + 0.025f * coverage + 0.012f * flatMean, 0.10f, 0.25f);
    // Width grows with flatness and low contrast, narrows for clear tonal peaks and widens for
    // centres below 5200 Hz or above 9000 Hz. A second histogram peak and the spread widen it
    // further.
    auto base = 0.46f + 0.16f * flatMean + 0.13f * (1.0f - contrastMean);
    if (contrastMean > 0.78f && flatMean < 0.45f)
        base -= 0.07f;
    base += t.freqHz < 5200.0f ? 0.07f : (t.freqHz > 9000.0f ? 0.04f : 0.0f);
    base = std::clamp (base, 0.40f, 0.74f);
    t.width = base + 0.12f * summary.secondRatio + std::clamp (0.26f * summary.spreadOctaves, 0.0f, 0.16f);
    if (t.width < 0.40f)
        t.width = 0.40f;
    else
    {
        t.width = std::min (t.width, 0.76f);
        if (t.width > 0.68f)
            t.amount -= 0.1f * (t.width - 0.68f);
    }
    t.sensitivity = std::clamp (0.24f + 0.10f * scoreMean + 0.06f * coverage + 0.03f * flatMean + 0.03f * shareMean, 0.24f, 0.48f);
    // Release lengthens with coverage, width and flatness and shortens with score. Coverage 1,
    // width 0.5, flatness 0.5 and score 0.5 give 107 ms before the frequency shift.
    auto release = 58.0f + 34.0f * coverage + 24.0f * t.width + 16.0f * flatMean - 10.0f * scoreMean;
    release += t.freqHz < 5200.0f ? 12.0f : (t.freqHz > 9000.0f ? -6.0f : 0.0f);
    t.releaseMs = std::clamp (release, 48.0f, 135.0f);
    t.confidence = summary.confidence;
    if (! accept (t, summary, scoreMean, flatMean))
        return std::nullopt;
    return t;
}

bool SibilanceAnalyzer::accept (Targets& t, const SibilanceHistogram::Summary& s, float scoreMean, float flatMean)
{
    if (hasPrevious)
    {
        // A new frequency within a factor of 1.1 of the previous one moves only 35% of the way on
        // a log scale, and it is accepted at any confidence.
        if (std::abs (std::log (t.freqHz / previousFreqHz)) < std::log (1.1f))
        {
            t.freqHz = sibilance::geometricBlend (previousFreqHz, t.freqHz, 0.35f);
            return true;
        }
        // A clearly weaker read keeps the previous frequency, at least its width and 95% of its
        // confidence.
        if (previousConfidence > t.confidence + 0.08f && t.confidence < 0.27f)
        {
            t.freqHz = previousFreqHz;
            t.width = std::max (previousWidth, t.width);
            t.confidence = std::max (0.95f * previousConfidence, t.confidence);
            return true;
        }
        return t.confidence >= 0.22f;
    }
    // Without a previous result, a confidence of 0.27 passes on its own. 0.22 passes with a
    // dominant peak holding at least 18% of the weight, or strong enough score, contrast and
    // flatness also pass.
    return t.confidence >= 0.27f
        || (t.confidence >= 0.22f && s.secondRatio <= 0.72f && s.peakShare >= 0.18f && stats.scoredFrames >= 10)
        || (scoreMean >= 0.18f && stats.maxContrast >= 0.105f && flatMean >= 0.12f && stats.scoredFrames >= 8);
}
