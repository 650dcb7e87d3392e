/*
 * Looks for mains hum at 50 or 60 Hz in the mean noise power spectrum. searchHarmonics scores the
 * harmonics of one fundamental up to 500 Hz. It picks the loudest bin near each harmonic, refines
 * its position with a parabola, and weights it by how far it lies from the expected frequency. It
 * then measures how far it stands above the median of the nearby bins. detectHum keeps the
 * fundamental with the larger total, as long as it passes the hit and sum thresholds.
 */
#include "analysis/NoiseAnalyzer.h"

#include "dsp/core/Decibels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace
{
struct Candidate
{
    int hits = 0;
    float sum = 0.0f;
    std::array<float, 8> harmonicDb {};
};

// Prominence of the harmonics of f0 over the spectrum around each of them.
Candidate searchHarmonics (const std::vector<float>& power, double rate, double f0)
{
    // Bin width of a 2048-point spectrum; at 48000 Hz it is 23.4375 Hz.
    const auto h = rate / 2048.0;
    const auto dB = [&power] (int i) { return dspcore::powerToDecibels (std::max (1e-20f, power[(size_t) i])); };
    Candidate candidate;

    for (int k = 1; k <= 8; ++k)
    {
        const auto f = k * f0;
        if (f > 500.0)
            break;
        const auto c = (int) std::lround (f / h);
        // Bins 2 to 1022 keep p and p±1 inside the 1025 bins, because p lies within one bin of c.
        if (c < 2 || c > 1022)
            break;

        int p = c;
        if (dB (c) < dB (c - 1))
            p = c - 1;
        if (dB (c + 1) > dB (p))
            p = c + 1;

        const auto dL = dB (p - 1), dC = dB (p), dR = dB (p + 1);
        const auto curvature = dL - 2.0f * dC + dR;
        // The parabola's vertex offset is clamped to half a bin, and a flat top gives no offset.
        const auto delta = std::abs (curvature) > 1e-6f ? std::clamp (0.5f * (dL - dR) / curvature, -0.5f, 0.5f) : 0.0f;
        // The error is measured in units of half a bin plus 1.5 Hz. At 48000 Hz that unit is 13.2
        // Hz, so a peak 13.2 Hz off gets weight exp(-0.5), about 0.61.
        const auto e = std::abs ((p + delta) * h - f) / (0.5 * h + 1.5);
        const auto weight = (float) std::exp (-0.5 * e * e);

        std::vector<float> around;
        // Up to 22 bins within ±12 of the peak, leaving out the peak and its two neighbours; the
        // median of these is the background.
        for (int i = p - 12; i <= p + 12; ++i)
            if (std::abs (i - p) > 1 && i >= 1 && i <= 1024)
                around.push_back (dB (i));
        std::sort (around.begin(), around.end());
        const auto background = around.empty() ? -200.0f : around[around.size() / 2];

        const auto prominence = (dC - background) * weight;
        // Only a weighted prominence above 6 dB counts as a hit.
        if (prominence > 6.0f)
        {
            candidate.harmonicDb[(size_t) k - 1] = prominence;
            ++candidate.hits;
            candidate.sum += prominence;
        }
    }
    return candidate;
}
} // namespace

void NoiseAnalyzer::detectHum()
{
    float bestSum = 0.0f;
    // The hum fields are cleared first, so they stay at zero when neither candidate qualifies.
    humHz = 0.0f;
    std::fill (std::begin (humHarmonicDb), std::end (humHarmonicDb), 0.0f);

    for (const auto f0 : { 50.0f, 60.0f })
    {
        const auto candidate = searchHarmonics (noisePower, capture.captureRate, f0);
        // A candidate needs at least two hits and a total of at least 14 dB. Because the
        // comparison is strict, a tie keeps 50 Hz.
        if (candidate.hits >= 2 && candidate.sum >= 14.0f && candidate.sum > bestSum)
        {
            bestSum = candidate.sum;
            humHz = f0;
            std::copy (candidate.harmonicDb.begin(), candidate.harmonicDb.end(), std::begin (humHarmonicDb));
        }
    }
}
