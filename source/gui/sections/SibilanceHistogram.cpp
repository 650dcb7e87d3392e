/*
 * Accumulates weights on a log frequency axis and sums up its dominant peak: where it sits, how
 * wide it is, how much of the total it holds and how it compares with the strongest bin outside
 * it. add splits each weight linearly between two neighbouring bins. summarize only reads the
 * bins, so it gives the same answer each time until the next add or clear.
 */
#include "gui/sections/SibilanceHistogram.h"

#include "dsp/core/Clamp.h"

#include <algorithm>
#include <cmath>

namespace
{
using dspcore::clamp01;
const float logLow = std::log (SibilanceHistogram::lowHz);
const float logSpan = std::log (SibilanceHistogram::highHz) - std::log (SibilanceHistogram::lowHz);
} // namespace

float SibilanceHistogram::centreHz (int bin)
{
    // The half-bin offset reads each bin at the middle of its slot on the log axis.
    return std::exp (logLow + logSpan * (static_cast<float> (bin) + 0.5f) / binCount);
}

void SibilanceHistogram::add (float hz, float weight)
{
    if (! std::isfinite (hz) || ! std::isfinite (weight))
        return;
    // With 55 steps across the range, x = 10.25 puts 75% of the weight on bin 10 and 25% on bin
    // 11. At 12000 Hz the whole weight lands on bin 55.
    const auto x = 55.0f * (std::log (std::clamp (hz, lowHz, highHz)) - logLow) / logSpan;
    const int i = std::clamp (static_cast<int> (std::floor (x)), 0, binCount - 1);
    const auto r = x - static_cast<float> (i);
    bins[(size_t) i] += (1.0f - r) * weight;
    bins[(size_t) std::min (i + 1, binCount - 1)] += r * weight;
}

SibilanceHistogram::Summary SibilanceHistogram::summarize() const
{
    int peakBin = 0;
    float peak = 0.0f, total = 0.0f;
    for (int i = 0; i < binCount; ++i)
    {
        total += bins[(size_t) i];
        // Strict comparison keeps the lowest bin among equal maxima.
        if (bins[(size_t) i] > peak)
            peak = bins[(size_t) (peakBin = i)];
    }
    if (peak <= 0.0f || total <= 0.0f)
        return {};

    float second = 0.0f;
    // The rival is the largest bin more than two bins from the peak. A ratio above 0.62 lowers the
    // band threshold from 18% to 12% of the peak.
    for (int i = 0; i < binCount; ++i)
        if (std::abs (i - peakBin) > 2)
            second = std::max (second, bins[(size_t) i]);
    const auto ratio = second / std::max (peak, 1.0e-12f);
    const auto threshold = (ratio > 0.62f ? 0.12f : 0.18f) * peak;

    // The band grows outward while neighbours reach the threshold, then is cut to four bins either
    // side, so it holds at most nine bins.
    int lo = peakBin, hi = peakBin;
    while (lo > 0 && bins[(size_t) (lo - 1)] >= threshold)
        --lo;
    while (hi < binCount - 1 && bins[(size_t) (hi + 1)] >= threshold)
        ++hi;
    lo = std::max (lo, peakBin - 4);
    hi = std::min (hi, peakBin + 4);

    double logSum = 0.0, sum = 0.0;
    for (int i = lo; i <= hi; ++i)
        if (bins[(size_t) i] >= threshold)
        {
            logSum += std::log (centreHz (i)) * bins[(size_t) i];
            sum += bins[(size_t) i];
        }
    if (sum <= 0.0)
        return {};
    const auto logCentroid = logSum / sum;
    double spreadSum = 0.0;
    for (int i = lo; i <= hi; ++i)
        if (bins[(size_t) i] >= threshold)
        {
            // Spread is the weighted RMS distance from the centroid, in octaves.
            const auto octaves = (std::log (centreHz (i)) - logCentroid) / std::log (2.0);
            spreadSum += octaves * octaves * bins[(size_t) i];
        }

    Summary s;
    s.centroidHz = static_cast<float> (std::exp (logCentroid));
    s.totalWeight = total;
    s.peakWeight = peak;
    s.secondWeight = second;
    s.peakShare = peak / total;
    s.secondRatio = clamp01 (ratio);
    s.spreadOctaves = static_cast<float> (std::sqrt (spreadSum / sum));
    // Confidence mixes 24% lack of a rival, 58% peak share and 18% narrowness, which reaches 0 at
    // about 0.56 octave. A rival ratio of 0.4, a share of 0.3 and a spread of 0.2 give about 0.43.
    s.confidence = clamp01 (0.24f * (1.0f - s.secondRatio) + 0.58f * s.peakShare + 0.18f * clamp01 (1.0f - 1.8f * s.spreadOctaves));
    return s;
}
