#pragma once

#include <cstdint>
#include <vector>

// The 22-number description of a candidate window that the breath model scores:
// time features on the samples, spectral features on a Hann-windowed FFT.
namespace BreathFeatures
{
static constexpr int count = 22;
static constexpr double modelRate = 44100.0;

enum Index
{
    duration, peak, rms, level, crest, onset, release, activeTime, attackTime,
    centroid, rolloff85, rolloff95, flatness, lowShare, lowMidShare, midShare, highShare,
    zeroCrossingRate, rmsQuarter1, rmsQuarter2, rmsQuarter3, rmsQuarter4
};

// √(Σ x² / count + 1e-12) over [begin, end), summed in double; 0 for a null
// pointer or an empty range.
float rmsOf (const float* samples, int64_t begin, int64_t end) noexcept;
} // namespace BreathFeatures

// Features of a mono window at 44100 Hz; empty when the pointer is null, the
// count is not positive or the rate does not round to 44100.
std::vector<float> extractBreathFeatures (const float* samples, int32_t count, double sampleRate);
